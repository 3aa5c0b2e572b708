/*
 * Runs the HTTPS server that records form posts in the database, announces and serves a release,
 * and hands out storage settings, cloud accounts and fresh access tokens. The constructor loads
 * the certificate and registers the routes; then Liga must bind before Escuta, which blocks until
 * Para is called from another thread. Each handler runs inside Protegido and, on the form routes,
 * starts with LeCampos, which has already answered when it returns false. Handlers only read
 * configuracao_, and porta_ is set by Liga before the first request is served.
 */
#include "vendor_api/servico_vendedor.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "shared/settings.h"
#include "vendor_api/troca_token.h"

namespace zel {
namespace {

using nlohmann::json;
using Campos = std::map<std::string, std::string>;

constexpr size_t kTamanhoMaximoPedido = 64 * 1024 * 1024;

// success is the text "true", not a JSON boolean, and error is present as null. Handlers add their
// own members to this object before Responde.
json Sucesso() { return json{{"success", "true"}, {"error", nullptr}}; }

void Responde(httplib::Response& res, const json& corpo) {
    // By default dump throws on text that is not valid UTF-8. With replace, the bad bytes become
    // U+FFFD and the answer still goes out.
    res.set_content(corpo.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

// The HTTP status is left alone, so a refusal normally goes out as 200 and the caller has to look
// at success.
void Falha(httplib::Response& res, const std::string& erro) {
    Responde(res, json{{"success", "false"}, {"error", erro}});
}

// Reads the named form fields; answers the error and returns false when any is missing.
bool LeCampos(const httplib::Request& req, httplib::Response& res, const std::vector<std::string>& nomes,
              Campos& valores) {
    // Missing names are gathered before answering, so one reply lists them together, as in "id,
    // versao_atual". A field sent with an empty value counts as present; a handler that needs text
    // in it must check for itself.
    std::string faltando;
    for (const auto& nome : nomes) {
        if (req.has_param(nome.c_str())) {
            valores[nome] = req.get_param_value(nome.c_str());
        } else {
            faltando += (faltando.empty() ? "" : ", ") + nome;
        }
    }
    if (faltando.empty()) return true;
    Falha(res, "Campos obrigatórios ausentes: " + faltando + ".");
    return false;
}

// The whole text of a small file (a signature), without its trailing blanks; empty when unreadable.
std::string LeTextoCurto(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    std::string s = texto.str();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so the timing does not
// tell how much of a key was right. It reads a.size() bytes from both sides, hence the length test
// first.
bool MesmoTexto(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Every handler answers JSON; an unexpected failure is logged by its kind only (no request data).
httplib::Server::Handler Protegido(std::function<void(const httplib::Request&, httplib::Response&)> tratador) {
    return [tratador = std::move(tratador)](const httplib::Request& req, httplib::Response& res) {
        try {
            tratador(req, res);
        } catch (const std::exception& e) {
            // The exception's text goes to stderr only; the caller gets a fixed sentence.
            std::cerr << "zelbackup_api: falha em " + req.path + ": " + e.what() + "\n";
            Falha(res, "Erro interno do serviço.");
        }
    };
}

}  // namespace

// The settings are kept as the service's own copy, but banco is held by reference and must outlive
// the service.
ServicoVendedor::ServicoVendedor(ConfiguracaoServico configuracao, BancoServico& banco)
    : configuracao_(std::move(configuracao)), banco_(banco) {
    const std::string certificado = configuracao_.certificado;
    const std::string chave = configuracao_.chavePrivada;
    // The SSLServer constructor runs this function, and a false from it makes is_valid() false
    // below. The key check comes last because it compares the certificate and key loaded just
    // before.
    servidor_ = std::make_unique<httplib::SSLServer>([certificado, chave](SSL_CTX& ctx) {
        return SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1 &&
               SSL_CTX_use_certificate_chain_file(&ctx, certificado.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&ctx, chave.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(&ctx) == 1;
    });
    if (!servidor_->is_valid())
        throw ErroConfiguracao("Não foi possível carregar o certificado " + certificado + " e a sua chave.");
    servidor_->set_payload_max_length(kTamanhoMaximoPedido);
    // Only method, path and status are logged, which keeps form fields such as keys and tokens out
    // of the log.
    servidor_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::cerr << req.method + " " + req.path + " " + std::to_string(res.status) + "\n";
    });
    RegistraRotas();
}

// Both ways of binding report failure as -1 here, so one test covers them. The bound port is kept
// in porta_ because DescreveArquivo builds addresses with it: when the configured port is 0, that
// value would be useless in an address.
int ServicoVendedor::Liga() {
    int porta = configuracao_.porta;
    if (porta == 0) {
        porta = servidor_->bind_to_any_port(configuracao_.endereco);
    } else if (!servidor_->bind_to_port(configuracao_.endereco, porta)) {
        porta = -1;
    }
    if (porta <= 0)
        throw ErroConfiguracao("Não foi possível escutar em " + configuracao_.endereco + ":" +
                               std::to_string(configuracao_.porta) + ".");
    porta_ = porta;
    return porta;
}

bool ServicoVendedor::Escuta() { return servidor_->listen_after_bind(); }

void ServicoVendedor::Para() { servidor_->stop(); }

void ServicoVendedor::DescreveArquivo(const std::string& nome, const std::string& urlConfigurada,
                                      const std::string& chaveUrl, const std::string& chaveTamanho,
                                      const std::string& chaveAssinatura, json& resposta) const {
    std::string url = urlConfigurada;
    // A configured address wins over one built from the file name. With neither, the member is
    // still written, as an empty text, but size and signature are left out.
    if (url.empty() && !nome.empty()) {
        const std::string base = configuracao_.urlArquivos.empty()
                                     ? "https://" + configuracao_.endereco + ":" + std::to_string(porta_) + "/arquivos/"
                                     : configuracao_.urlArquivos;
        url = base + nome;
    }
    resposta[chaveUrl] = url;
    if (nome.empty()) return;
    const std::string caminho = (std::filesystem::path(configuracao_.pastaVersoes) / nome).string();
    // The error_code form does not throw, so a file missing from the folder gives an empty size
    // while the rest of the version answer still goes out. Sizes are sent as text, 1048576 as
    // "1048576".
    std::error_code erro;
    const auto tamanho = std::filesystem::file_size(caminho, erro);
    resposta[chaveTamanho] = erro ? std::string() : std::to_string(tamanho);
    resposta[chaveAssinatura] = LeTextoCurto(caminho + ".sig");
}

void ServicoVendedor::RegistraRotas() {
    httplib::SSLServer& s = *servidor_;

    for (const auto& rota : RotasGravadas()) {
        // The handler keeps a reference to rota, so the routes must live as long as the server. If
        // Grava throws, Protegido answers the failure and no success is sent.
        s.Post("/" + rota.caminho, Protegido([this, &rota](const httplib::Request& req, httplib::Response& res) {
                   Campos campos;
                   if (!LeCampos(req, res, rota.campos, campos)) return;
                   banco_.Grava(rota, campos);
                   json resposta = Sucesso();
                   if (rota.caminho == "apicomputadorlog/add") resposta["info"] = "Log recebido com sucesso.";
                   Responde(res, resposta);
               }));
    }

    s.Post("/apiversao/get", Protegido([this](const httplib::Request& req, httplib::Response& res) {
               Campos campos;
               if (!LeCampos(req, res, {"id", "versao_atual"}, campos)) return;
               if (configuracao_.versao.empty()) return Falha(res, "Nenhuma versão disponível.");
               json resposta = Sucesso();
               resposta["versao"] = configuracao_.versao;
               DescreveArquivo(configuracao_.pacote, configuracao_.urlzip, "urlzip", "tamanhozip", "assinaturazip",
                               resposta);
               DescreveArquivo(configuracao_.instalador, configuracao_.url, "url", "tamanhoinstalador",
                               "assinaturainstalador", resposta);
               Responde(res, resposta);
           }));

    // The release's two files, and nothing else of the folder.
    s.Get(R"(/arquivos/([^/]+))", Protegido([this](const httplib::Request& req, httplib::Response& res) {
              const std::string nome = req.matches[1];
              // The name must equal a configured one exactly, so a request for a .sig file gets
              // 404; the signature's text travels in the apiversao/get answer instead.
              if (nome.empty() || (nome != configuracao_.pacote && nome != configuracao_.instalador)) {
                  res.status = 404;
                  return;
              }
              const std::string caminho = (std::filesystem::path(configuracao_.pastaVersoes) / nome).string();
              std::error_code erro;
              const auto tamanho = std::filesystem::file_size(caminho, erro);
              if (erro) {
                  res.status = 404;
                  return;
              }
              // The library calls the provider after this handler has returned, so the stream is
              // shared with the lambda. A shared_ptr also keeps the lambda copyable, which a
              // stream held by value would not.
              auto arquivo = std::make_shared<std::ifstream>(caminho, std::ios::binary);
              res.set_content_provider(
                  static_cast<size_t>(tamanho), "application/octet-stream",
                  [arquivo](size_t posicao, size_t quanto, httplib::DataSink& destino) {
                      char bloco[65536];
                      // Each call seeks to the position the library asks for and sends at most one
                      // block: 150000 bytes go out as 65536, 65536 and 18928. If the file cannot
                      // be opened or has become shorter, nothing is read and false ends the
                      // transfer.
                      arquivo->seekg(static_cast<std::streamoff>(posicao));
                      arquivo->read(bloco, static_cast<std::streamsize>(std::min(quanto, sizeof bloco)));
                      const auto lidos = arquivo->gcount();
                      if (lidos <= 0) return false;
                      return destino.write(bloco, static_cast<size_t>(lidos));
                  });
          }));

    s.Post("/cloud/getbucket", Protegido([this](const httplib::Request& req, httplib::Response& res) {
               Campos campos;
               if (!LeCampos(req, res, {"computador", "mac"}, campos)) return;
               const auto& c = configuracao_;
               if (c.bucket.empty()) return Falha(res, "Nenhum espaço de armazenamento contratado.");
               json resposta = Sucesso();
               // An unset quota is sent as null, so the caller can tell it from a quota text.
               resposta["bucket"] = json{{"bucket", c.bucket},
                                         {"region", c.region},
                                         {"accesskeyid", c.accesskeyid},
                                         {"secretaccesskey", c.secretaccesskey},
                                         {"cota_disponivel", c.cotaDisponivel.empty() ? json(nullptr)
                                                                                       : json(c.cotaDisponivel)}};
               Responde(res, resposta);
           }));

    for (const auto& provedor : ProvedoresContas()) {
        s.Post("/" + provedor + "/check",
               Protegido([this, provedor](const httplib::Request& req, httplib::Response& res) {
                   Campos campos;
                   if (!LeCampos(req, res, {"computador", "email", "chave", "mac"}, campos)) return;
                   // E-mail and key must both match, the e-mail with the same upper and lower
                   // case. The loop does not stop at a match, so the last of two equal entries
                   // wins. The pointer stays good because the client list does not change after
                   // construction.
                   const ClienteVendedor* cliente = nullptr;
                   for (const auto& c : configuracao_.clientes)
                       if (c.email == campos["email"] && MesmoTexto(c.chave, campos["chave"])) cliente = &c;
                   if (!cliente) return Falha(res, "E-mail ou chave inválidos.");
                   // Created as an array so that a client with no accounts gets [] and not null.
                   json contas = json::array();
                   const auto it = cliente->contas.find(provedor);
                   if (it != cliente->contas.end())
                       for (const auto& conta : it->second)
                           contas.push_back(json{{"conta", conta.conta}, {"token", conta.token}});
                   json resposta = Sucesso();
                   resposta["info"] = json{{"contas", contas}};
                   Responde(res, resposta);
               }));
    }

    // This list ends with the function, so each handler below takes its own copy of provedor.
    const std::vector<std::pair<std::string, std::string>> trocas{
        {"dropbox", "/dropbox/dropboxgetaccesstoken"}, {"onedrive", "/onedrive/onedrivegetaccesstoken"}};
    for (const auto& [provedor, caminho] : trocas) {
        s.Post(caminho, Protegido([this, provedor](const httplib::Request& req, httplib::Response& res) {
                   Campos campos;
                   if (!LeCampos(req, res, {"conta", "computador", "mac", "token"}, campos)) return;
                   // LeCampos lets an empty token through, so it is refused here before the
                   // provider is called.
                   if (campos["token"].empty()) return Falha(res, "Token não informado.");
                   const auto it = configuracao_.provedores.find(provedor);
                   if (it == configuracao_.provedores.end())
                       return Falha(res, "A troca de token não está configurada para " + provedor + ".");
                   const ResultadoTroca troca = TrocaToken(it->second, campos["token"], configuracao_.caCertificados);
                   if (!troca.erro.empty()) return Falha(res, troca.erro);
                   json resposta = Sucesso();
                   resposta["access_token"] = troca.accessToken;
                   resposta["refresh_token"] = troca.refreshToken;
                   Responde(res, resposta);
               }));
    }
}

}  // namespace zel
