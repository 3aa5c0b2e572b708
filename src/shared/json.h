#pragma once
#include <string>
#include <vector>

namespace zel {

// Sets value to the member's text (strings without their outer quotes); leaves it when the key is absent;
// empties it when the text is not a JSON object.
void GetJSONValue(const std::string& json, const std::string& chave, std::string& valor);
std::vector<std::string> JSONArrayToStringList(const std::string& json);

}  // namespace zel
