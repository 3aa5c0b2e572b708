#pragma once
// Two fresh database files in a temporary folder, made by the updater, with direct access for checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shared/data_module.h"
#include "shared/database.h"
#include "support/installation.h"
#include "support/semeador_tarefas.h"
#include "support/temp_folder.h"

namespace zel::teste {

inline const std::string kSenha = kSenhaTeste;
inline const std::string kMinhaMaquina = "111";
inline const std::string kOutraMaquina = "222";

class BancoTeste : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = pastaTemporaria_.Caminho();
        CriaBancos(pasta_);
        ASSERT_TRUE(std::filesystem::exists(pasta_ + "zelbackup.db3"));
        ASSERT_TRUE(std::filesystem::exists(pasta_ + "zelbackup_log.db3"));
        principal_ = Abre("zelbackup.db3");
        log_ = Abre("zelbackup_log.db3");
        for (const auto& maquina : {kMinhaMaquina, kOutraMaquina})
            principal_->Executa(
                "INSERT INTO tb_opcoes (id_computador, nome_computador, dirtemp, emailsomenteerros, "
                "compactacao_compressao, proxy, proxy_porta, verificarversaoauto, audio) "
                "VALUES (?, ?, '/tmp', 'N', 5, 'N', 80, 'X', 'S')",
                {maquina, "pc " + maquina});
    }

    void TearDown() override {
        principal_.reset();
        log_.reset();
    }

    // A connection of its own, as another program would hold.
    std::unique_ptr<Conexao> Abre(const std::string& arquivo) {
        auto c = std::make_unique<Conexao>();
        c->Abre(pasta_ + arquivo, kSenha);
        return c;
    }

    std::unique_ptr<TDMConexao> Modulo(const std::string& maquina = kMinhaMaquina) {
        return std::make_unique<TDMConexao>(pasta_, kSenha, maquina);
    }

    int64_t Insere(Conexao& c, const std::string& sql, const std::vector<Valor>& parametros) {
        c.Executa(sql, parametros);
        return c.UltimoId();
    }

    int64_t Tarefa(const std::string& maquina, const std::string& nome, const std::string& status = "A") {
        return SemeadorTarefas(*principal_, maquina).Tarefa(nome).Status(status).Grava();
    }

    int64_t Historico(const std::string& maquina, int64_t tarefa) {
        return Insere(*log_,
                      "INSERT INTO tb_tarefas_log (id_computador, id_tarefa, tarefa, data_hora, log) "
                      "VALUES (?, ?, 'x', '2024-01-01 10:00:00', 'texto')",
                      {maquina, tarefa});
    }

    int64_t Conta(Conexao& c, const std::string& sql, const std::vector<Valor>& parametros = {}) {
        return c.Escalar(sql, parametros).AsInteger();
    }

    // A query on the module's main connection as a program would make one: a whole table (rows of every
    // computer), or with no table and no statement yet (read-only).
    static std::unique_ptr<ConsultaCache> DaTabela(TDMConexao& dm, const std::string& tabela,
                                                   const std::string& chave) {
        return std::make_unique<ConsultaCache>(dm.FDConnection, tabela, "select * from " + tabela, tabela, chave);
    }
    static std::unique_ptr<ConsultaCache> SemTabela(TDMConexao& dm) {
        return std::make_unique<ConsultaCache>(dm.FDConnection, "SQL", "");
    }

    // Values of one field over the rows of an open query, in order.
    static std::vector<std::string> Coluna(ConsultaCache& q, const std::string& campo) {
        std::vector<std::string> valores;
        for (q.First(); !q.Eof(); q.Next()) valores.push_back(q.FieldByName(campo).AsString());
        return valores;
    }

    PastaTemporaria pastaTemporaria_{"zel_banco_"};
    std::string pasta_;
    std::unique_ptr<Conexao> principal_;
    std::unique_ptr<Conexao> log_;
};

}  // namespace zel::teste
