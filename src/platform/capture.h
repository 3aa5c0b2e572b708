#pragma once
// Console programs started hidden (no shell: the program and its parameters as an argv vector), their output
// returned whole once they end; none of them throws.
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zel {

// Standard output and errors together; empty when the program cannot be started.
void ExecutaComandoRetornoStr(const std::string& programa, const std::vector<std::string>& parametros,
                              std::string& saida);
// Runs the program with these options (its environment, what it captures, what runs while waiting). When it cannot
// be started the output is the JSON object {"error":"Erro ao criar o processo: <errno>: <message>"}: errno in
// decimal and the system's message for it, in place of the Windows error code and its message. codigoSaida (when
// given) gets the program's exit status (128 + the signal when it was killed; -1 when it did not start).
void ExecutaGDrive(const std::string& programa, const std::vector<std::string>& parametros, std::string& saida,
                   const OpcoesProcesso& opcoes = {}, int* codigoSaida = nullptr);
// Standard output only; empty when the program cannot be started. processaMensagens runs between polls (about
// every 100 ms) so a window that waits stays responsive.
void PegarSaidaDOS(const std::vector<std::string>& argv, std::string& saida,
                   const std::function<void()>& processaMensagens = {});

}  // namespace zel
