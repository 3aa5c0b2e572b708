// Opening encrypted files: the key derived once per process must open exactly what the password opens, and is
// derived only once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shared/database.h"
#include "support/temp_folder.h"

namespace zel {
namespace {

class ConexaoCifrada : public ::testing::Test {
protected:
    // A keyed file holding one row.
    std::string CriaArquivo(const std::string& nome, const std::string& senha) {
        const std::string caminho = pasta_ / nome;
        Conexao c;
        c.Abre(caminho, senha, Conexao::Modo::Cria);
        c.Executa("CREATE TABLE t (x TEXT)");
        c.Executa("INSERT INTO t VALUES (?)", {Valor("guardado")});
        return caminho;
    }

    teste::PastaTemporaria pasta_{"zel_conexao_"};
};

TEST_F(ConexaoCifrada, AbreDeNovoComASenhaCertaERecusaAErrada) {
    const std::string caminho = CriaArquivo("a.db3", "certa");
    ASSERT_FALSE(ArquivoSemCriptografia(caminho));
    for (int vez = 0; vez < 3; ++vez) {
        Conexao c;
        c.Abre(caminho, "certa");
        EXPECT_EQ(c.Escalar("SELECT x FROM t").AsString(), "guardado");
    }
    for (const std::string errada : {"errada", "Certa", "certa "}) {
        Conexao c;
        try {
            c.Abre(caminho, errada);
            ADD_FAILURE() << "abriu com " << errada;
        } catch (const ErroBanco& e) {
            EXPECT_STREQ(e.what(), "file is encrypted or is not a database") << errada;
        }
        EXPECT_FALSE(c.Conectada());
    }
    Conexao semSenha;
    EXPECT_THROW(semSenha.Abre(caminho, ""), ErroBanco);
}

TEST_F(ConexaoCifrada, DoisArquivosComAMesmaSenhaTemSaisDiferentes) {
    const std::string a = CriaArquivo("a.db3", "mesma");
    const std::string b = CriaArquivo("b.db3", "mesma");
    for (const auto& caminho : {a, b, a}) {
        Conexao c;
        c.Abre(caminho, "mesma");
        EXPECT_EQ(c.Escalar("SELECT x FROM t").AsString(), "guardado") << caminho;
    }
}

// Opening a file many times, from several threads at once, costs one key derivation per file; a password the file
// does not take costs the library's own derivation on every try.
TEST_F(ConexaoCifrada, ChaveDerivadaUmaVezPorArquivoNoProcesso) {
    const std::string a = CriaArquivo("a.db3", "contada");
    const std::string b = CriaArquivo("b.db3", "contada");
    const int antes = DerivacoesDeChave();
    PreparaChaves({a, b}, "contada");
    std::vector<std::thread> outras;
    for (int t = 0; t < 3; ++t)
        outras.emplace_back([&] {
            Conexao c;
            c.Abre(b, "contada");
        });
    for (int vez = 0; vez < 5; ++vez)
        for (const auto& caminho : {a, b}) {
            Conexao c;
            c.Abre(caminho, "contada");
            EXPECT_EQ(c.Escalar("SELECT x FROM t").AsString(), "guardado") << caminho;
        }
    for (std::thread& t : outras) t.join();
    EXPECT_EQ(DerivacoesDeChave() - antes, 2);

    const int antesErrada = DerivacoesDeChave();
    for (int vez = 0; vez < 2; ++vez) {
        Conexao c;
        EXPECT_THROW(c.Abre(a, "errada"), ErroBanco);
    }
    // Its own derivation once, then the library's on each of the two tries.
    EXPECT_EQ(DerivacoesDeChave() - antesErrada, 3);
}

}  // namespace
}  // namespace zel
