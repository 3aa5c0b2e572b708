#pragma once
// ZelBackupUpdate X: looks for a newer version at the vendor's service, downloads its signed package, checks it,
// unpacks it into atualiza/<versao>/, stops the service and waits for runs, lets the new updater migrate the
// databases (Y), puts the new programs in place (each replaced one kept beside them as <nome>.old, the .old files of
// the update before deleted) and starts the service again; on any failure it puts back every file it replaced or
// deleted. Free of windows: the memo lines go to a MemoAtualizacao.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/controle_servico.h"
#include "platform/process.h"
#include "platform/seams.h"
#include "shared/web_api.h"

namespace zel {

// Where the procedure writes: memo lines (already carrying their date and time where they have one) and the
// step shown in the window's title.
class MemoAtualizacao {
public:
    virtual ~MemoAtualizacao() = default;
    virtual void Adiciona(const std::string& linha) = 0;
    virtual void TrocaUltima(const std::string& linha) = 0;  // the download's progress line
    virtual void Titulo(const std::string& texto) = 0;       // shown after the caption and " - "
};

// A memo that keeps its lines (the log saved after a failed update); subclasses show them too.
class MemoGravado : public MemoAtualizacao {
public:
    void Adiciona(const std::string& linha) override { linhas.push_back(linha); }
    void TrocaUltima(const std::string& linha) override {
        if (linhas.empty()) linhas.push_back(linha);
        else linhas.back() = linha;
    }
    void Titulo(const std::string& texto) override { titulos.push_back(texto); }

    std::vector<std::string> linhas;
    std::vector<std::string> titulos;
};

struct DependenciasAtualizacao {
    std::string pastaPrograma;  // absolute, ending in "/"
    AcessoApi api;
    std::string chavesEditor;  // editor_chave_publica
    ServiceControl& servico;
    Espera& espera;  // the fixed waits and the polls (scaled by escala_esperas)
    const Relogio& relogio;
    // Free bytes of a path's volume (EspacoDisponivel when not given).
    std::function<uint64_t(const std::string&)> espacoDisponivel;
    // Runs a program and waits for it (ExecutaAguardando when not given): the new updater's "Y".
    std::function<ResultadoProcesso(const std::vector<std::string>&, const OpcoesProcesso&)> executaAguardando;
};

// The update; true when it failed in its download, unpacking, database step, swap or service start (the caller
// keeps the memo as a log), false otherwise (updated, already up to date, nothing to do).
bool ProcurarAtualizacoes(DependenciasAtualizacao& d, MemoAtualizacao& memo);

// Saves the memo lines into atualiza/<ddmmyyyyhhnnss>.log under the program folder (a new file, never through a
// link). False when it could not.
bool GravaLogAtualizacao(const std::string& pastaPrograma, const std::vector<std::string>& linhas,
                         std::chrono::system_clock::time_point momento);

}  // namespace zel
