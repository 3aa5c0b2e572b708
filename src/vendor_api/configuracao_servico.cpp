/*
 * Turns the text of the service's settings into a ConfiguracaoServico, or throws ErroConfiguracao
 * at the first value it refuses. Carrega reads the file and hands its text and folder to DeTexto,
 * which does the checking, so text from another source meets the same rules. Optional values stay
 * empty when absent, and the service decides by that emptiness what it offers. Numbered groups are
 * read from 1 up to the first gap.
 */
#include "vendor_api/configuracao_servico.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/settings.h"

namespace zel {
namespace {

// Empty stays empty, since joining it to pastaBase would make an unset path look set. With
// pastaBase "/srv/api", "servidor.pem" becomes "/srv/api/servidor.pem", while "/etc/servidor.pem"
// is kept as it is.
std::string Caminho(const std::string& valor, const std::string& pastaBase) {
    if (valor.empty()) return valor;
    const std::filesystem::path p(valor);
    return p.is_absolute() ? valor : (std::filesystem::path(pastaBase) / p).string();
}

std::string Obrigatorio(const Configuracao& c, const std::string& chave) {
    std::string valor = c.Valor(chave);
    if (valor.empty()) throw ErroConfiguracao("A configuração do serviço não define " + chave + ".");
    return valor;
}

int Porta(const std::string& texto) {
    try {
        // stoi stops at the first character it cannot use, so usados must reach the end of the
        // text: "80a" gives 80 with usados 2 of 3 and is refused. "70000" fails the range, and
        // text that makes stoi throw ends at the same error below.
        size_t usados = 0;
        const int porta = std::stoi(texto, &usados);
        if (usados == texto.size() && porta >= 0 && porta <= 65535) return porta;
    } catch (const std::exception&) {
    }
    throw ErroConfiguracao("Porta inválida na configuração do serviço: " + texto);
}

std::vector<ContaNuvem> ContasDoCliente(const Configuracao& c, const std::string& prefixo) {
    std::vector<ContaNuvem> contas;
    for (int i = 1;; ++i) {
        const std::string p = prefixo + "." + std::to_string(i) + ".";
        const std::string conta = c.Valor(p + "conta");
        if (conta.empty()) break;
        contas.push_back({conta, c.Valor(p + "token")});
    }
    return contas;
}

}  // namespace

ConfiguracaoServico ConfiguracaoServico::DeTexto(const std::string& texto, const std::string& pastaBase) {
    const Configuracao c = Configuracao::DeTexto(texto);
    ConfiguracaoServico s;
    s.endereco = c.Valor("endereco", s.endereco);
    s.porta = Porta(c.Valor("porta", "0"));
    s.certificado = Caminho(Obrigatorio(c, "certificado"), pastaBase);
    s.chavePrivada = Caminho(Obrigatorio(c, "chave_privada"), pastaBase);
    s.banco = Caminho(Obrigatorio(c, "banco"), pastaBase);
    s.caCertificados = Caminho(c.Valor("ca_certificados"), pastaBase);

    s.versao = c.Valor("versao");
    s.urlzip = c.Valor("urlzip");
    s.url = c.Valor("url");
    s.pastaVersoes = Caminho(c.Valor("pasta_versoes"), pastaBase);
    s.pacote = c.Valor("pacote");
    s.instalador = c.Valor("instalador");
    // Both names are later joined to pastaVersoes and to a web address, so neither may lead to
    // another folder. An empty name passes, and pasta_versoes is required only once a name is
    // given.
    for (const std::string* nome : {&s.pacote, &s.instalador}) {
        if (nome->find('/') != std::string::npos || *nome == "." || *nome == "..")
            throw ErroConfiguracao("Nome de arquivo da versão inválido: " + *nome);
        if (!nome->empty() && s.pastaVersoes.empty())
            throw ErroConfiguracao("A configuração do serviço não define pasta_versoes.");
    }
    s.urlArquivos = c.Valor("url_arquivos");
    if (!s.urlArquivos.empty()) {
        if (s.urlArquivos.rfind("https://", 0) != 0)
            throw ErroConfiguracao("Endereço dos arquivos recusado (somente https é aceito): " + s.urlArquivos);
        // DescreveArquivo appends the file name directly, so the slash must be there.
        if (s.urlArquivos.back() != '/') s.urlArquivos += '/';
    }

    s.bucket = c.Valor("bucket");
    s.region = c.Valor("region");
    s.accesskeyid = c.Valor("accesskeyid");
    s.secretaccesskey = c.Valor("secretaccesskey");
    s.cotaDisponivel = c.Valor("cota_disponivel");

    for (int i = 1;; ++i) {
        const std::string p = "cliente." + std::to_string(i);
        ClienteVendedor cliente{c.Valor(p + ".email"), c.Valor(p + ".chave"), {}};
        if (cliente.email.empty()) break;
        // An empty key would match a request whose chave is empty, so an e-mail without a key
        // stops the loading.
        if (cliente.chave.empty()) throw ErroConfiguracao("A configuração do serviço não define " + p + ".chave.");
        for (const auto& provedor : ProvedoresContas()) cliente.contas[provedor] = ContasDoCliente(c, p + "." + provedor);
        s.clientes.push_back(std::move(cliente));
    }

    for (const std::string provedor : {"dropbox", "onedrive"}) {
        ProvedorToken t{c.Valor(provedor + ".url_token"), c.Valor(provedor + ".client_id"),
                        c.Valor(provedor + ".client_secret"), c.Valor(provedor + ".escopo")};
        if (t.urlToken.empty()) continue;
        if (t.urlToken.rfind("https://", 0) != 0)
            throw ErroConfiguracao("Endereço de token recusado (somente https é aceito): " + t.urlToken);
        s.provedores[provedor] = std::move(t);
    }
    return s;
}

ConfiguracaoServico ConfiguracaoServico::Carrega(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw ErroConfiguracao("Arquivo de configuração do serviço não encontrado: " + arquivo);
    std::ostringstream texto;
    texto << in.rdbuf();
    // A bare file name has no parent path, so it is made absolute first; otherwise pastaBase would
    // be empty.
    const std::string pasta = std::filesystem::absolute(arquivo).parent_path().string();
    return DeTexto(texto.str(), pasta);
}

}  // namespace zel
