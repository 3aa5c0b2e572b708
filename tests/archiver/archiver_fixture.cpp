/*
 * Builds the small tree that the archiver tests pack and wraps the programs they run. SetUp writes
 * the tree and fixes the root; Rar then runs our program from that root, and Nomes and Conteudo
 * read the result back with unzip, so the archive is judged by an independent tool. TerminaComDone
 * checks the text that rar printed.
 */
#include "archiver_fixture.h"

#include <sstream>

namespace zel::teste {

namespace fs = std::filesystem;

void ArquivadorTeste::SetUp() {
    raiz_ = fs::canonical(pasta_.Raiz());
    fs::create_directories(raiz_ / "dados/sub/vazio");
    fs::create_directories(raiz_ / "arq");
    EscreveArquivo(raiz_ / "dados/a.txt", "alfa\n");
    EscreveArquivo(raiz_ / "dados/README", "leia-me\n");
    std::string relatorio;
    for (int i = 0; i < 2000; ++i) relatorio += "linha " + std::to_string(i) + " da relação de cópias\n";
    EscreveArquivo(raiz_ / "dados/Relatório Ação.TXT", relatorio);
    // The explicit length keeps all 4 bytes: the first is NUL, where a plain literal would end.
    EscreveArquivo(raiz_ / "dados/sub/dado1.db", std::string("\x00\x01\x02\xff", 4));
    EscreveArquivo(raiz_ / "dados/sub/C.Txt", "c\n");
}

Execucao ArquivadorTeste::Rar(const std::vector<std::string>& argumentos, OpcoesExecucao opcoes) const {
    std::vector<std::string> argv{CaminhoRar()};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    // Relative names such as arq/x.rar resolve against this folder, so it is filled in only when
    // the caller chose none.
    if (opcoes.pasta.empty()) opcoes.pasta = Raiz();
    return Executa(argv, opcoes);
}

std::set<std::string> ArquivadorTeste::Nomes(const std::string& arquivo) const {
    Execucao lista = Executa({"unzip", "-Z1", arquivo}, {.pasta = Raiz(), .ambiente = {{"LC_ALL", "C.UTF-8"}}});
    // EXPECT, since ASSERT needs a function that returns void.
    EXPECT_EQ(lista.codigo, 0) << lista.saida;
    std::set<std::string> nomes;
    std::istringstream linhas(lista.saida);
    for (std::string linha; std::getline(linhas, linha);) nomes.insert(linha);
    return nomes;
}

std::string ArquivadorTeste::Conteudo(const std::string& arquivo, const std::string& nome) const {
    Execucao extrai = Executa({"unzip", "-p", arquivo, nome}, {.pasta = Raiz(), .ambiente = {{"LC_ALL", "C.UTF-8"}}});
    EXPECT_EQ(extrai.codigo, 0);
    return extrai.saida;
}

::testing::AssertionResult TerminaComDone(const std::string& saida) {
    for (size_t i = saida.find('\n'); i != std::string::npos; i = saida.find('\n', i + 1))
        if (i == 0 || saida[i - 1] != '\r') return ::testing::AssertionFailure() << "line without CR LF in:\n" << saida;
    // The leading CR LF makes "Done" a whole line, so "xDone" does not pass.
    const std::string fim = "\r\nDone\r\n";
    if (saida.size() < fim.size() || saida.compare(saida.size() - fim.size(), fim.size(), fim) != 0)
        return ::testing::AssertionFailure() << "does not end with Done + CR LF:\n" << saida;
    return ::testing::AssertionSuccess();
}

}  // namespace zel::teste
