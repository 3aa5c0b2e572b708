// The list of delivered archives (-x@): its text, and the walk that looks an archive up only when it meets a file
// that can be it, leaving it out when it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archiver/collect.h"
#include "archiver_fixture.h"
#include "shared/arquivos_proprios.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

TEST(ListaDeEntregues, TextoVoltaIgualEMalformadoNadaNota) {
    ArquivosProprios proprios;
    proprios.AdicionaCopia("/bk/Tarefa 1_01012025080000.rar", 1234);
    proprios.AdicionaCopia("/bk/com\nquebra e  brancos.rar", -1);
    proprios.AdicionaCopia("relativo.rar", 5);  // never noted
    ArquivosProprios lida;
    ASSERT_TRUE(lida.LeListaCopias(proprios.ListaCopias()));
    EXPECT_EQ(lida.ListaCopias(), proprios.ListaCopias());
    EXPECT_EQ(proprios.ListaCopias(), std::string("1234 /bk/Tarefa 1_01012025080000.rar") + '\0' +
                                          "-1 /bk/com\nquebra e  brancos.rar" + '\0');

    const std::string malformadas[] = {std::string("12 /a"), std::string("/a\0", 3), std::string(" /a\0", 3),
                                       std::string("1x /a\0", 6), std::string("1 /a\0z /b\0", 10),
                                       std::string("- /a\0", 5)};
    for (const std::string& texto : malformadas) {
        ArquivosProprios nenhum;
        EXPECT_FALSE(nenhum.LeListaCopias(texto)) << texto;
        EXPECT_FALSE(nenhum.TemCopias()) << texto;
    }
    ArquivosProprios vazia;
    EXPECT_TRUE(vazia.LeListaCopias(""));
    EXPECT_FALSE(vazia.TemCopias());
}

class ListaNoPercurso : public ArquivadorTeste {
protected:
    // Two delivered archives outside the tree (9 and 10 bytes) and one on a path that is never met.
    void SetUp() override {
        ArquivadorTeste::SetUp();
        EscreveArquivo(Caminho("entregas/T_1.rar"), "ARQUIVO-1");
        EscreveArquivo(Caminho("entregas/T_2.rar"), "ARQUIVO-22");
        ArquivosProprios copias;
        copias.AdicionaCopia(Caminho("entregas/T_1.rar"), 9);
        copias.AdicionaCopia(Caminho("entregas/T_2.rar"), 10);
        copias.AdicionaCopia(Caminho("nunca/T_3.rar"), 9);
        EscreveArquivo(Caminho("arq/entregues"), copias.ListaCopias());
    }

    // The names the walk of dados keeps, and the paths it looked up; montagens: the mount table it is given (empty:
    // the machine's).
    std::set<std::string> Coleta(std::vector<std::string>& olhados, const std::string& lista = "arq/entregues",
                                 const std::string& montagens = "") {
        arquivador::Opcoes opcoes;
        opcoes.recursivo = true;
        opcoes.arquivo = Caminho("arq/x.rar");
        opcoes.itens = {Caminho("dados")};
        opcoes.listas = {Caminho(lista)};
        if (!montagens.empty()) opcoes.leMountinfo = [montagens] { return montagens; };
        opcoes.consulta = [&](const std::string& caminho, struct stat& info) {
            olhados.push_back(caminho);
            return stat(caminho.c_str(), &info);
        };
        arquivador::Saida saida;
        const arquivador::ListaEntradas entradas = arquivador::ColetaItens(opcoes, saida);
        std::set<std::string> nomes;
        const std::string raiz = Raiz().substr(1) + "/dados/";
        for (size_t i = 0; i < entradas.size(); ++i) {
            const arquivador::Entrada e = entradas[i];
            if (!e.pasta && e.nome.compare(0, raiz.size(), raiz) == 0) nomes.insert(e.nome.substr(raiz.size()));
        }
        return nomes;
    }
};

TEST_F(ListaNoPercurso, SoOlhaOQuePodeSerUmaEntregaEDeixaForaOQueE) {
    const std::set<std::string> daArvore{"a.txt", "README", "Relatório Ação.TXT", "sub/dado1.db", "sub/C.Txt"};
    struct Caso {
        const char* nome;
        std::function<void()> prepara;  // in dados
        std::vector<std::string> olhados;
        std::set<std::string> guardadosAMais;
    };
    const std::string t1 = Caminho("entregas/T_1.rar"), t2 = Caminho("entregas/T_2.rar");
    const std::vector<Caso> casos = {
        {"nada que possa ser uma entrega", [] {}, {}, {}},
        {"ligação física de mesmo nome", [&] { fs::create_hard_link(t1, Caminho("dados/T_1.rar")); }, {t1}, {}},
        {"ligação simbólica de outro nome", [&] { fs::create_symlink(t2, Caminho("dados/atalho")); }, {}, {}},
        {"ligação simbólica relativa", [&] { fs::create_symlink("../entregas/T_2.rar", Caminho("dados/rel")); }, {t2},
         {}},
        {"ligação física de outro nome", [&] { fs::create_hard_link(t1, Caminho("dados/sub/copia.bin")); }, {t1},
         {}},
        {"arquivo do mesmo tamanho sem ligação", [&] { EscreveArquivo(Caminho("dados/igual.dat"), "123456789"); },
         {}, {"igual.dat"}},
        {"outro arquivo de mesmo nome", [&] { EscreveArquivo(Caminho("dados/T_2.rar"), "outro"); }, {t2},
         {"T_2.rar"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const char* nome : {"T_1.rar", "T_2.rar", "atalho", "rel", "sub/copia.bin", "igual.dat"})
            fs::remove(Caminho(std::string("dados/") + nome));
        caso.prepara();
        std::vector<std::string> olhados;
        std::set<std::string> esperados = daArvore;
        esperados.insert(caso.guardadosAMais.begin(), caso.guardadosAMais.end());

        EXPECT_EQ(Coleta(olhados), esperados);
        EXPECT_EQ(olhados, caso.olhados);
    }
}

// With the mount table: a file at a listed path, or a link that names one as written, is left out with no look-up;
// otherwise the archives on the file's device are looked up first, then those on another local device (a path that
// crosses mounts through a link), and one on another network mount never. The archives share one name and are
// listed on a network mount first, then on another local mount (through a link), then on the tree's device.
TEST_F(ListaNoPercurso, OlhaAsEntregasPeloDispositivoSemTocarOutraMontagemDeRede) {
    const std::string nome = "Y_1.rar";
    fs::create_directories(Caminho("outra"));
    fs::create_directory_symlink(Caminho("guardadas"), Caminho("outra/ponte"));
    for (const char* pasta : {"rede", "guardadas", "local"}) EscreveArquivo(Caminho(std::string(pasta) + "/" + nome), "0123456789");
    const std::string naRede = Caminho("rede/" + nome), naOutra = Caminho("outra/ponte/" + nome),
                      noLocal = Caminho("local/" + nome), naArvore = Caminho("dados/" + nome);
    ArquivosProprios copias;
    for (const std::string& copia : {naRede, naOutra, noLocal, naArvore}) copias.AdicionaCopia(copia, 10);
    EscreveArquivo(Caminho("arq/dispositivos"), copias.ListaCopias());
    const std::string montagens = MontagensDeTeste(Raiz(), Caminho("rede"), Caminho("outra"));
    const std::set<std::string> daArvore{"a.txt", "README", "Relatório Ação.TXT", "sub/dado1.db", "sub/C.Txt"};
    struct Caso {
        const char* nome;
        std::function<void()> prepara;  // in dados
        std::vector<std::string> olhados;
        bool guardado;  // what was added is kept
    };
    const std::vector<Caso> casos = {
        {"no caminho de uma entrega", [&] { fs::create_hard_link(noLocal, naArvore); }, {}, false},
        {"ligação simbólica para o caminho de uma entrega", [&] { fs::create_symlink(naRede, Caminho("dados/atalho")); },
         {}, false},
        {"ligação física de outro nome para a do próprio dispositivo",
         [&] { fs::create_hard_link(noLocal, Caminho("dados/copia.bin")); }, {noLocal}, false},
        {"a entrega cujo caminho atravessa montagens por uma ligação",
         [&] { fs::create_hard_link(Caminho("guardadas/" + nome), Caminho("dados/copia.bin")); },
         {noLocal, naArvore, naOutra}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const std::string& posto : {naArvore, Caminho("dados/atalho"), Caminho("dados/copia.bin")})
            fs::remove(posto);
        caso.prepara();
        std::vector<std::string> olhados;
        EXPECT_EQ(Coleta(olhados, "arq/dispositivos", montagens), daArvore);
        EXPECT_EQ(olhados, caso.olhados);
    }
}

}  // namespace
}  // namespace zel::teste
