// The list of delivered archives (-x@): its text, and the walk that looks an archive up only when it meets a file
// that can be it, leaving it out when it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archiver/collect.h"
#include "archiver_fixture.h"
#include "shared/arquivos_proprios.h"
#include "support/consultas_copias.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

TEST(ListaDeEntregues, TextoVoltaIgualEMalformadoNadaNota) {
    ArquivosProprios proprios;
    proprios.AdicionaCopia("/bk/Tarefa 1_01012025080000.rar", 1234);
    proprios.AdicionaCopia("/bk/com\nquebra e  brancos.rar", -1);
    proprios.AdicionaCopia("relativo.rar", 5);  // never noted
    proprios.AdicionaCaminhoUsado("/mnt/destino com  brancos");
    proprios.AdicionaCaminhoUsado("relativo");  // never noted
    ArquivosProprios lida;
    ASSERT_TRUE(lida.LeListaCopias(proprios.ListaCopias()));
    EXPECT_EQ(lida.ListaCopias(), proprios.ListaCopias());
    EXPECT_EQ(proprios.ListaCopias(), std::string("1234 /bk/Tarefa 1_01012025080000.rar") + '\0' +
                                          "-1 /bk/com\nquebra e  brancos.rar" + '\0' +
                                          "usado /mnt/destino com  brancos" + '\0');

    const std::string malformadas[] = {std::string("12 /a"), std::string("/a\0", 3), std::string(" /a\0", 3),
                                       std::string("1x /a\0", 6), std::string("1 /a\0z /b\0", 10),
                                       std::string("- /a\0", 5), std::string("usados /a\0", 10)};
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

    // The names the walk of dados keeps, its calls recorded in chamadas; montagens: the mount table it is given
    // (empty: the machine's).
    std::set<std::string> Coleta(ChamadasGravadas& chamadas, const std::string& lista = "arq/entregues",
                                 const std::string& montagens = "") {
        arquivador::Opcoes opcoes;
        opcoes.recursivo = true;
        opcoes.arquivo = Caminho("arq/x.rar");
        opcoes.itens = {Caminho("dados")};
        opcoes.listas = {Caminho(lista)};
        if (!montagens.empty()) opcoes.leMountinfo = [montagens] { return montagens; };
        opcoes.consulta = chamadas.Consulta();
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
        ChamadasGravadas chamadas;
        std::set<std::string> esperados = daArvore;
        esperados.insert(caso.guardadosAMais.begin(), caso.guardadosAMais.end());

        EXPECT_EQ(Coleta(chamadas), esperados);
        EXPECT_EQ(chamadas.Olhadas(), caso.olhados);
    }
}

// With a mount table: a file at a listed path, or a link that names one as written, is left out with no look-up;
// otherwise each archive's path is followed from "/" only through the mounts of the walk's items, of the list's used
// paths and of the file met, whatever their type or the devices the table gives. The archives share one name and
// are listed on a network mount, through a link into another mount, then on the tree's own mount; the run's own
// archive is listed through a link on a third mount, one the run delivers to, into the tree.
TEST_F(ListaNoPercurso, SegueAsEntregasSoPelasMontagensQueAExecucaoUsa) {
    const std::string nome = "Y_1.rar";
    const std::string rede = Caminho("rede"), usb = Caminho("usb"), outra = Caminho("outra");
    fs::create_directory_symlink(usb + "/bk", Caminho("nas"));
    for (const std::string& pasta : {rede, usb + "/bk", Caminho("local")})
        EscreveArquivo(pasta + "/" + nome, "0123456789");
    const std::string naRede = rede + "/" + nome, noLocal = Caminho("local/" + nome);
    const std::string montagens = MontagensDeTeste({{rede, "nfs4"}, {usb, "ext4"}, {outra, "ext4"}});
    const std::string propria = Caminho("dados/bk/Z_1.rar");
    fs::create_directories(Caminho("dados/bk"));
    fs::create_directories(outra);
    fs::create_directory_symlink(Caminho("dados/bk"), outra + "/ponte");
    ArquivosProprios copias;
    for (const std::string& copia : {naRede, Caminho("nas/" + nome), noLocal})
        copias.AdicionaCopia(copia, 10);
    copias.AdicionaCopia(outra + "/ponte/Z_1.rar", 7);
    copias.AdicionaCaminhoUsado(outra + "/ponte");
    EscreveArquivo(Caminho("arq/montagens"), copias.ListaCopias());
    const std::set<std::string> daArvore{"a.txt", "README", "Relatório Ação.TXT", "sub/dado1.db", "sub/C.Txt"};
    struct Caso {
        const char* nome;
        std::function<void()> prepara;  // in dados
        std::vector<std::string> olhados;
        std::set<std::string> guardadosAMais;
    };
    const std::vector<Caso> casos = {
        {"ligação física para a da própria montagem, com outro dispositivo na tabela",
         [&] { fs::create_hard_link(noLocal, Caminho("dados/copia.bin")); }, {noLocal}, {}},
        {"ligação simbólica para o caminho de uma entrega", [&] { fs::create_symlink(naRede, Caminho("dados/atalho")); },
         {}, {}},
        {"arquivo do usuário com o nome das entregas", [&] { EscreveArquivo(Caminho("dados/" + nome), "meu"); },
         {noLocal}, {nome}},
        {"a entrega da execução por uma ligação em outra montagem para dentro da árvore",
         [&] { EscreveArquivo(propria, "propria"); }, {propria}, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const std::string& posto :
             {Caminho("dados/" + nome), Caminho("dados/atalho"), Caminho("dados/copia.bin"), propria})
            fs::remove(posto);
        caso.prepara();
        ChamadasGravadas chamadas;
        std::set<std::string> esperados = daArvore;
        esperados.insert(caso.guardadosAMais.begin(), caso.guardadosAMais.end());
        EXPECT_EQ(Coleta(chamadas, "arq/montagens", montagens), esperados);
        EXPECT_EQ(chamadas.Olhadas(), caso.olhados);
        // Nothing on a mount the run does not use, not even through the link into one.
        EXPECT_EQ(chamadas.Abaixo(rede), std::vector<std::string>{});
        EXPECT_EQ(chamadas.Abaixo(usb), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zel::teste
