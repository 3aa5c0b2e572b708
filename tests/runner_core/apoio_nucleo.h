/*
 * Builds a throwaway installation for each test: two databases, a temporary folder, an options row
 * for computer 4242, a clock set to one instant and a recorder for waits. Tests seed tasks through
 * the Insere helpers, then ExecutaUma loads one task through dm, builds a context and drives the
 * run. Seeding must come first, because the run works on the rows loaded at that moment. Results
 * are read back from the panel, log.log, the history database and the folders.
 */
#pragma once
// Fixture of the runner core tests: a temporary program folder with its two databases and the options row of
// this computer, helpers to store tasks, and a run context over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/data_module.h"
#include "shared/database.h"
#include "shared/settings.h"
#include "support/test_files.h"
#include "support/installation.h"
#include "support/ports.h"
#include "support/program_folder.h"
#include "support/runner.h"
#include "support/semeador_tarefas.h"
#include "support/test_doubles.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

namespace fs = std::filesystem;

inline constexpr const char* kSenha = kSenhaTeste;
inline constexpr const char* kComputador = "4242";
inline constexpr const char* kSite = "https://www.exemplo.com.br";

// Both texts show the instant given to relogio below, 5 March 2024 at 14:07:09, as a log prefix
// and as an archive name suffix. Change all three together.
inline constexpr const char* kDataHora = "05/03/2024 14:07:09";
inline constexpr const char* kCarimbo = "05032024140709";

// Position of the first memo line equal to texto (-1 when absent).
inline int Linha(const PainelExecucao& painel, const std::string& texto) {
    const auto& linhas = painel.Linhas();
    for (size_t i = 0; i < linhas.size(); ++i)
        if (linhas[i] == texto) return static_cast<int>(i);
    return -1;
}

class ProgramaNucleo {
public:
    // The order matters: the databases must exist before banco opens one, and dirtemp must be set
    // before InsereOpcoes stores it in the options row. With comRar false the folder is made
    // without the "rar" entry.
    explicit ProgramaNucleo(bool comRar = true) : pasta(comRar ? std::vector<std::string>{"rar"} : std::vector<std::string>{}) {
        CriaBancos(pasta.Caminho(), kSenha);
        dirtemp = pasta.Caminho() + "temp";
        fs::create_directories(dirtemp);
        banco.Abre(pasta.Caminho() + "zelbackup.db3", kSenha);
        InsereOpcoes(kComputador);
    }

    void InsereOpcoes(const std::string& computador, const std::string& emailsomenteerros = "S") {
        SemeadorTarefas(banco, computador).Opcoes(dirtemp, emailsomenteerros);
    }

    // E-mail through a server where nothing listens: a reached EnviaEmail leaves "Erro ao enviar e-mail!".
    void ConfiguraEmail(const std::string& emailsomenteerros) {
        // There is no where clause, so the options rows of all computers in the database change.
        banco.Executa(
            "update tb_opcoes set emailhost = '127.0.0.1', emailport = ?, emailssl = 'Sem SSL', "
            "emaillogin = 'zel@exemplo.com.br', emaildest = 'ana@exemplo.com.br', emailsomenteerros = ?",
            {Valor(PortaFechada()), Valor(emailsomenteerros)});
    }

    int InsereTarefa(const std::string& nome, int tipo = 0, int manter = 0, int id = 0,
                     const std::string& computador = kComputador) {
        return SemeadorTarefas(banco, computador).Tarefa(nome).Id(id).Tipo(tipo).Manter(manter).Grava();
    }

    void InsereOrigem(int tarefa, const std::string& origem) {
        SemeadorTarefas(banco, kComputador).Origem(tarefa, origem);
    }
    void InsereDestino(int tarefa, const std::string& destino) {
        SemeadorTarefas(banco, kComputador).Destino(tarefa, destino);
    }
    // tabela: "antes" or "depois".
    void InsereEvento(const std::string& tabela, int tarefa, const std::string& evento,
                      const std::string& parametros, int indice) {
        SemeadorTarefas(banco, kComputador).Evento(tabela, tarefa, evento, parametros, indice);
    }

    std::string Executando(int tarefa) {
        return banco.Escalar("select executando_tarefa from tb_tarefas where id_tarefa = ?", {tarefa}).AsString();
    }

    // Opens its own connection on each call, oldest run first. Tests read the columns by position:
    // 1 is the task name, 2 the errors, 3 the status, 4 the log text.
    ResultadoConsulta Historico() {
        Conexao log;
        log.Abre(pasta.Caminho() + "zelbackup_log.db3", kSenha);
        return log.Consulta("select id_tarefa, tarefa, erros, status, log from tb_tarefas_log order by id_tarefa_log");
    }

    std::string LogLog() const { return LeArquivo(pasta.Caminho() + "log.log"); }
    std::string Raiz() const { return dirtemp + "/ZelBackup"; }

    ContextoExecucao Contexto(PainelExecucao& painel, ArgumentosExecucao argumentos = {"", "M", "", ""}) {
        return ContextoExecucao{painel, dm, espera, relogio, pasta.Caminho(), kSenha, std::move(argumentos),
                                ConfiguracaoSemServidor(std::string("site_fornecedor=") + kSite + "\n").Ajustes()};
    }

    // Members are built in declaration order, so pasta must stay ahead of dm, which takes its
    // path. Both exist before the constructor body creates the databases.
    PastaProgramaTeste pasta;
    std::string dirtemp;
    Conexao banco;
    RelogioTeste relogio{HoraLocal(2024, 3, 5, 14, 7, 9)};
    EsperaGravada espera;
    TDMConexao dm{pasta.Caminho(), kSenha, std::string(kComputador)};
};

}  // namespace zel::teste

#include "task_runner/executa_tarefa.h"

namespace zel::teste {

// Loads one task as the runner does and runs it through the driver.
inline int ExecutaUma(ProgramaNucleo& programa, PainelExecucao& painel, int idTarefa, ListaArquivosTemp& temp,
                      ArgumentosExecucao argumentos = {"", "M", "", ""}) {
    // The task is loaded before the context is made, and any ids passed in argumentos are replaced
    // by idTarefa. The result is the run's error total.
    DadosTarefa dados = CarregaTarefa(programa.dm, idTarefa);
    argumentos.ids = std::to_string(idTarefa);
    ContextoExecucao contexto = programa.Contexto(painel, argumentos);
    return ExecutaTarefaTask(contexto, dados, temp);
}

}  // namespace zel::teste
