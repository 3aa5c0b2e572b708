#pragma once
// Console programs started hidden, their output returned whole.
#include <functional>
#include <string>
#include <vector>

namespace zel {

void ExecutaComandoRetornoStr(const std::string& programa, const std::vector<std::string>& parametros,
                              std::string& saida);
void ExecutaGDrive(const std::string& programa, const std::vector<std::string>& parametros, std::string& saida);
// Standard output only; processaMensagens runs between polls so a window stays responsive.
void PegarSaidaDOS(const std::vector<std::string>& argv, std::string& saida,
                   const std::function<void()>& processaMensagens = {});

}  // namespace zel
