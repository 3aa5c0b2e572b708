#pragma once
// FTP destinations (the phase ExecutaCopiasFTP is declared in fases.h).
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "shared/ftp_client.h"
#include "shared/task_model.h"
#include "task_runner/destino.h"

namespace zel {

// Attempts of one upload and the wait between them (scaled by the run's wait).
inline constexpr int kTentativasFtp = 50;
inline constexpr int kEsperaTentativaFtpMs = 30000;

// A row of tb_tarefas_destinos_ftp. The upload goes through the phase's client; removals open a connection of their
// own, kept for the removals of one destination.
//
// The archive goes up under a temporary name of this computer's task in the destination folder (resumed uploads
// append to it) and takes its final name by a rename only once the server holds all of its bytes (and the copy is
// recorded), so the final name never stands for a partial archive. Each send first removes what earlier sends of
// the task left there.
class DestinoFtp : public Destino {
public:
    DestinoFtp(const LinhaDestinoFtp& linha, const LinhaOpcoes& opcoes, const LimitesRemotos& limites,
               ClienteFtp& cliente);
    ~DestinoFtp() override;

    ChaveDestino Chave() const override;
    std::string NomeLog() const override;
    std::string CopiaLog(const std::string& nome) const override { return linha_.diretorio + nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    // Deletes diretorio + nome; Removida when the server no longer has it (also when it was deleted by hand).
    Remocao Remove(const std::string& nome) override;

    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    std::string LinhaCicloNaoRemovido(const std::string& nome) const override;
    // A kept copy already gone from the server is logged as removed.
    std::string LinhaAusente(const std::string& nome) const override { return LinhaRemovida(nome); }
    // The files the removal connection lists in diretorio.
    std::optional<std::set<std::string>> CopiasPresentes() override;
    bool CopiaSemConferencia() const override { return semConferencia_; }

    // The temporary name of an upload of that archive by this computer's task: the archive's name and a suffix.
    // Not a hidden name: many servers leave names that begin with "." out of their listings.
    std::string NomeTemporario(const std::string& nomeArquivo, const std::string& idComputador) const;
    // A name that an upload of this computer's task left behind.
    bool TemporarioDaTarefa(const std::string& nome, const std::string& idComputador) const;

private:
    // Opens the removal connection once (throws when it cannot).
    void ConectaRemocao();
    // Deletes the leftovers of this task's earlier uploads from the current folder; failures are ignored.
    void RemoveTemporariosAbandonados(const std::string& idComputador);
    // The complete temporary file takes the archive's name; false (with its line) when the server refuses.
    bool DaNomeFinal(const std::string& temporario, const std::string& nome, int64_t tamanho, PainelExecucao& painel);

    LinhaDestinoFtp linha_;
    LinhaOpcoes opcoes_;
    LimitesRemotos limites_;
    ClienteFtp& cliente_;
    ClienteFtp remocao_;
    bool remocaoConectada_ = false;
    std::string erroRemocao_;  // the message of the last removal that raised
    bool semConferencia_ = false;  // the last Envia renamed the copy but could not list it afterwards
};

// A byte count for the log: "n bytes", then kb, mb and gb rounded to the nearest (halves to even).
std::string FormataTamanhoArquivos(int64_t n);

}  // namespace zel
