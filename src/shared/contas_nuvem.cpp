/*
 * Keeps the local cloud account tables in step with the site's account list and talks to Dropbox
 * directly. SincronizaContas reads the stored login, asks the site for the accounts, tests Dropbox
 * tokens, and only then updates, inserts or retires rows. TabelaDe supplies the table and column
 * names, so the same statements serve several clouds. Token exchanges pass through the site in
 * Troca_, while account checks and deletions go to the Dropbox address through PostBearer. Most
 * failures come back as a text or an empty output instead of an exception.
 */
#include "shared/contas_nuvem.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "shared/cliente_https.h"
#include "shared/database.h"
#include "shared/json.h"
#include "shared/text.h"

namespace zel {

namespace {

// The exchange's reply: error, access_token, refresh_token.
struct Troca {
    bool ok = false;
    std::string acesso;
    std::string refresh;
};
// Sends the stored token with this computer's identification to the site. The result of the post
// is not looked at: once error is empty or null, ok depends on access_token alone.
Troca Troca_(const AcessoApi& api, Espera& espera, const std::string& caminho, const std::string& conta,
             const std::string& token) {
    std::string resposta;
    HttpPost(api, caminho, {"conta=" + conta, "computador=" + SerialHd(), "mac=" + PrimeiroMacAddress(), "token=" + token},
             resposta, espera);
    Troca troca;
    std::string erro;
    GetJSONValue(resposta, "error", erro);
    if (!VazioOuNulo(erro)) return troca;
    GetJSONValue(resposta, "access_token", troca.acesso);
    GetJSONValue(resposta, "refresh_token", troca.refresh);
    // A JSON null is read as the text "null"; left in place, it would pass for a real token.
    if (troca.acesso == "null") troca.acesso.clear();
    if (troca.refresh == "null") troca.refresh.clear();
    troca.ok = !troca.acesso.empty();
    return troca;
}

std::string SemQuebras(std::string texto) {
    std::string saida;
    for (char c : texto)
        if (c != '\r' && c != '\n') saida += c;
    return saida;
}

}  // namespace

// Makes one attempt without retry, under the installation's certificates and limits. When no reply
// comes, respondeu is false and erro holds the transport failure.
RespostaBearer PostBearer(const std::string& url, const std::string& token, const std::string& corpoJson,
                          const AjustesInstalacao& ajustes) {
    OpcoesHttp opcoes;
    opcoes.caCertificados = ajustes.caCertificados;
    opcoes.limites = ajustes.limites;
    PedidoHttp pedido{"POST", url, {"Authorization: Bearer " + token}, corpoJson};
    // With an empty body no type is named here, and ExecutaHttp also suppresses the form type curl
    // would add.
    if (!corpoJson.empty()) pedido.cabecalhos.push_back("Content-Type: application/json");
    RespostaHttp r = ExecutaHttp(pedido, opcoes);
    return {r.Respondeu(), r.status, std::move(r.linhaStatus), std::move(r.corpo), std::move(r.erro)};
}

// An empty acesso is the sign of failure; refresh then keeps its earlier value unless the exchange
// had already succeeded.
void DropboxGetAccessToken(const AcessoApi& api, Espera& espera, const std::string& conta, const std::string& token,
                           std::string& refresh, std::string& acesso, const GravaToken& grava) {
    acesso.clear();
    try {
        const Troca troca = Troca_(api, espera, "dropbox/dropboxgetaccesstoken", conta, token);
        if (!troca.ok) return;
        acesso = troca.acesso;
        // A new refresh token is stored only when it differs from the one sent; otherwise refresh
        // returns the sent one, so it is filled after each successful exchange.
        if (!troca.refresh.empty() && troca.refresh != token) {
            refresh = troca.refresh;
            // Both outputs are set before the handler runs, so an exception from it, swallowed
            // below, does not take the tokens from the caller.
            if (grava) grava(troca.refresh);
        } else {
            refresh = token;
        }
    } catch (const std::exception&) {
    }
}

void OneDriveGetAccessToken(const AcessoApi& api, Espera& espera, const std::string& conta, const std::string& token,
                            std::string& acesso, const GravaToken& grava) {
    acesso.clear();
    try {
        const Troca troca = Troca_(api, espera, "onedrive/onedrivegetaccesstoken", conta, token);
        if (!troca.ok) return;
        acesso = troca.acesso;
        // Unlike the Dropbox exchange, this saves a returned refresh token even when it equals the
        // one sent, and hands it out only through grava.
        if (!troca.refresh.empty() && grava) grava(troca.refresh);
    } catch (const std::exception&) {
    }
}

// Success shows in email alone: erro is not cleared, so callers have to test email and not erro.
void DropboxGetCurrentAccount(const AjustesInstalacao& ajustes, const std::string& token, std::string& erro,
                              std::string& email) {
    email.clear();
    const RespostaBearer r =
        PostBearer(ajustes.nuvem.dropboxApi + "/2/users/get_current_account", token, "", ajustes);
    if (!r.respondeu) {
        erro = TrocaQuebrasPorEspaco(r.erro);
        return;
    }
    std::string erroApi, descricao;
    GetJSONValue(r.corpo, "error", erroApi);
    // The error member is judged before the HTTP status, so its text and description win over the
    // bare status line.
    if (!VazioOuNulo(erroApi)) {
        GetJSONValue(r.corpo, "error_description", descricao);
        erro = erroApi + " " + descricao;
        return;
    }
    if (r.status >= 400) {
        erro = r.linhaStatus;
        return;
    }
    std::string encontrado;
    GetJSONValue(r.corpo, "email", encontrado);
    // A reply without an address counts as a failure, with the whole body as its text.
    if (VazioOuNulo(encontrado)) {
        erro = r.corpo;
        return;
    }
    email = encontrado;
}

namespace {

// Whether a Dropbox token belongs to an account: checked directly, else exchanged and the access token checked (a
// refresh token the exchange hands back is not kept: the account's row takes the site's token).
bool TokenDropboxValido(const AjustesInstalacao& ajustes, Espera& espera, const std::string& conta,
                        const std::string& token) {
    std::string erro, email;
    DropboxGetCurrentAccount(ajustes, token, erro, email);
    if (!email.empty()) return true;
    std::string refresh = token, acesso;
    DropboxGetAccessToken(AcessoApiDe(ajustes), espera, conta, token, refresh, acesso, {});
    // Without an access token there is nothing left to test; the second check below runs only
    // after a successful exchange.
    if (acesso.empty()) return false;
    DropboxGetCurrentAccount(ajustes, acesso, erro, email);
    return !email.empty();
}

}  // namespace

namespace {

// Where a site-linked cloud keeps its accounts, and the destination column that names them.
struct TabelaContas {
    // Path of the site call that lists the accounts; empty for S3, which SincronizaContas refuses.
    const char* check;
    const char* tabela;
    const char* chave;
    const char* conta;
    const char* token;
    // Column of tb_tarefas_destinos_nuvem that refers to chave; it tells whether a destination
    // still uses an account.
    const char* colunaDestino;
};

const TabelaContas& TabelaDe(Nuvem nuvem) {
    // The entries are static because the function returns a reference that outlives the call.
    static const TabelaContas dropbox{"dropbox/check", "tb_dropbox_contas", "id_dropbox_conta", "dropbox_conta",
                                      "dropbox_token", "id_dropbox_conta"};
    static const TabelaContas google{"gdrive/check", "tb_google_contas", "id_google_conta", "conta", "token",
                                     "id_google_conta"};
    static const TabelaContas onedrive{"onedrive/check", "tb_onedrive_contas", "id_onedrive_conta", "conta", "token",
                                       "id_onedrive_conta"};
    // For S3 the conta and token fields name the bucket and region columns, so code that uses
    // token as a credential must not run on this entry.
    static const TabelaContas amazon{"", "tb_amazons3_contas", "id_amazons3_conta", "bucket", "region",
                                     "id_amazons3_conta"};
    switch (nuvem) {
        case Nuvem::AmazonS3: return amazon;
        case Nuvem::Dropbox: return dropbox;
        case Nuvem::GoogleDrive: return google;
        case Nuvem::OneDrive: return onedrive;
        default: throw std::invalid_argument("nuvem sem contas");
    }
}

// The account list of a check reply; nullopt when the reply has no list.
std::optional<std::vector<std::string>> ListaDeContas(const std::string& resposta) {
    // The list sits one level down, as in {"info": {"contas": [...]}}.
    std::string info, contasJson;
    GetJSONValue(resposta, "info", info);
    GetJSONValue(info, "contas", contasJson);
    // With exceptions off, unreadable text yields a discarded value, which is no array. Missing
    // and malformed lists thus give nullopt, while [] gives an empty list. The difference matters:
    // SincronizaContas retires local rows for an empty list but leaves them alone without one.
    const nlohmann::json lista = nlohmann::json::parse(contasJson, nullptr, false);
    if (!lista.is_array()) return std::nullopt;
    return JSONArrayToStringList(contasJson);
}

}  // namespace

// Table and column names come from the fixed entries of TabelaDe and only the id is bound as a
// parameter. The select order fixes the indexes below: key, name, then token or region.
std::vector<ContaLocal> ContasDoComputador(Conexao& banco, Nuvem nuvem, const std::string& idComputador) {
    const TabelaContas& t = TabelaDe(nuvem);
    std::vector<ContaLocal> contas;
    for (const auto& l : banco
                             .Consulta(std::string("select ") + t.chave + ", " + t.conta + ", " + t.token + " from " +
                                           t.tabela + " where id_computador = ? order by " + t.chave,
                                       {idComputador})
                             .linhas) {
        ContaLocal c;
        c.id = static_cast<int>(l[0].AsInteger());
        c.nome = l[1].AsString();
        // The third column is the region for S3. For the other clouds only its presence matters:
        // an empty token marks an unlinked account, the state that retiraAsDemais leaves behind.
        if (nuvem == Nuvem::AmazonS3)
            c.regiao = l[2].AsString();
        else
            c.vinculada = !l[2].AsString().empty();
        contas.push_back(std::move(c));
    }
    return contas;
}

std::string SincronizaContas(Nuvem nuvem, const AjustesInstalacao& ajustes, Espera& espera,
                             const std::string& arquivoBanco, const std::string& senhaBanco,
                             const std::string& idComputador) {
    Conexao banco;
    try {
        // A database that cannot be opened ends in a text for the window, not in an exception.
        banco.Abre(arquivoBanco, senhaBanco);
    } catch (const std::exception&) {
        return TextoSemConexao(nuvem);
    }
    return SincronizaContas(nuvem, ajustes, espera, banco, idComputador);
}

// The parameters are bound in the order token, computer, account. Clouds without such a statement
// give a null pointer, which the caller has to test before use.
const char* SqlTokenRenovado(Nuvem nuvem) {
    switch (nuvem) {
        case Nuvem::Dropbox:
            return "update tb_dropbox_contas set dropbox_token = ? where id_computador = ? and dropbox_conta = ?";
        case Nuvem::OneDrive: return "update tb_onedrive_contas set token = ? where id_computador = ? and conta = ?";
        default: return nullptr;
    }
}

std::string TextoSemConexao(Nuvem nuvem) { return nuvem == Nuvem::Dropbox ? "Não conectado." : ""; }

std::string SincronizaContas(Nuvem nuvem, const AjustesInstalacao& ajustes, Espera& espera, Conexao& banco,
                             const std::string& idComputador, const std::function<bool()>& antesDeMudar) {
    // Thrown outside the try block, so this misuse reaches the caller instead of becoming a result
    // text.
    if (nuvem == Nuvem::AmazonS3) throw std::invalid_argument("contas S3 não vêm do site");
    const TabelaContas& t = TabelaDe(nuvem);
    const bool dropbox = nuvem == Nuvem::Dropbox;
    const std::string tabela = t.tabela;
    try {
        const ResultadoConsulta opcoes = banco.Consulta(
            "select app_versao_email, app_versao_senha from tb_opcoes where id_computador = ?", {idComputador});
        // Without an options row there is no login to send, so the site is not asked.
        if (opcoes.linhas.empty()) return dropbox ? "Não autenticado." : "";

        std::string resposta;
        // The site out of reach: its failure text, which has no error member, is the result.
        if (!HttpPost(AcessoApiDe(ajustes), t.check,
                      {"computador=" + idComputador, "email=" + opcoes.linhas[0][0].AsString(),
                       "chave=" + opcoes.linhas[0][1].AsString(), "mac=" + PrimeiroMacAddress()},
                      resposta, espera))
            return resposta;
        std::string erro;
        GetJSONValue(resposta, "error", erro);
        // Only a JSON null, read as the text "null", lets the synchronisation go on. Any other
        // value, an empty one included, becomes the result and leaves the rows unchanged.
        if (erro != "null") return erro;
        const std::optional<std::vector<std::string>> contas = ListaDeContas(resposta);
        // Returns before the first change, so a reply without a readable list cannot empty the
        // table.
        if (!contas) return kRespostaSemListaDeContas;

        // Rows the site no longer lists: deleted, or unlinked while a destination uses them.
        const auto retiraAsDemais = [&](const std::vector<std::string>& mantidas) {
            const ResultadoConsulta linhas =
                banco.Consulta(std::string("select ") + t.chave + ", " + t.conta + " from " + tabela +
                                   " where id_computador = ?",
                               {idComputador});
            for (const auto& linha : linhas.linhas) {
                // Names are compared exactly, so a difference in case makes an account count as no
                // longer listed.
                if (std::find(mantidas.begin(), mantidas.end(), linha[1].AsString()) != mantidas.end()) continue;
                const bool usada = !banco
                                        .Escalar(std::string("select 1 from tb_tarefas_destinos_nuvem where ") +
                                                     t.colunaDestino + " = ? limit 1",
                                                 {linha[0]})
                                        .Nulo();
                // Deleting a row in use would leave destinations pointing at an id that no longer
                // exists. Clearing the token keeps the id, and ContasDoComputador then shows the
                // account as unlinked.
                if (usada)
                    banco.Executa("update " + tabela + " set " + t.token + " = '' where " + t.chave + " = ?",
                                  {linha[0]});
                else
                    banco.Executa("delete from " + tabela + " where " + t.chave + " = ?", {linha[0]});
            }
        };
        // Asked after the last call to the services, right before the first row changes.
        const auto podeMudar = [&antesDeMudar] { return !antesDeMudar || antesDeMudar(); };
        // An empty list is a valid answer: nothing is kept, so each local row of this computer is
        // deleted or unlinked.
        if (contas->empty()) {
            if (!podeMudar()) return "";
            retiraAsDemais({});
            return "Nenhuma conta encontrada...";
        }

        // The Dropbox tokens are checked first, so the rows change in one stretch after the last call.
        std::vector<std::pair<std::string, std::string>> validas;
        for (const std::string& item : *contas) {
            std::string conta, token;
            GetJSONValue(item, "conta", conta);
            GetJSONValue(item, "token", token);
            // An entry without name or token is skipped and not counted as accepted, so a local
            // row of that name is retired with the unlisted ones.
            if (conta.empty() || token.empty()) continue;
            // An account refused here is treated like an unlisted one at the end, provided that
            // another Dropbox account passed.
            if (dropbox && !TokenDropboxValido(ajustes, espera, conta, token)) continue;
            validas.emplace_back(conta, token);
        }
        if (!podeMudar()) return "";

        // Example: the site gives A and B while the table holds B and C. A is inserted, B gets the
        // new token, and C is deleted, or unlinked if a destination uses it.
        std::vector<std::string> aceitas;
        for (const auto& [conta, token] : validas) {
            aceitas.push_back(conta);
            // An existing row is updated, not replaced, because destinations refer to its id.
            const bool existe = !banco
                                     .Escalar("select 1 from " + tabela + " where id_computador = ? and " +
                                                  t.conta + " = ?",
                                              {idComputador, conta})
                                     .Nulo();
            if (existe)
                banco.Executa("update " + tabela + " set " + t.token + " = ? where id_computador = ? and " + t.conta +
                                  " = ?",
                              {token, idComputador, conta});
            else if (dropbox)
                banco.Executa("insert into tb_dropbox_contas (id_computador, dropbox_conta, dropbox_token, "
                              "dropbox_app) values (?, ?, ?, 3)",
                              {idComputador, conta, token});
            else
                banco.Executa("insert into " + tabela + " (id_computador, conta, token) values (?, ?, ?)",
                              {idComputador, conta, token});
        }
        // A Dropbox list none of whose tokens passed the check says nothing about the local rows.
        if (!aceitas.empty() || !dropbox) retiraAsDemais(aceitas);
        // The number is that of the accounts the site listed, skipped ones included.
        return std::to_string(contas->size()) + " contas sincronizadas.";
    } catch (const std::exception& e) {
        return std::string("Erro desconhecido: 2 - ") + e.what();
    }
}

bool DropboxDelete(const AjustesInstalacao& ajustes, const std::string& caminho, const std::string& token,
                   std::string& erro) {
    // The path is sent without accents, so it finds the file only under its accent-free name; the
    // JSON library escapes quotes and backslashes.
    const std::string corpo = nlohmann::json{{"path", RemoveAcentos(caminho)}}.dump();
    const RespostaBearer r =
        PostBearer(ajustes.nuvem.dropboxApi + "/2/files/delete_v2", token, corpo, ajustes);
    if (!r.respondeu) {
        erro = SemQuebras(r.erro);
        return false;
    }
    // Tested before the general range below, which would otherwise answer 409 with the bare status
    // line.
    if (r.status == 409) {
        erro = "O arquivo não foi encontrado no DropBox " + Aspas(r.linhaStatus);
        return false;
    }
    if (r.status >= 400) {
        erro = SemQuebras(r.linhaStatus);
        return false;
    }
    std::string metadados = r.corpo, tamanho;
    std::string interno;
    GetJSONValue(r.corpo, "metadata", interno);
    // The file's data may be wrapped in metadata or stand at the top level of the reply; the whole
    // body is searched when there is no such object.
    if (!interno.empty() && interno.front() == '{') metadados = interno;
    GetJSONValue(metadados, "size", tamanho);
    // A size in the reply is the proof of deletion. A reply without one returns false and leaves
    // erro as it was, so the caller cannot count on a text there.
    return !VazioOuNulo(tamanho);
}

}  // namespace zel
