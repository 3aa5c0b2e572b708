#pragma once
// Installation settings: zelbackup.conf in the program folder, UTF-8 "chave=valor" lines, mode 0600.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system.h"

namespace zel {

class ErroConfiguracao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Configuracao {
public:
    static constexpr const char* kNomeArquivo = kArquivoConfiguracao;

    // Reads pasta/zelbackup.conf; throws ErroConfiguracao when it is missing, unreadable or invalid.
    static Configuracao Carrega(const std::string& pasta);
    // As Carrega, creating the file first (random senha_banco, mode 0600) when it is missing.
    static Configuracao CarregaOuCria(const std::string& pasta);
    // Parses file text (no validation of presence of keys).
    static Configuracao DeTexto(const std::string& texto);

    std::string Valor(const std::string& chave, const std::string& padrao = "") const;
    void Define(const std::string& chave, const std::string& valor) { valores_[chave] = valor; }

    std::string SenhaBanco() const;                  // throws when empty
    std::vector<std::string> UrlsApi() const;        // https only, each ending in "/"; throws otherwise
    std::string CaCertificados() const;              // empty: the system's roots
    std::string EditorChavePublica() const;
    std::string UserAgent() const;
    std::string SiteFornecedor() const;              // the vendor's web site (run log footer, e-mail)
    double EscalaEsperas() const;                    // 1 unless set; throws on a bad number

private:
    std::map<std::string, std::string> valores_;
};

// The settings of the running installation, read once from the program folder (throws ErroConfiguracao).
const Configuracao& ConfiguracaoInstalacao();
// Replaces them for this process (tests, or a program that has just created the file).
void DefineConfiguracaoInstalacao(const Configuracao& configuracao);

}  // namespace zel
