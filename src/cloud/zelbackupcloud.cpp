// zelbackupcloud: the cloud transfer program. Prints one JSON object ({"success", "error", "info"}) on standard
// output. The account's token comes in the environment variable ZELBACKUPCLOUD_TOKEN, never on the command line:
//   zelbackupcloud gdrive L <folder id>
//   zelbackupcloud gdrive U <file name> <local path> <folder id>
//   zelbackupcloud gdrive D <file id> "" ""
//   zelbackupcloud dropbox U <file name> <local path> <remote folder> <account e-mail> <computer id> <MAC>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "cloud/transferencia.h"
#include "platform/system.h"

using namespace zel;
using namespace zel::nuvem;

namespace {

nlohmann::json Saida(const ResultadoNuvem& resultado) {
    return {{"success", resultado.ok ? "true" : "false"}, {"error", resultado.erro}, {"info", resultado.info}};
}

constexpr const char* kUso =
    "Uso: zelbackupcloud gdrive L <pasta> | gdrive U <nome> <caminho> <pasta> | gdrive D <id> \"\" \"\" | "
    "dropbox U <nome> <caminho> <pasta> <conta> <computador> <mac>; o token vem na variável ZELBACKUPCLOUD_TOKEN.";

// The listing as the program prints it: done, with {"files": [{"name", "id"}, ...]} as info.
nlohmann::json SaidaListagem(const ListagemPastas& listagem) {
    if (!listagem.ok) return Saida(Falha(listagem.erro));
    nlohmann::json arquivos = nlohmann::json::array();
    for (const PastaNuvem& pasta : listagem.pastas)
        arquivos.push_back({{"name", pasta.nome}, {"id", pasta.referencia}});
    nlohmann::json saida = Saida(Sucesso());
    saida["info"] = {{"files", arquivos}};
    return saida;
}

nlohmann::json Executa(const std::vector<std::string>& a, const ContextoNuvem& ctx) {
    const std::string provedor = a.size() > 1 ? a[1] : "", operacao = a.size() > 2 ? a[2] : "";
    const size_t valores = a.size() > 3 ? a.size() - 3 : 0;
    if (provedor == "gdrive" && operacao == "L" && valores == 1) return SaidaListagem(GDriveListaPastas(ctx, a[3]));
    if (provedor == "gdrive" && operacao == "U" && valores == 3) return Saida(GDriveEnvia(ctx, a[3], a[4], a[5]));
    if (provedor == "gdrive" && operacao == "D" && valores >= 1 && valores <= 3) return Saida(GDriveRemove(ctx, a[3]));
    if (provedor == "dropbox" && operacao == "U" && valores == 6)
        return Saida(DropboxEnvia(ctx, a[3], a[4], a[5], a[6], a[7], a[8]));
    return Saida(Falha(kUso));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> argumentos(argv, argv + argc);
    const char* variavel = std::getenv(kVariavelToken);
    const std::string token = variavel ? variavel : "";
    unsetenv(kVariavelToken);

    nlohmann::json saida;
    try {
        // Without a settings file, the public services with the system's roots.
        Configuracao configuracao;
        try {
            configuracao = Configuracao::Carrega(PastaPrograma());
        } catch (const ErroConfiguracao&) {
        }
        EsperaReal espera(configuracao.EscalaEsperas());
        const ClienteHttp http(configuracao.CaCertificados(), espera, configuracao.Limites());
        if (token.empty())
            saida = Saida(Falha(std::string("Token não informado na variável ") + kVariavelToken + "."));
        else
            saida = Executa(argumentos, ContextoNuvem{configuracao, http, espera, token});
    } catch (const std::exception& e) {
        saida = Saida(Falha(e.what()));
    }
    std::cout << saida.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    return saida["success"] == "true" ? 0 : 1;
}
