/*
 * Turns JSON text into plain strings: one member's value from an object, or one string for each
 * item of an array. Both entry points parse with exceptions off, so malformed text arrives as a
 * discarded value that is neither object nor array. Array items go through EscreveItem, which
 * recurses into objects and arrays and hands keys and strings to TextoJson; the remaining scalars
 * go to Compacto, which also writes the non-string members.
 */
#include "shared/json.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zel {

namespace {

using Json = nlohmann::ordered_json;

// Indent -1 keeps the text on one line, and invalid UTF-8 becomes U+FFFD where the default handler
// would throw.
std::string Compacto(const Json& valor) {
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Code points of a UTF-8 text (the parser has already checked it).
std::vector<char32_t> CodigosUtf8(const std::string& texto) {
    std::vector<char32_t> codigos;
    for (std::size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // The lead byte's high bits give the number of continuation bytes, each adding six bits:
        // C3 A9 is one extra, (0x03 << 6) | 0x29 = 0xE9.
        int extras = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        char32_t codigo = extras == 0 ? c : extras == 1 ? (c & 0x1F) : extras == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extras && i + k < texto.size(); ++k) {
            codigo = (codigo << 6) | (static_cast<unsigned char>(texto[i + k]) & 0x3F);
        }
        codigos.push_back(codigo);
        i += static_cast<std::size_t>(extras) + 1;
    }
    return codigos;
}

void EscreveUnidade(std::string& saida, unsigned unidade) {
    char buffer[8];
    // The mask keeps it to four hex digits, so the six characters and the terminator fit in the
    // buffer.
    std::snprintf(buffer, sizeof buffer, "\\u%04X", unidade & 0xFFFF);
    saida += buffer;
}

// A string as the list items carry it: only 32..127 as itself, everything else escaped.
std::string TextoJson(const std::string& texto) {
    std::string saida = "\"";
    for (char32_t c : CodigosUtf8(texto)) {
        switch (c) {
            case '"': saida += "\\\""; break;
            case '\\': saida += "\\\\"; break;
            case '/': saida += "\\/"; break;
            case '\b': saida += "\\b"; break;
            case '\t': saida += "\\t"; break;
            case '\n': saida += "\\n"; break;
            case '\f': saida += "\\f"; break;
            case '\r': saida += "\\r"; break;
            default:
                if (c >= 32 && c <= 127) {
                    saida += static_cast<char>(c);
                } else if (c > 0xFFFF) {
                    const char32_t v = c - 0x10000;
                    EscreveUnidade(saida, 0xD800 + (v >> 10));
                    EscreveUnidade(saida, 0xDC00 + (v & 0x3FF));
                } else {
                    EscreveUnidade(saida, c);
                }
        }
    }
    return saida + "\"";
}

std::string EscreveItem(const Json& valor) {
    if (valor.is_string()) return TextoJson(valor.get_ref<const std::string&>());
    if (valor.is_object()) {
        std::string saida = "{";
        bool primeiro = true;
        for (const auto& [chave, membro] : valor.items()) {
            if (!primeiro) saida += ",";
            primeiro = false;
            saida += TextoJson(chave) + ":" + EscreveItem(membro);
        }
        return saida + "}";
    }
    if (valor.is_array()) {
        std::string saida = "[";
        for (std::size_t i = 0; i < valor.size(); ++i) {
            if (i) saida += ",";
            saida += EscreveItem(valor[i]);
        }
        return saida + "]";
    }
    // Numbers, booleans and null need no escaping.
    return Compacto(valor);
}

}  // namespace

void GetJSONValue(const std::string& json, const std::string& chave, std::string& valor) {
    try {
        const Json objeto = Json::parse(json, nullptr, false);
        if (!objeto.is_object()) {
            valor.clear();
            return;
        }
        // A repeated key keeps its last value (the parser overwrites).
        const auto membro = objeto.find(chave);
        // The caller's earlier value survives here, so it can serve as a default.
        if (membro == objeto.end()) return;
        if (membro->is_string()) {
            // The writer's text of a string: only the double quotes inside are escaped.
            std::string texto;
            for (char c : membro->get_ref<const std::string&>()) {
                // The parser has already decoded the escapes: a backslash or line break goes out
                // as the raw character.
                if (c == '"') texto += '\\';
                texto += c;
            }
            valor = texto;
            return;
        }
        // Null becomes the text "null", which VazioOuNulo tests for.
        std::string texto = Compacto(*membro);
        if (texto.size() >= 2 && texto.front() == '"' && texto.back() == '"') texto = texto.substr(1, texto.size() - 2);
        valor = texto;
    } catch (...) {
        valor.clear();
    }
}

std::vector<std::string> JSONArrayToStringList(const std::string& json) {
    std::vector<std::string> lista;
    try {
        const Json matriz = Json::parse(json, nullptr, false);
        if (!matriz.is_array()) return lista;
        // Each item stays JSON text: a string keeps its outer quotes, and an object can be passed
        // to GetJSONValue.
        for (const auto& elemento : matriz) lista.push_back(EscreveItem(elemento));
    } catch (...) {
        lista.clear();
    }
    return lista;
}

}  // namespace zel
