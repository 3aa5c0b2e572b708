// Layout of the files the updater creates, in both families, and their encryption.
#include <gtest/gtest.h>

#include "banco_teste.h"
#include "support/program_folder.h"
#include "updater/atualiza_banco.h"

namespace zel::teste {
namespace {

// The updater gets this password and the tests open the files with it; a different value at either
// end would make Abre throw, as the wrong-password test below shows.
constexpr const char* kSenha = "senha-esquema";

// Names come back in the order of their rows in the catalogue, which for a file just built is the
// order of creation. SQLite adds sqlite_sequence by itself for AUTOINCREMENT tables, so it is left
// out.
std::vector<std::string> NomesTabelas(Conexao& c) {
    std::vector<std::string> nomes;
    for (const auto& l :
         c.Consulta("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid")
             .linhas)
        nomes.push_back(l[0].AsString());
    return nomes;
}

// The name lists are compared first because at() throws on a missing table. Both maps are sorted
// by name, so a difference in creation order goes unnoticed here. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void ComparaLayout(const std::map<std::string, std::string>& esperado, const std::map<std::string, std::string>& atual) {
    std::vector<std::string> nomesEsperados, nomesAtuais;
    for (const auto& [nome, _] : esperado) nomesEsperados.push_back(nome);
    for (const auto& [nome, _] : atual) nomesAtuais.push_back(nome);
    ASSERT_EQ(nomesEsperados, nomesAtuais);
    for (const auto& [nome, descricao] : esperado) EXPECT_EQ(descricao, atual.at(nome)) << "tabela " << nome;
}

TEST(EsquemaArquivoNovo, CriaOsDoisArquivosCriptografadosComOLayoutDeArquivoNovo) {
    PastaProgramaTeste pasta;
    EsperaGravada espera;
    // The starting text is not empty, so the later comparison with "" proves that a successful run
    // clears msg.
    std::string msg = "resto";
    ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
    EXPECT_EQ("", msg);
    using namespace std::chrono_literals;
    // Creating both files records two waits of 2000 ms; the test that starts with both files
    // present expects none.
    EXPECT_EQ((std::vector<std::chrono::milliseconds>{2000ms, 2000ms}), espera.esperas);

    Conexao principal;
    principal.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
    ComparaLayout(LayoutEsperadoPrincipal(Familia::ArquivoNovo), LayoutDoArquivo(principal));
    // ComparaLayout sees the tables sorted by name, so the order of creation needs this separate
    // check.
    EXPECT_EQ((std::vector<std::string>{"tb_opcoes", "tb_amazons3_contas", "tb_dropbox_contas", "tb_google_contas",
                                        "tb_onedrive_contas", "tb_tarefas", "tb_tarefas_agenda", "tb_tarefas_origens",
                                        "tb_tarefas_origens_b", "tb_tarefas_origens_ftp", "tb_tarefas_backups",
                                        "tb_tarefas_destinos_ftp", "tb_tarefas_destinos_nuvem",
                                        "tb_tarefas_destinos_p", "tb_tarefas_arquivos", "tb_tarefas_eventos_antes",
                                        "tb_tarefas_eventos_depois"}),
              NomesTabelas(principal));
    // No index besides the keys' own.
    EXPECT_EQ(0, principal.Escalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")
                     .AsInteger());

    Conexao log;
    log.Abre(pasta.Arquivo("zelbackup_log.db3"), kSenha);
    ComparaLayout({{"tb_tarefas_log", LayoutEsperadoLog()}}, LayoutDoArquivo(log));
}

TEST(EsquemaArquivoNovo, ArquivosSoAbremComASenha) {
    PastaProgramaTeste pasta;
    EsperaGravada espera;
    std::string msg;
    ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
    for (const char* arquivo : {"zelbackup.db3", "zelbackup_log.db3"}) {
        SCOPED_TRACE(arquivo);
        EXPECT_FALSE(ArquivoSemCriptografia(pasta.Arquivo(arquivo)));
        // One Conexao goes through all three attempts, so the test also needs a failed Abre to
        // leave the object able to open the file afterwards.
        Conexao c;
        EXPECT_THROW(c.Abre(pasta.Arquivo(arquivo), ""), ErroBanco);
        EXPECT_THROW(c.Abre(pasta.Arquivo(arquivo), "outra-senha"), ErroBanco);
        EXPECT_NO_THROW(c.Abre(pasta.Arquivo(arquivo), kSenha));
    }
}

TEST(EsquemaTabelaExistente, TabelasQueFaltamNumArquivoExistenteTomamOLayoutDeTabelaExistente) {
    PastaProgramaTeste pasta;
    // Both files are made with the right password but without tables, so the updater finds the
    // files and must add every table. Each Conexao ends with its pass, before the updater runs.
    for (const char* arquivo : {"zelbackup.db3", "zelbackup_log.db3"}) {
        Conexao c;
        c.Abre(pasta.Arquivo(arquivo), kSenha, Conexao::Modo::Cria);
    }
    EsperaGravada espera;
    std::string msg;
    ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
    EXPECT_TRUE(espera.esperas.empty());

    Conexao principal;
    principal.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
    ComparaLayout(LayoutEsperadoPrincipal(Familia::TabelaExistente), LayoutDoArquivo(principal));
    Conexao log;
    log.Abre(pasta.Arquivo("zelbackup_log.db3"), kSenha);
    ComparaLayout({{"tb_tarefas_log", LayoutEsperadoLog()}}, LayoutDoArquivo(log));
}

// Both families must be stable: a second run finds no work on tables it created itself.
TEST(EsquemaTabelaExistente, SegundaExecucaoNaoMudaNemTextoNemLinhas) {
    for (bool arquivoNovo : {true, false}) {
        SCOPED_TRACE(arquivoNovo ? "arquivo novo" : "tabelas criadas num arquivo existente");
        PastaProgramaTeste pasta;
        // Only the main file is prepared, and only in the second pass; the log file does not exist
        // before the first update in either pass.
        if (!arquivoNovo) {
            Conexao c;
            c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha, Conexao::Modo::Cria);
        }
        EsperaGravada espera;
        std::string msg;
        ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;

        Conexao c;
        c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
        // Rows go in between the two runs so that the second one meets tables in use, not just
        // empty ones.
        c.Executa("INSERT INTO tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
                  "proxy_porta, verificarversaoauto, audio) VALUES ('123', '/tmp', 'N', 5, 'N', 80, 'X', 'S')");
        c.Executa("INSERT INTO tb_tarefas (id_computador, nome, status, manter_copias) VALUES ('123', 'a', 'A', 0)");
        c.Executa("INSERT INTO tb_tarefas_arquivos (id_tarefa, data_hora, nomearquivobkp) VALUES (1, 'x', 'y')");
        // SQLite keeps the text of each CREATE statement, so comparing the sql column reveals a
        // table rebuilt with other wording even when its columns are the same. ORDER BY name keeps
        // the comparison independent of row order in the catalogue.
        const auto catalogo = Linhas(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
        const auto arquivos = Linhas(c, "SELECT * FROM tb_tarefas_arquivos");
        // The connection is closed so that the updater does not share the file with it; the same
        // object is opened again afterwards to read the result.
        c.Fecha();

        ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
        c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
        EXPECT_EQ(catalogo, Linhas(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
        EXPECT_EQ(arquivos, Linhas(c, "SELECT * FROM tb_tarefas_arquivos"));
    }
}

}  // namespace
}  // namespace zel::teste
