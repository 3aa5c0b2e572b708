/*
 * Lists a ZIP's entry names by running a one-line Python script and splitting what it prints into
 * lines.
 */
#include "support/archives.h"

#include <sstream>

#include "platform/process.h"

namespace zel::teste {

std::vector<std::string> NomesNoZip(const std::string& arquivo) {
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    // Without this, Python may encode piped output by the locale, and accented names could change
    // or fail to print.
    opcoes.ambiente["PYTHONIOENCODING"] = "utf-8";
    const ResultadoProcesso r = ExecutaAguardando(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)", arquivo},
        opcoes);
    std::vector<std::string> nomes;
    std::istringstream linhas(r.saida);
    for (std::string linha; std::getline(linhas, linha);)
        if (!linha.empty()) nomes.push_back(linha);
    return nomes;
}

}  // namespace zel::teste
