#pragma once
// What the cloud destinations share.
#include <string>
#include <vector>

namespace zel {

// The first MAC address of this computer (empty when there is none), as the vendor service's "mac" field.
std::string PrimeiroMacNuvem();
// The archive can be opened for reading.
bool ArquivoLegivel(const std::string& arquivo);
// The error text of an archive that cannot be read.
std::string TextoArquivoIlegivel(const std::string& arquivo);

}  // namespace zel

namespace zel {

struct ContextoExecucao;

// What the cloud transfer program printed: its JSON object (from the first "{" of its standard output on) and
// the members the runner reads.
struct SaidaProgramaNuvem {
    std::string texto;  // the output kept
    std::string sucesso;
    std::string erro;
    std::string info;
};
// Runs <program folder>/zelbackupcloud with these arguments, the token only in its environment, and waits for it.
SaidaProgramaNuvem ExecutaProgramaNuvem(const ContextoExecucao& contexto, const std::vector<std::string>& argumentos,
                                        const std::string& token);
// The program's path in the program folder.
std::string CaminhoProgramaNuvem(const ContextoExecucao& contexto);

}  // namespace zel
