#pragma once
// Settings of the vendor web service: its own "chave=valor" file (zelbackup_api.conf).
//
//   endereco=127.0.0.1            porta=0 (any free port)
//   certificado=servidor.pem      chave_privada=servidor.key      banco=zelbackup_api.db3
//   ca_certificados=              (roots for the calls to the providers; empty: the system's)
//   versao=  urlzip=  url=        (answer of apiversao/get)
//   pasta_versoes=  pacote=  instalador=  url_arquivos=
//                                 (the release's files, served at /arquivos/<name>: the update package and the
//                                  installer, each with its signature in <name>.sig; their addresses in the answer
//                                  are url_arquivos + name (default: this service's own address + "arquivos/")
//                                  unless urlzip or url are given)
//   bucket=  region=  accesskeyid=  secretaccesskey=  cota_disponivel=   (answer of cloud/getbucket)
//   cliente.1.email=  cliente.1.chave=
//   cliente.1.dropbox.1.conta=  cliente.1.dropbox.1.token=   (also gdrive, onedrive; numbered from 1)
//   dropbox.url_token=  dropbox.client_id=  dropbox.client_secret=  dropbox.escopo=   (also onedrive)
// Relative paths are taken from the settings file's folder.
#include <map>
#include <string>
#include <vector>

namespace zel {

struct ContaNuvem {
    std::string conta;
    std::string token;
};

struct ClienteVendedor {
    std::string email;
    std::string chave;
    std::map<std::string, std::vector<ContaNuvem>> contas;  // "dropbox", "gdrive", "onedrive"
};

struct ProvedorToken {
    std::string urlToken;  // https only
    std::string clientId;
    std::string clientSecret;
    std::string escopo;  // optional
};

struct ConfiguracaoServico {
    std::string endereco = "127.0.0.1";
    int porta = 0;
    std::string certificado;
    std::string chavePrivada;
    std::string banco;
    std::string caCertificados;

    std::string versao;
    std::string urlzip;
    std::string url;
    std::string pastaVersoes;
    std::string pacote;      // file names inside pastaVersoes; empty: none offered
    std::string instalador;
    std::string urlArquivos;  // https, ending in "/"; empty: the service's own address

    std::string bucket;
    std::string region;
    std::string accesskeyid;
    std::string secretaccesskey;
    std::string cotaDisponivel;

    std::vector<ClienteVendedor> clientes;
    std::map<std::string, ProvedorToken> provedores;  // "dropbox", "onedrive"

    // Throws ErroConfiguracao when the file is missing or a required value is absent or invalid.
    static ConfiguracaoServico Carrega(const std::string& arquivo);
    static ConfiguracaoServico DeTexto(const std::string& texto, const std::string& pastaBase);
};

inline const std::vector<std::string>& ProvedoresContas() {
    static const std::vector<std::string> provedores{"dropbox", "gdrive", "onedrive"};
    return provedores;
}

}  // namespace zel
