#pragma once
// Web pages open in the user's default browser through one seam, which tests replace to record the addresses.
#include <functional>
#include <string>

namespace zel {

using AbreEndereco = std::function<void(const std::string& url)>;

// Opens url in the default browser (or hands it to the replacement).
void AbreNoNavegador(const std::string& url);
// Replaces the browser (an empty function goes back to the desktop's).
void DefineNavegador(AbreEndereco abre);

}  // namespace zel
