#pragma once
// Runs the cloud transfer program (zelbackupcloud) of the program folder: the account's token only in its
// environment, its JSON reply read from its output, which its standard error shares.
#include <functional>
#include <string>
#include <vector>

namespace zel {

// The text of a cloud transfer program that is not in the program folder.
inline constexpr const char* kProgramaNuvemAusente = "Executável zelbackupcloud não encontrado.";

// What the program printed: its JSON object (from the first "{" of its output on) and the members read.
struct SaidaProgramaNuvem {
    std::string texto;  // the output kept
    std::string sucesso;
    std::string erro;
    std::string info;
};
// Runs <pastaPrograma>zelbackupcloud with these arguments through ExecutaGDrive and waits for it, calling
// aoAguardar (when given) while it runs. A program that cannot be started gives ExecutaGDrive's error object: no
// success, its error "Erro ao criar o processo: <errno>: <message>". One that fails before its reply (a library it
// cannot load, a crash) leaves what it wrote to standard error as the text; one that printed nothing at all gets a
// text with its exit status.
SaidaProgramaNuvem ExecutaProgramaNuvem(const std::string& pastaPrograma, const std::vector<std::string>& argumentos,
                                        const std::string& token, const std::function<void()>& aoAguardar = {});
// Why the program failed, on one line: its error member, or its whole text when that is empty or "null".
std::string MotivoFalhaNuvem(const SaidaProgramaNuvem& saida);
// The program's path in the program folder (pastaPrograma ends in "/").
std::string CaminhoProgramaNuvem(const std::string& pastaPrograma);
// The first MAC address of this computer (empty when there is none), as the vendor service's "mac" field.
std::string PrimeiroMacNuvem();

}  // namespace zel
