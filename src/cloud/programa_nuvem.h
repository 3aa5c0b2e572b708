#pragma once
// Runs the cloud transfer program (zelbackupcloud) of the program folder: the account's token only in its
// environment, its JSON reply read from its output, which its standard error shares.
#include <functional>
#include <string>
#include <vector>

namespace zel {

// The text of a cloud transfer program that is not in the program folder.
inline constexpr const char* kProgramaNuvemAusente = "Executável zelbackupcloud não encontrado.";

// What the program printed: its JSON reply and the members read.
struct SaidaProgramaNuvem {
    std::string texto;  // the reply; without one, the whole output (or why there is none)
    std::string sucesso;
    std::string erro;
    std::string info;
    bool semPrograma = false;  // the program is not in the program folder
};
// Runs <pastaPrograma>zelbackupcloud with these arguments through ExecutaGDrive and waits for it, calling
// aoAguardar (when given) while it runs, and reads its output with LeSaidaProgramaNuvem. A program that is not in
// the folder is not run: its error and text are kProgramaNuvemAusente. One that cannot be started gives
// ExecutaGDrive's error object: no success, its error "Erro ao criar o processo: <errno>: <message>".
SaidaProgramaNuvem ExecutaProgramaNuvem(const std::string& pastaPrograma, const std::vector<std::string>& argumentos,
                                        const std::string& token, const std::function<void()>& aoAguardar = {});
// The program's output read: its reply is the first complete JSON object in it, whatever comes before it (a
// library's warning, a line of its standard error, a "{" that starts no object) or after it. Without one (a program
// that failed before its reply, a reply cut short) no member is read and the text is the whole output, or, when it
// printed nothing, a text with its exit status.
SaidaProgramaNuvem LeSaidaProgramaNuvem(const std::string& saida, int codigoSaida);
// Why the program failed, on one line: its error member, or its whole text when that is empty or "null".
std::string MotivoFalhaNuvem(const SaidaProgramaNuvem& saida);
// The program's path in the program folder (pastaPrograma ends in "/").
std::string CaminhoProgramaNuvem(const std::string& pastaPrograma);
// The first MAC address of this computer (empty when there is none), as the vendor service's "mac" field.
std::string PrimeiroMacNuvem();

}  // namespace zel
