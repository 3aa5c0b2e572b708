/*
 * Checks two JSON text helpers through tables of input and expected result: one writes a member's
 * text into the caller's string, the other splits an array into one JSON text per element. They
 * fit together, since an object taken from the list can be read again for its members. Failure
 * shows only in the result, as an emptied string or an empty list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/json.h"

namespace zel {
namespace {

struct CasoJson {
    std::string json;
    std::string chave;
    std::string valor;
};

TEST(GetJSONValue, TextoDoMembro) {
    const std::vector<CasoJson> casos = {
        {R"({"success":true})", "success", "true"},
        {R"({"success":false,"error":"falhou"})", "error", "falhou"},
        {R"({"m":"x\"y"})", "m", R"(x\"y)"},
        {R"({"m":"a\\b\/c"})", "m", R"(a\b/c)"},
        {R"({"m":"\u00e7\u00e3o"})", "m", "ção"},
        {R"({"o":{"b":1,"a":[1,"z"]}})", "o", R"({"b":1,"a":[1,"z"]})"},
        {R"({"n":12})", "n", "12"},
        {R"({"n":-1.5})", "n", "-1.5"},
        {R"({"n":null})", "n", "null"},
        {R"({"s":""})", "s", ""},
        {R"({"k":"1","k":"2"})", "k", "2"},
        {"  {\"info\" : \"ok\" }\n", "info", "ok"},
    };
    for (const auto& caso : casos) {
        std::string valor = "antes";
        GetJSONValue(caso.json, caso.chave, valor);
        EXPECT_EQ(valor, caso.valor) << caso.json;
    }
}

TEST(GetJSONValue, ChaveAusenteMantemValor) {
    // Keys are case-sensitive, so Success does not answer for success and the caller's value
    // survives as a default.
    for (const std::string json : {R"({"a":1})", R"({"Success":true})", "{}"}) {
        std::string valor = "antes";
        GetJSONValue(json, "success", valor);
        EXPECT_EQ(valor, "antes") << json;
    }
}

TEST(GetJSONValue, TextoQueNaoEObjetoEsvazia) {
    // Unlike a missing key, a text that is no complete object clears the value, even valid JSON
    // such as true.
    for (const std::string json : {"[1,2]", "nada", "", "\"texto\"", "{\"a\":", "true"}) {
        std::string valor = "antes";
        GetJSONValue(json, "a", valor);
        EXPECT_EQ(valor, "") << json;
    }
}

TEST(JSONArrayToStringList, UmItemPorElemento) {
    EXPECT_TRUE(JSONArrayToStringList("[]").empty());
    EXPECT_EQ(JSONArrayToStringList(R"([1,"a"])"), (std::vector<std::string>{"1", "\"a\""}));
    EXPECT_EQ(JSONArrayToStringList(R"([true,null,[2,3]])"), (std::vector<std::string>{"true", "null", "[2,3]"}));
}

TEST(JSONArrayToStringList, EscapaForaDe32a127) {
    // The slash gains a backslash and U+1F600 becomes a surrogate pair, but byte 7f stays raw.
    const auto lista = JSONArrayToStringList(R"(["a/b\\c\"d\n\t\u0001\u007f\u00e9\u20ac\ud83d\ude00"])");
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0], R"("a\/b\\c\"d\n\t\u0001)"
                        "\x7f"
                        R"(\u00E9\u20AC\uD83D\uDE00")");
}

TEST(JSONArrayToStringList, ObjetosMantemOrdemELeemDeVolta) {
    const auto lista = JSONArrayToStringList(R"([{"nome":"Relatório","id":7},{"nome":"b/c","id":8}])");
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0], R"({"nome":"Relat\u00F3rio","id":7})");
    std::string nome;
    std::string id;
    GetJSONValue(lista[0], "nome", nome);
    GetJSONValue(lista[1], "id", id);
    EXPECT_EQ(nome, "Relatório");
    EXPECT_EQ(id, "8");
}

TEST(JSONArrayToStringList, FalhaDaListaVazia) {
    for (const std::string json : {R"({"a":1})", "[1,", "", "nada", "1"}) {
        EXPECT_TRUE(JSONArrayToStringList(json).empty()) << json;
    }
}

}  // namespace
}  // namespace zel
