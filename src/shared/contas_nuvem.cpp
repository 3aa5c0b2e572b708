#include "shared/contas_nuvem.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "shared/database.h"
#include "shared/json.h"
#include "shared/sessao_curl.h"
#include "shared/text.h"

namespace zel {

namespace {

size_t GravaCabecalho(char* dados, size_t tamanho, size_t n, void* destino) {
    std::string linha(dados, tamanho * n);
    if (linha.rfind("HTTP/", 0) == 0) {
        while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
        *static_cast<std::string*>(destino) = linha;
    }
    return tamanho * n;
}

bool Vazio(const std::string& valor) { return valor.empty() || valor == "null"; }

std::string PrimeiroMac() {
    const auto macs = MacAddressLista();
    return macs.empty() ? std::string() : macs.front();
}

// The exchange's reply: error, access_token, refresh_token.
struct Troca {
    bool ok = false;
    std::string acesso;
    std::string refresh;
};
Troca Troca_(const AcessoApi& api, Espera& espera, const std::string& caminho, const std::string& conta,
             const std::string& token) {
    std::string resposta;
    HttpPost(api, caminho, {"conta=" + conta, "computador=" + SerialHd(), "mac=" + PrimeiroMac(), "token=" + token},
             resposta, espera);
    Troca troca;
    std::string erro;
    GetJSONValue(resposta, "error", erro);
    if (!Vazio(erro)) return troca;
    GetJSONValue(resposta, "access_token", troca.acesso);
    GetJSONValue(resposta, "refresh_token", troca.refresh);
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

RespostaBearer PostBearer(const std::string& url, const std::string& token, const std::string& corpoJson,
                          const AjustesInstalacao& ajustes) {
    RespostaBearer r;
    SessaoCurl curl;
    if (!curl.h) {
        r.erro = "libcurl indisponível";
        return r;
    }
    CURL* h = curl.h;
    curl.ExigeTlsVerificado(ajustes.caCertificados);
    curl.Acrescenta("Authorization: Bearer " + token);
    curl.Acrescenta(corpoJson.empty() ? "Content-Type:" : "Content-Type: application/json");
    curl.Acrescenta("Expect:");
    curl.PreparaHttps(url, 30000L, ajustes.limites, static_cast<int64_t>(corpoJson.size()));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpoJson.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, corpoJson.c_str());
    CorpoResposta corpo(ajustes.limites.maximoResposta);
    curl.GuardaCorpo(corpo);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, GravaCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r.linhaStatus);
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    const CURLcode codigo = curl_easy_perform(h);
    if (codigo != CURLE_OK) {
        r.erro = corpo.excedeu ? corpo.Erro() : erro[0] ? erro : curl_easy_strerror(codigo);
        return r;
    }
    r.corpo = std::move(corpo.texto);
    r.respondeu = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

void DropboxGetAccessToken(const AcessoApi& api, Espera& espera, const std::string& conta, const std::string& token,
                           std::string& refresh, std::string& acesso, const GravaToken& grava) {
    acesso.clear();
    try {
        const Troca troca = Troca_(api, espera, "dropbox/dropboxgetaccesstoken", conta, token);
        if (!troca.ok) return;
        acesso = troca.acesso;
        if (!troca.refresh.empty() && troca.refresh != token) {
            refresh = troca.refresh;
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
        if (!troca.refresh.empty() && grava) grava(troca.refresh);
    } catch (const std::exception&) {
    }
}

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
    if (!Vazio(erroApi)) {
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
    if (Vazio(encontrado)) {
        erro = r.corpo;
        return;
    }
    email = encontrado;
}

namespace {

// Whether a Dropbox token belongs to an account: checked directly, else exchanged and the access token checked.
bool TokenDropboxValido(const AjustesInstalacao& ajustes, Espera& espera, const std::string& conta,
                        const std::string& token, const GravaToken& grava) {
    std::string erro, email;
    DropboxGetCurrentAccount(ajustes, token, erro, email);
    if (!email.empty()) return true;
    std::string refresh = token, acesso;
    DropboxGetAccessToken(AcessoApiDe(ajustes), espera, conta, token, refresh, acesso, grava);
    if (acesso.empty()) return false;
    DropboxGetCurrentAccount(ajustes, acesso, erro, email);
    return !email.empty();
}

}  // namespace

std::string DropboxSincroniza(const AjustesInstalacao& ajustes, Espera& espera, const std::string& arquivoBanco,
                              const std::string& senhaBanco, const std::string& idComputador) {
    Conexao banco;
    try {
        banco.Abre(arquivoBanco, senhaBanco);
    } catch (const std::exception&) {
        return "Não conectado.";
    }
    try {
        const ResultadoConsulta opcoes = banco.Consulta(
            "select app_versao_email, app_versao_senha from tb_opcoes where id_computador = ?", {idComputador});
        if (opcoes.linhas.empty()) return "Não autenticado.";

        std::string resposta;
        HttpPost(AcessoApiDe(ajustes), "dropbox/check",
                 {"computador=" + idComputador, "email=" + opcoes.linhas[0][0].AsString(),
                  "chave=" + opcoes.linhas[0][1].AsString(), "mac=" + PrimeiroMac()},
                 resposta, espera);
        std::string erro;
        GetJSONValue(resposta, "error", erro);
        if (erro != "null") return erro;

        std::string info, contasJson;
        GetJSONValue(resposta, "info", info);
        GetJSONValue(info, "contas", contasJson);
        const std::vector<std::string> contas = JSONArrayToStringList(contasJson);
        if (contas.empty()) {
            banco.Executa("delete from tb_dropbox_contas where id_computador = ?", {idComputador});
            return "Nenhuma conta encontrada...";
        }

        std::vector<std::string> aceitas;
        for (const std::string& item : contas) {
            std::string conta, token;
            GetJSONValue(item, "conta", conta);
            GetJSONValue(item, "token", token);
            if (conta.empty() || token.empty()) continue;
            const GravaToken grava = [&banco, &idComputador, &conta](const std::string& novo) {
                banco.Executa("update tb_dropbox_contas set dropbox_token = ? where id_computador = ? and "
                              "dropbox_conta = ?",
                              {novo, idComputador, conta});
            };
            if (!TokenDropboxValido(ajustes, espera, conta, token, grava)) continue;
            aceitas.push_back(conta);
            const bool existe = !banco
                                     .Escalar("select 1 from tb_dropbox_contas where id_computador = ? and "
                                              "dropbox_conta = ?",
                                              {idComputador, conta})
                                     .Nulo();
            if (existe)
                banco.Executa("update tb_dropbox_contas set dropbox_token = ? where id_computador = ? and "
                              "dropbox_conta = ?",
                              {token, idComputador, conta});
            else
                banco.Executa("insert into tb_dropbox_contas (id_computador, dropbox_conta, dropbox_token, "
                              "dropbox_app) values (?, ?, ?, 3)",
                              {idComputador, conta, token});
        }

        if (!aceitas.empty()) {
            const ResultadoConsulta linhas = banco.Consulta(
                "select id_dropbox_conta, dropbox_conta from tb_dropbox_contas where id_computador = ?",
                {idComputador});
            for (const auto& linha : linhas.linhas)
                if (std::find(aceitas.begin(), aceitas.end(), linha[1].AsString()) == aceitas.end())
                    banco.Executa("delete from tb_dropbox_contas where id_dropbox_conta = ?", {linha[0]});
        }
        return std::to_string(contas.size()) + " contas sincronizadas.";
    } catch (const std::exception& e) {
        return std::string("Erro desconhecido: 2 - ") + e.what();
    }
}

bool DropboxDelete(const AjustesInstalacao& ajustes, const std::string& caminho, const std::string& token,
                   std::string& erro) {
    const std::string corpo = nlohmann::json{{"path", RemoveAcentos(caminho)}}.dump();
    const RespostaBearer r =
        PostBearer(ajustes.nuvem.dropboxApi + "/2/files/delete_v2", token, corpo, ajustes);
    if (!r.respondeu) {
        erro = SemQuebras(r.erro);
        return false;
    }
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
    if (!interno.empty() && interno.front() == '{') metadados = interno;
    GetJSONValue(metadados, "size", tamanho);
    return !Vazio(tamanho);
}

}  // namespace zel
