/*
 * Runs a Python SMTP server as a child process and reads back the mail it received. The two sides
 * share a temporary folder: the constructor passes its path to the script and waits for the port,
 * and Mensagens() later reads one JSON file and one .eml file per message from it. Each call reads
 * the folder again, so it shows what has arrived by then.
 */
#include "support/smtp_server.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support/test_files.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace fs = std::filesystem;

namespace {

// Debian's interpreter: the one first on PATH may lack aiosmtpd.
constexpr const char* kPython = "/usr/bin/python3";

// The words the script gets after --modo. The return after the switch covers a value outside the
// enumeration.
const char* NomeModo(ModoSmtpTeste modo) {
    switch (modo) {
        case ModoSmtpTeste::Simples: return "simples";
        case ModoSmtpTeste::StartTls: return "starttls";
        case ModoSmtpTeste::TlsImplicito: return "implicito";
    }
    return "simples";
}

}  // namespace

ServidorSmtpTeste::ServidorSmtpTeste(ModoSmtpTeste modo, const std::string& usuario, const std::string& senha)
    : pasta_("zel_smtp_") {
    const std::string script = std::string(ZEL_SOURCE_DIR) + "/tests/support/smtp_server.py";
    const std::string log = pasta_ / "servidor.log";
    std::vector<std::string> argumentos{kPython, script, "--modo", NomeModo(modo), "--pasta", pasta_.Raiz()};
    // An empty usuario leaves both options out, and senha is then ignored.
    if (!usuario.empty()) argumentos.insert(argumentos.end(), {"--usuario", usuario, "--senha", senha});
    if (modo != ModoSmtpTeste::Simples)
        argumentos.insert(argumentos.end(),
                          {"--certificado", Certificados().certificado, "--chave", Certificados().chave});
    porta_ = processo_.Inicia(argumentos, log);
    // A port of 0 means that the port line did not come and the child is already stopped; its log
    // tells why.
    if (porta_ <= 0) throw std::runtime_error("O servidor SMTP de teste não iniciou: " + LeArquivo(log));
}

ServidorSmtpTeste::~ServidorSmtpTeste() = default;

const std::string& ServidorSmtpTeste::CaminhoCa() const { return Certificados().ca; }

std::vector<MensagemRecebida> ServidorSmtpTeste::Mensagens() const {
    std::vector<std::string> arquivos;
    for (const auto& entrada : fs::directory_iterator(pasta_.Raiz())) {
        const std::string nome = entrada.path().filename().string();
        if (nome.rfind("mensagem_", 0) == 0 && entrada.path().extension() == ".json")
            arquivos.push_back(entrada.path().string());
    }
    // The directory comes in no fixed order. The sort is by text, so numbers in the names follow
    // their value only at equal width: mensagem_10 comes before mensagem_2.
    std::sort(arquivos.begin(), arquivos.end());
    std::vector<MensagemRecebida> mensagens;
    for (const auto& arquivo : arquivos) {
        const auto j = nlohmann::json::parse(LeArquivo(arquivo));
        MensagemRecebida m;
        // at() throws on a missing key, so a field the script does not write fails the test
        // instead of passing as empty.
        m.remetente = j.at("remetente").get<std::string>();
        m.destinatarios = j.at("destinatarios").get<std::vector<std::string>>();
        m.tls = j.at("tls").get<bool>();
        m.versaoTls = j.at("versao_tls").get<std::string>();
        m.login = j.at("login").get<std::string>();
        m.cabecalhos = j.at("cabecalhos").get<std::vector<std::string>>();
        m.assunto = j.at("assunto").get<std::string>();
        m.tipo = j.at("tipo").get<std::string>();
        m.corpo = j.at("corpo").get<std::string>();
        // The raw message lies beside the JSON under the same name: mensagem_1.json goes with
        // mensagem_1.eml.
        m.bruta = LeArquivo(fs::path(arquivo).replace_extension(".eml").string());
        mensagens.push_back(std::move(m));
    }
    return mensagens;
}

}  // namespace zel::teste
