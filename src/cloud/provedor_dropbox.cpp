// Dropbox: the API v2 for the account, its space, listings and removals; uploads through the cloud transfer
// program.
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "cloud/programa_nuvem.h"
#include "cloud/provedores.h"
#include "platform/system.h"
#include "shared/contas_nuvem.h"
#include "shared/json.h"
#include "shared/text.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// Accepts digits only, so a sign, a space or a decimal point is refused. The limit of 18 digits
// keeps std::stoll from overflowing, since every 18-digit number fits in 64 bits; a 19-digit one
// is refused even if it would fit. On false, valor is left as it was.
bool Inteiro64(const std::string& texto, int64_t& valor) {
    if (texto.empty() || texto.size() > 18) return false;
    for (char c : texto)
        if (c < '0' || c > '9') return false;
    valor = std::stoll(texto);
    return true;
}

// The last segment of a path ("/a/b" -> "b").
std::string UltimoSegmento(const std::string& caminho) {
    // A path without "/" is returned whole, and one that ends in "/" gives an empty name.
    const std::size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// Works for one account with two tokens: acesso_ authorizes the API requests made here, and
// refresh_ is handed to the cloud program for uploads. VerificaConta sets both together, and the
// operations go through Conta() first, so neither token is used before a check has passed.
class ProvedorDropbox : public ProvedorNuvem {
public:
    ProvedorDropbox(const ContaNuvem& conta, const AmbienteNuvem& ambiente) : conta_(conta), ambiente_(ambiente) {}

    Nuvem Tipo() const override { return Nuvem::Dropbox; }

    ListagemPastas ListaPastas(const std::string& pai) override {
        ListagemPastas listagem;
        const ResultadoNuvem conta = Conta();
        if (!conta.ok) {
            listagem.erro = conta.erro;
            return listagem;
        }
        return DropboxListaPastas(ambiente_.ajustes, acesso_, pai);
    }

    // The stored token may be taken directly; else it is exchanged through the vendor service.
    ResultadoNuvem VerificaConta() override {
        ResultadoNuvem r;
        // refresh starts as the stored token, so that an account accepted without an exchange
        // still has a token to give the cloud program.
        std::string token = conta_.token, refresh = conta_.token, erro, email;
        DropboxGetCurrentAccount(ambiente_.ajustes, token, erro, email);
        // An empty email is the sign that the stored token was not accepted directly; only then is
        // the exchange tried.
        if (email.empty()) {
            std::string acesso;
            DropboxGetAccessToken(AcessoApiDe(ambiente_.ajustes), ambiente_.espera, conta_.nome, conta_.token,
                                  refresh, acesso, [this](const std::string& novo) {
                                      // Calling an empty std::function throws, and the account may
                                      // come without this callback.
                                      if (conta_.aoRenovarToken) conta_.aoRenovarToken(novo);
                                  });
            token = acesso;
            // When the exchange yields no token there is no second check, and erro still holds the
            // reason of the first one.
            if (!token.empty()) DropboxGetCurrentAccount(ambiente_.ajustes, token, erro, email);
        }
        if (email.empty()) {
            // With acesso_ empty, the next operation runs the whole check again instead of using a
            // token that failed.
            acesso_.clear();
            r.falha = FalhaNuvem::Conta;
            r.erro = TrocaQuebrasPorEspaco(erro);
            return r;
        }
        acesso_ = token;
        refresh_ = refresh;
        r.ok = true;
        r.info = email;
        return r;
    }

    // Checks the account, the free space and the file's size in that order before the program
    // starts, so a file that cannot fit fails without an upload being tried.
    ResultadoNuvem Envia(const std::string& arquivo, const std::string& pasta) override {
        ResultadoNuvem r = Conta();
        if (!r.ok) return r;
        // Conta() left ok true; it is reset so that each early return below reports a failure.
        r.ok = false;
        const int64_t livre = DropboxObtemEspacoDisponivel(ambiente_.ajustes, ambiente_.espera, acesso_);
        // -1 is what DropboxObtemEspacoDisponivel returns once its tries are used up.
        if (livre == -1) {
            r.falha = FalhaNuvem::SemConexao;
            r.erro = "Falha de conexão com o serviço do Dropbox.";
            return r;
        }
        std::error_code falhaTamanho;
        // The error_code overload makes a missing or unreadable file a normal failed result
        // instead of an exception.
        const auto tamanho = fs::file_size(arquivo, falhaTamanho);
        if (falhaTamanho) {
            r.falha = FalhaNuvem::Operacao;
            r.erro = "Não foi possível ler o arquivo " + Aspas(arquivo) + ".";
            return r;
        }
        // The comparison is signed because livre can be negative when the account uses more than
        // its allocation; as an unsigned number it would look like huge free space. A file of
        // exactly the free size passes: with 1000 bytes free, 1000 is sent and 1001 is refused.
        if (static_cast<int64_t>(tamanho) > livre) {
            r.falha = FalhaNuvem::SemEspaco;
            r.erro = "Sem espaço disponível.";
            return r;
        }
        // The order of the arguments is the program's interface. The folder goes without accents,
        // and DropboxEstadoArquivo also strips them from the path it looks up.
        const SaidaProgramaNuvem saida = ExecutaProgramaNuvem(
            ambiente_.pastaPrograma,
            {"dropbox", "U", fs::path(arquivo).filename().string(), arquivo, RemoveAcentos(pasta), conta_.nome,
             SerialHd(), PrimeiroMacNuvem()},
            refresh_, ambiente_.aoAguardar);
        // A reply without the member counts as a failure too, and MotivoFalhaNuvem then falls back
        // to the whole output.
        if (saida.sucesso != "true") {
            r.falha = FalhaNuvem::Operacao;
            r.erro = MotivoFalhaNuvem(saida);
            return r;
        }
        r.ok = true;
        // Conta() may have put the account's e-mail here, while after a send info is meant for the
        // copy's id, which Dropbox does not give.
        r.info.clear();
        return r;
    }

    RemocaoNuvem Remove(const CopiaNuvem& copia, std::string& erro) override {
        erro.clear();
        const ResultadoNuvem conta = Conta();
        if (!conta.ok) {
            erro = conta.erro;
            return RemocaoNuvem::Falhou;
        }
        // Nothing is put between the two parts, so the folder must bring its own final "/": "/a/"
        // and "b.zip" give "/a/b.zip".
        const std::string caminho = copia.pasta + copia.nome;
        // Not there, empty or a folder is a copy already gone (erro says why when the check did); a check that
        // got no usable answer is a failed removal.
        switch (DropboxEstadoArquivo(ambiente_.ajustes, caminho, acesso_, erro)) {
            case ArquivoDropbox::Existe: break;
            case ArquivoDropbox::Ausente: return RemocaoNuvem::Ausente;
            case ArquivoDropbox::Falhou: return RemocaoNuvem::Falhou;
        }
        if (DropboxDelete(ambiente_.ajustes, caminho, acesso_, erro)) return RemocaoNuvem::Removida;
        return RemocaoNuvem::Falhou;
    }

private:
    // The account checked once for this provider.
    ResultadoNuvem Conta() {
        // A token that passed once is reused without another request, and this result carries no
        // e-mail. After a failed check acesso_ is empty, so the check is repeated.
        if (!acesso_.empty()) {
            ResultadoNuvem r;
            r.ok = true;
            return r;
        }
        return VerificaConta();
    }

    ContaNuvem conta_;
    AmbienteNuvem ambiente_;
    std::string acesso_;   // the access token that passed the account check
    std::string refresh_;  // the token the cloud program takes
};

}  // namespace

std::unique_ptr<ProvedorNuvem> CriaProvedorDropbox(const ContaNuvem& conta, const AmbienteNuvem& ambiente) {
    return std::make_unique<ProvedorDropbox>(conta, ambiente);
}

// Asks for the first page by path and for the following ones by cursor, collecting folders until
// the service reports no more. ok becomes true only after the last page, so a listing broken off
// midway is never taken as complete.
ListagemPastas DropboxListaPastas(const AjustesInstalacao& ajustes, const std::string& token,
                                  const std::string& pasta) {
    ListagemPastas listagem;
    // The Dropbox API names the root with an empty path and does not accept "/".
    const std::string caminho = pasta == "/" ? std::string() : pasta;
    std::string endereco = ajustes.nuvem.dropboxApi + "/2/files/list_folder";
    std::string corpo = nlohmann::ordered_json{{"path", caminho},
                                               {"recursive", false},
                                               {"include_media_info", false},
                                               {"include_deleted", false},
                                               {"include_has_explicit_shared_members", false},
                                               {"include_mounted_folders", true}}
                            .dump();
    // Cursors already used; one that comes back would otherwise keep the loop running without end.
    std::set<std::string> cursores;
    while (true) {
        const RespostaBearer r = PostBearer(endereco, token, corpo, ajustes);
        if (!r.respondeu) return ListagemFalha(listagem, TrocaQuebrasPorEspaco(r.erro));
        if (r.status >= 400) {
            // The error body is searched as plain text, so the reason is recognized wherever it is
            // nested.
            listagem.naoEncontrada = r.corpo.find("not_found") != std::string::npos;
            const std::string pastaLog = caminho.empty() ? std::string("/") : caminho;
            return ListagemFalha(listagem, listagem.naoEncontrada
                                               ? "Diretório " + Aspas(pastaLog) + " não encontrado."
                                               : TrocaQuebrasPorEspaco(r.corpo.empty() ? r.linhaStatus : r.corpo));
        }
        // Parsing without exceptions gives a discarded value for invalid text, which fails the
        // is_object test below like any other unexpected answer.
        const nlohmann::json j = nlohmann::json::parse(r.corpo, nullptr, false);
        if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) {
            return ListagemFalha(listagem,
                                 "Resposta inesperada do Dropbox: " + TrocaQuebrasPorEspaco(r.corpo.substr(0, 300)));
        }
        for (const nlohmann::json& entrada : j["entries"]) {
            // Only the entry's kind decides: a folder named "backup.2020" is a folder.
            if (!entrada.is_object() || TextoJson(entrada, ".tag") != "folder") continue;
            const std::string referencia = TextoJson(entrada, "path_lower");
            if (referencia.empty() || referencia == "/") continue;
            // The name comes from the lower-case path: "/a/b" gives the name "b" and the reference
            // "/a/b".
            listagem.pastas.push_back({UltimoSegmento(referencia), referencia});
        }
        if (!(j.contains("has_more") && j["has_more"] == true)) break;
        const std::string cursor = TextoJson(j, "cursor");
        // insert reports false in second for a cursor seen before, so a missing and a repeated
        // cursor both end as a failed listing.
        if (cursor.empty() || !cursores.insert(cursor).second) {
            return ListagemFalha(listagem, "O Dropbox não informou a continuação da listagem.");
        }
        // The cursor carries the options of the first request, so the continuation sends nothing
        // else.
        endereco = ajustes.nuvem.dropboxApi + "/2/files/list_folder/continue";
        corpo = nlohmann::json{{"cursor", cursor}}.dump();
    }
    listagem.ok = true;
    return listagem;
}

// Returns allocated minus used: 2000 and 500 give 1500. Any answer other than a 200 with two
// readable numbers is tried again, up to ten times. The first two tries follow each other at once
// and the other eight wait 10 s each, so a dead service holds the caller for at least 80 s of
// pauses.
int64_t DropboxObtemEspacoDisponivel(const AjustesInstalacao& ajustes, Espera& espera, const std::string& token) {
    for (int tentativa = 1; tentativa <= 10; ++tentativa) {
        if (tentativa >= 3) espera.Dorme(std::chrono::milliseconds(10000));
        const RespostaBearer r = PostBearer(ajustes.nuvem.dropboxApi + "/2/users/get_space_usage", token, "", ajustes);
        if (!r.respondeu || r.status != 200) continue;
        std::string alocacao, alocado, usado;
        GetJSONValue(r.corpo, "allocation", alocacao);
        // The allocation is a nested object, so its text is read first and the number is then
        // taken from that text.
        GetJSONValue(alocacao, "allocated", alocado);
        GetJSONValue(r.corpo, "used", usado);
        int64_t a = 0, u = 0;
        if (Inteiro64(alocado, a) && Inteiro64(usado, u)) return a - u;
    }
    return -1;
}

ArquivoDropbox DropboxEstadoArquivo(const AjustesInstalacao& ajustes, const std::string& caminho,
                                    const std::string& token, std::string& erro) {
    erro.clear();
    const std::string corpo = nlohmann::json{{"path", RemoveAcentos(caminho)},
                                             {"include_media_info", false},
                                             {"include_deleted", false},
                                             {"include_has_explicit_shared_members", false}}
                                  .dump();
    const RespostaBearer r = PostBearer(ajustes.nuvem.dropboxApi + "/2/files/get_metadata", token, corpo, ajustes);
    if (!r.respondeu) {
        erro = TrocaQuebrasPorEspaco(r.erro);
        return ArquivoDropbox::Falhou;
    }
    // Dropbox uses 409 for errors of the endpoint itself, such as a path that does not exist.
    // Other error codes, such as 401 or 500, say nothing about the file and must not make a copy
    // pass for gone.
    if (r.status == 409) {
        erro = "O arquivo não foi encontrado no DropBox " + Aspas(r.linhaStatus);
        return ArquivoDropbox::Ausente;
    }
    if (r.status >= 400) {
        erro = r.linhaStatus;
        return ArquivoDropbox::Falhou;
    }
    std::string tamanho;
    GetJSONValue(r.corpo, "size", tamanho);
    int64_t n = 0;
    if (!Inteiro64(tamanho, n)) {
        // A folder has no size: no archive of ours is there.
        erro = "Resposta sem o tamanho do arquivo.";
        return ArquivoDropbox::Ausente;
    }
    // A file of zero bytes counts as absent with erro left empty, so Remove sends no delete for
    // it.
    return n > 0 ? ArquivoDropbox::Existe : ArquivoDropbox::Ausente;
}

}  // namespace zel
