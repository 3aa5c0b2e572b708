#pragma once
// Creates the two database files when missing and brings their tables to the current layout.
#include <string>

namespace zel {

class Espera;

// Works on the files of `pasta` (with or without a trailing "/") with the installation's database password.
// True when everything went well (Msg empty); false with Msg naming the first failure.
bool AtualizaBancoDados(const std::string& pasta, const std::string& senha, Espera& espera, std::string& Msg);

}  // namespace zel
