#pragma once
#include <string>
#include <vector>

namespace zel {

// Sets value to the member's text (strings without their outer quotes); leaves it when the key is absent;
// empties it when the text is not a JSON object.
void GetJSONValue(const std::string& json, const std::string& chave, std::string& valor);
std::vector<std::string> JSONArrayToStringList(const std::string& json);
// A member's text that says nothing: empty, or JSON's null as GetJSONValue gives it ("null").
inline bool VazioOuNulo(const std::string& valor) { return valor.empty() || valor == "null"; }

}  // namespace zel
