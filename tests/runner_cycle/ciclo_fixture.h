#pragma once
// Fixture of the cycle tests: a temporary program folder with the archiver, its databases and this computer's
// options row; a clock the tests move forward; a source tree and a destination folder; helpers to store tasks and
// to read index files and archives.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shared/data_module.h"
#include "shared/database.h"
#include "support/archives.h"
#include "support/test_files.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/runner.h"
#include "support/test_doubles.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"
#include "shared/task_model.h"

namespace zel::teste {

inline constexpr const char* kSenhaCiclo = kSenhaTeste;
inline constexpr const char* kComputadorCiclo = "777";

class CicloTeste : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A task of this computer; remover: incremental_ciclo_remover 'S'.
    int InsereTarefa(const std::string& nome, int tipo, int manter, bool remover = false);
    int InsereOrigem(int tarefa, const std::string& origem);
    int InsereDestino(int tarefa, const std::string& destino);
    // The task as the runner loads it (a new runner process per run).
    DadosTarefa Dados(int tarefa) { return CarregaTarefa(*dm_, tarefa); }
    // One whole run of the task, as a new runner process makes it, ten minutes after the last one, on a clean log.
    int RodaTarefa(int tarefa);
    // The archive that the task's last run left at its last local destination ("" when none).
    std::string UltimaCopiaLocal(int tarefa);

    // Rows of tb_tarefas_backups of the task, in id order: id, full id (0 for NULL), name, kind, errors, success.
    struct LinhaCiclo {
        int id = 0;
        int full = 0;
        std::string nome;
        std::string tipo;
        int erros = 0;
        std::string sucesso;
    };
    std::vector<LinhaCiclo> LinhasCiclo(int tarefa);

    // The index file of a source and its rows (id_tarefa_backup, arquivo, data_modificacao, acao), in id order.
    std::string ArquivoIndice(int tarefa, int origem) const;
    ResultadoConsulta LinhasIndice(int tarefa, int origem) const;

    ContextoExecucao& Contexto() { return *contexto_; }
    PainelExecucao& Painel() { return painel_; }
    bool TemLinha(const std::string& trecho) const { return ContemLinha(painel_, trecho); }

    const std::string& Programa() const { return pasta_->Caminho(); }
    std::string Raiz() const { return dirtemp_ + "/ZelBackup"; }
    // A path below the test's own folder (sources, destinations, work folders).
    std::string Caminho(const std::string& relativo) const { return base_ + "/" + relativo; }

    // Modification time: a fixed day plus segundos (so a change never hides in the same even second).
    static void DefineModificacao(const std::string& caminho, int segundos);
    // The files of an archive, as paths relative to prefixo (folder entries and other paths left out).
    static std::set<std::string> ArquivosSob(const std::string& arquivo, const std::string& prefixo);
    // The content of one stored file.
    static std::string Conteudo(const std::string& arquivo, const std::string& nome);

    std::unique_ptr<PastaProgramaTeste> pasta_;
    std::string base_;
    std::string dirtemp_;
    Conexao banco_;
    RelogioTeste relogio_{HoraLocal(2025, 3, 10, 8, 0, 0)};
    SemEspera espera_;
    PainelExecucao painel_{&relogio_};
    std::unique_ptr<TDMConexao> dm_;
    std::unique_ptr<ContextoExecucao> contexto_;
};

}  // namespace zel::teste
