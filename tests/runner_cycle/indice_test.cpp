// The per-source index file: layout, lookups by index, pending rows and their confirmation, damaged files.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ciclo_fixture.h"
#include "shared/database.h"
#include "task_runner/indice_origem.h"

namespace zel::teste {
namespace {

class IndiceTeste : public CicloTeste {
protected:
    std::string Arquivo() const { return ArquivoIndice(12, 57); }

    // Rows as "id_tarefa_backup|arquivo|data|acao|md5 or NULL".
    std::vector<std::string> Linhas() const {
        Conexao c;
        c.Abre(Arquivo(), "");
        std::vector<std::string> linhas;
        for (const auto& l : c.Consulta("select id_tarefa_backup, arquivo, data_modificacao, acao, md5, sucesso_copia, "
                                        "id_tarefa_origem from tb_tarefas_backups_arq order by id_tarefa_backup_arq")
                                 .linhas)
            linhas.push_back(l[0].AsString() + "|" + l[1].AsString() + "|" + l[2].AsString() + "|" + l[3].AsString() +
                             "|" + (l[4].Nulo() ? "NULL" : l[4].AsString()) + "|" + l[5].AsString() + "|" +
                             l[6].AsString());
        return linhas;
    }
};

TEST_F(IndiceTeste, NomeDoArquivoNaPastaDoPrograma) {
    EXPECT_EQ(ArquivoIndiceOrigem("/opt/zel/", "1234567890", 12, 57), "/opt/zel/zelbackup1234567890_t_12_o_57.db3");
}

TEST_F(IndiceTeste, CriaTabelaEIndicesSemCriptografia) {
    IndiceOrigem indice;
    indice.Abre(Arquivo());
    EXPECT_EQ(indice.EstadoAbertura(), IndiceOrigem::Estado::Criado);
    indice.Fecha();
    EXPECT_TRUE(ArquivoSemCriptografia(Arquivo()));

    Conexao c;
    c.Abre(Arquivo(), "");
    EXPECT_EQ(c.Escalar("select sql from sqlite_master where name = 'tb_tarefas_backups_arq'").AsString(),
              "CREATE TABLE tb_tarefas_backups_arq (id_tarefa_backup_arq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "id_tarefa_backup INTEGER NOT NULL, id_tarefa_origem INTEGER, id_tarefa_origem_ftp INTEGER, arquivo "
              "TEXT NOT NULL, data_modificacao DATETIME NOT NULL, md5 VARCHAR (32), acao INTEGER NOT NULL, "
              "sucesso_copia CHAR (1) NOT NULL)");
    const std::vector<std::pair<std::string, std::string>> indices{
        {"tb_tarefas_backups_aq_idx_a", "(arquivo ASC)"},
        {"tb_tarefas_backups_aq_idx_b", "(id_tarefa_backup ASC)"},
        {"tb_tarefas_backups_aq_idx_o", "(id_tarefa_origem ASC)"},
    };
    for (const auto& [nome, colunas] : indices)
        EXPECT_EQ(c.Escalar("select sql from sqlite_master where type = 'index' and name = ?", {nome}).AsString(),
                  "CREATE INDEX " + nome + " ON tb_tarefas_backups_arq " + colunas);

    // Opening it again finds it as it is.
    indice.Abre(Arquivo());
    EXPECT_EQ(indice.EstadoAbertura(), IndiceOrigem::Estado::Existente);
}

TEST_F(IndiceTeste, ConsultaDoArquivoNaoPercorreATabela) {
    IndiceOrigem indice;
    indice.Abre(Arquivo());
    indice.Fecha();
    Conexao c;
    c.Abre(Arquivo(), "");
    std::string plano;
    for (const auto& l :
         c.Consulta("explain query plan select 1 from tb_tarefas_backups_arq where id_tarefa_backup = ? "
                    "and id_tarefa_origem = ? and data_modificacao = ? and arquivo = ? and "
                    "sucesso_copia = 'S' limit 1",
                    {1, 2, "x", "y"})
             .linhas)
        plano += l.back().AsString() + "\n";
    EXPECT_NE(plano.find("USING INDEX tb_tarefas_backups_aq_idx_c (id_tarefa_backup=? AND arquivo=?)"),
              std::string::npos)
        << plano;
}

TEST_F(IndiceTeste, LinhasPendentesSoContamDepoisDeConfirmadas) {
    const std::string d1 = "06/01/2025 10:00:00", d2 = "06/01/2025 10:00:10";
    {
        // The full run (row 5) copies a.txt: pending until confirmed.
        IndiceOrigem indice;
        indice.Abre(Arquivo());
        indice.IniciaTransacao();
        indice.RegistraIncremental(5, 5, 57, "a.txt", d1, true);
        EXPECT_FALSE(indice.SalvoSemAlteracao(5, 57, "a.txt", d1));
    }
    ConfirmaIndice(Arquivo(), 5, 5);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"5|a.txt|" + d1 + "|0||S|57"}));

    IndiceOrigem indice;
    indice.Abre(Arquivo());
    EXPECT_TRUE(indice.SalvoSemAlteracao(5, 57, "a.txt", d1));
    EXPECT_FALSE(indice.SalvoSemAlteracao(5, 57, "a.txt", d2));
    EXPECT_FALSE(indice.SalvoSemAlteracao(6, 57, "a.txt", d1));  // another cycle
    EXPECT_FALSE(indice.SalvoSemAlteracao(5, 58, "a.txt", d1));  // another source

    // Link 7 saves the change but never delivers; link 8 saves it again and delivers.
    indice.RegistraIncremental(5, 7, 57, "a.txt", d2, true);
    indice.RegistraIncremental(5, 8, 57, "a.txt", d2, true);
    indice.RegistraIncremental(5, 8, 57, "novo.txt", d1, false);
    indice.Fecha();
    ConfirmaIndice(Arquivo(), 5, 8);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"5|a.txt|" + d2 + "|1||S|57", "5|novo.txt|" + d1 + "|0|NULL|S|57"}));
}

// Lookups answered from the rows read in one query give what the per-file query gives.
TEST_F(IndiceTeste, SalvosCarregadosRespondemComoAConsulta) {
    const std::string d1 = "06/01/2025 10:00:00", d2 = "06/01/2025 10:00:10";
    {
        Conexao c;
        IndiceOrigem criado;
        criado.Abre(Arquivo());
        criado.Fecha();
        c.Abre(Arquivo(), "");
        const std::vector<std::vector<Valor>> linhas = {
            {5, 57, "a.txt", d1, "S"},     {5, 57, "sub/b.txt", d2, "S"}, {5, 57, "sub/b.txt", d1, "S"},
            {5, 57, "falhou.txt", d1, "N"}, {-9, 57, "pendente.txt", d1, "S"}, {5, 58, "outra.txt", d1, "S"},
            {6, 57, "ciclo.txt", d1, "S"},  {5, 57, "A.TXT", d2, "S"},
        };
        for (const auto& l : linhas)
            c.Executa("insert into tb_tarefas_backups_arq (id_tarefa_backup, id_tarefa_origem, arquivo, "
                      "data_modificacao, acao, sucesso_copia) values (?, ?, ?, ?, 0, ?)",
                      l);
    }
    struct Caso {
        int full, origem;
        const char *arquivo, *data;
    };
    const std::vector<Caso> casos = {
        {5, 57, "a.txt", d1.c_str()},      {5, 57, "a.txt", d2.c_str()},       {5, 57, "A.TXT", d2.c_str()},
        {5, 57, "A.TXT", d1.c_str()},      {5, 57, "sub/b.txt", d1.c_str()},   {5, 57, "sub/b.txt", d2.c_str()},
        {5, 57, "sub/b.tx", d1.c_str()},   {5, 57, "falhou.txt", d1.c_str()},  {5, 57, "pendente.txt", d1.c_str()},
        {5, 57, "outra.txt", d1.c_str()},  {5, 58, "outra.txt", d1.c_str()},   {5, 57, "ciclo.txt", d1.c_str()},
        {6, 57, "ciclo.txt", d1.c_str()},  {5, 57, "", ""},
    };
    IndiceOrigem consulta, memoria;
    consulta.Abre(Arquivo());
    memoria.Abre(Arquivo());
    memoria.CarregaSalvos(5, 57);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.full) + " " + std::to_string(caso.origem) + " " + caso.arquivo + " " + caso.data);
        EXPECT_EQ(memoria.SalvoSemAlteracao(caso.full, caso.origem, caso.arquivo, caso.data),
                  consulta.SalvoSemAlteracao(caso.full, caso.origem, caso.arquivo, caso.data));
    }
    EXPECT_TRUE(memoria.SalvoSemAlteracao(5, 57, "sub/b.txt", d2));
    EXPECT_FALSE(memoria.SalvoSemAlteracao(5, 57, "falhou.txt", d1));
}

// More rows than one block of keys holds: every row is found across the blocks, a changed date is not.
TEST_F(IndiceTeste, SalvosEmVariosBlocosSaoTodosEncontrados) {
    const std::string data = "06/01/2025 10:00:00";
    const std::string longa(300, 'x');  // about 1 MiB of keys every 3,300 rows
    const int quantos = 12000;
    const auto caminho = [&](int i) { return "pasta" + std::to_string(i % 97) + "/" + longa + std::to_string(i); };
    {
        IndiceOrigem indice;
        indice.Abre(Arquivo());
        indice.IniciaTransacao();
        for (int i = 0; i < quantos; ++i) indice.RegistraDiferencial(5, 57, caminho(i), data, true);
        indice.Fecha();
        ConfirmaIndice(Arquivo(), 5, 5);
    }
    IndiceOrigem memoria;
    memoria.Abre(Arquivo());
    memoria.CarregaSalvos(5, 57);
    int achados = 0;
    for (int i = 0; i < quantos; ++i) achados += memoria.SalvoSemAlteracao(5, 57, caminho(i), data) ? 1 : 0;
    EXPECT_EQ(achados, quantos);
    for (int i : {0, 3300, quantos - 1}) {
        EXPECT_FALSE(memoria.SalvoSemAlteracao(5, 57, caminho(i), "06/01/2025 10:00:02")) << i;
        EXPECT_FALSE(memoria.SalvoSemAlteracao(5, 57, caminho(i) + "y", data)) << i;
    }
}

TEST_F(IndiceTeste, ConfirmacaoDeixaAsPendentesDeExecucoesPosteriores) {
    IndiceOrigem indice;
    indice.Abre(Arquivo());
    indice.RegistraIncremental(5, 9, 57, "b.txt", "x", true);  // a run that started after run 8
    indice.RegistraIncremental(5, 8, 57, "a.txt", "y", true);
    indice.Fecha();
    ConfirmaIndice(Arquivo(), 5, 8);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"-9|b.txt|x|0||S|57", "5|a.txt|y|0||S|57"}));
}

TEST_F(IndiceTeste, DiferencialGravaSoPendentesDaExecucao) {
    IndiceOrigem indice;
    indice.Abre(Arquivo());
    indice.RegistraDiferencial(5, 57, "a.txt", "x", true);
    indice.Fecha();
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"-5|a.txt|x|0||S|57"}));
    ConfirmaIndice(Arquivo(), 5, 5);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"5|a.txt|x|0||S|57"}));
}

TEST_F(IndiceTeste, ArquivoDanificadoERecriado) {
    struct Caso {
        const char* nome;
        std::string conteudo;  // empty: a database whose table lacks columns
    };
    const std::vector<Caso> casos = {
        {"lixo", std::string(3000, 'x')},
        {"cabecalho truncado", std::string("SQLite format 3\0", 16) + std::string(200, '\x07')},
        {"tabela sem colunas", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::remove(Arquivo().c_str());
        if (caso.conteudo.empty()) {
            Conexao c;
            c.Abre(Arquivo(), "", Conexao::Modo::Cria);
            c.Executa("create table tb_tarefas_backups_arq (arquivo text)");
        } else {
            EscreveArquivo(Arquivo(), caso.conteudo);
        }
        IndiceOrigem indice;
        ASSERT_NO_THROW(indice.Abre(Arquivo()));
        EXPECT_EQ(indice.EstadoAbertura(), IndiceOrigem::Estado::Recriado);
        EXPECT_FALSE(indice.Motivo().empty());
        EXPECT_FALSE(indice.SalvoSemAlteracao(1, 57, "a.txt", "x"));
        indice.RegistraIncremental(1, 1, 57, "a.txt", "x", true);
        indice.Fecha();
        ConfirmaIndice(Arquivo(), 1, 1);
        EXPECT_EQ(Linhas(), (std::vector<std::string>{"1|a.txt|x|0||S|57"}));
    }
}

}  // namespace
}  // namespace zel::teste
