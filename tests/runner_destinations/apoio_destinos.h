#pragma once
// Fixture of the destination and event tests: a temporary program folder with its two databases, one task with
// folder destinations, a run archive, and the run context over them.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/data_module.h"
#include "shared/database.h"
#include "shared/formats.h"
#include "shared/task_model.h"
#include "support/test_files.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/test_doubles.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

namespace fs = std::filesystem;

inline constexpr const char* kComputador = "123456789";

// Program folder with the databases, one options row and one task; a work root with the run's archive.
class AmbienteExecucao {
public:
    AmbienteExecucao() {
        pasta.EscreveConfiguracao();
        CriaBancos(pasta.Caminho());
        Conexao c;
        Abre(c);
        SemeadorTarefas semeador(c, kComputador);
        semeador.Opcoes(pasta.Caminho(), "N", 5);
        dados.tarefa.id_tarefa = semeador.Tarefa("Tarefa").Grava();
        dados.tarefa.nome = "Tarefa";

        fs::create_directories(pasta.Caminho() + "ZelBackup");
        nomeTrabalho = pasta.Caminho() + "ZelBackup/Tarefa_FULL_05032024140722";
        std::string conteudo;
        for (int i = 0; i < 20000; ++i) conteudo += std::to_string(i * 7919 % 10007) + ";";
        EscreveArquivo(Arquivo(), conteudo);
        momentoArquivo = HoraLocal(2024, 3, 5, 14, 7, 22);
        DefineModificacao(Arquivo(), momentoArquivo);
        dm = std::make_unique<TDMConexao>(pasta.Caminho(), kSenhaTeste, std::string(kComputador));
        contexto = std::make_unique<ContextoExecucao>(
            ContextoExecucao{painel, *dm, espera_, relogio, pasta.Caminho(), kSenhaTeste, {}});
    }

    std::string Arquivo() const { return nomeTrabalho + ".rar"; }
    std::string NomeArquivo() const { return fs::path(Arquivo()).filename().string(); }

    void Abre(Conexao& c) const { c.Abre(pasta.Caminho() + "zelbackup.db3", kSenhaTeste); }

    // A folder destination: the folder is created under the program folder unless a path is given.
    LinhaDestinoPasta Destino(const std::string& nome, const std::string& caminho = "") {
        LinhaDestinoPasta d;
        d.id_tarefa = dados.tarefa.id_tarefa;
        d.destino = caminho.empty() ? pasta.Caminho() + nome : caminho;
        if (caminho.empty()) fs::create_directories(d.destino);
        Conexao c;
        Abre(c);
        d.id_tarefa_destino_p = SemeadorTarefas(c, kComputador).Destino(d.id_tarefa, d.destino);
        dados.destinosPasta.push_back(d);
        return d;
    }

    // An earlier copy kept at the destination: its file (unless semArquivo) and its row, in the database and in
    // the in-memory table.
    LinhaTarefaArquivo CopiaAntiga(const LinhaDestinoPasta& d, const std::string& nome, bool semArquivo = false) {
        if (!semArquivo) EscreveArquivo(d.destino + "/" + nome, "antiga " + nome);
        Conexao c;
        Abre(c);
        LinhaTarefaArquivo linha;
        linha.id_tarefa_arquivo =
            SemeadorTarefas(c, kComputador).CopiaGuardada(d.id_tarefa, "id_tarefa_destino_p", d.id_tarefa_destino_p, nome);
        linha.id_tarefa = d.id_tarefa;
        linha.id_tarefa_destino_p = d.id_tarefa_destino_p;
        linha.nomearquivobkp = nome;
        dados.tarefaArquivos.push_back(linha);
        return linha;
    }

    // The kept-copy rows of a destination, as "name" in id order.
    std::vector<std::string> NomesRegistrados(const LinhaDestinoPasta& d) const {
        Conexao c;
        Abre(c);
        std::vector<std::string> nomes;
        for (const auto& l : c.Consulta("select nomearquivobkp from tb_tarefas_arquivos where id_tarefa_destino_p = ? "
                                        "order by id_tarefa_arquivo",
                                        {d.id_tarefa_destino_p})
                                 .linhas)
            nomes.push_back(l[0].AsString());
        return nomes;
    }
    std::vector<std::string> NomesEmMemoria(const LinhaDestinoPasta& d) const {
        std::vector<std::string> nomes;
        for (const auto& l : dados.tarefaArquivos)
            if (l.id_tarefa_destino_p == d.id_tarefa_destino_p) nomes.push_back(l.nomearquivobkp);
        return nomes;
    }

    // Date and time of the run-log lines.
    std::string DataHora() const { return FormataDataHora(relogio.agora); }
    std::string LinhaFase(const std::string& texto) const { return "     " + DataHora() + " - " + texto; }

    PastaProgramaTeste pasta;
    RelogioTeste relogio{HoraLocal(2024, 3, 5, 15, 0, 0)};
    PainelExecucao painel{&relogio};
    DadosTarefa dados;
    std::string nomeTrabalho;
    std::chrono::system_clock::time_point momentoArquivo;
    std::unique_ptr<TDMConexao> dm;
    std::unique_ptr<ContextoExecucao> contexto;

private:
    SemEspera espera_;
};

}  // namespace zel::teste
