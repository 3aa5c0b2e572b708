#pragma once
// The vendor web service (build/bin/zelbackup_api) running over HTTPS with a test CA, for tests that need to
// see what reached the service. Stored rows are read from its data file, tables:
//   "excecoes" (apiexception/add), "tarefas_sync" (apitarefas/sync), "computador_log" (apicomputadorlog/add),
//   "servico_inicio" (service/start); each column is named after its form field, plus id and recebido_em.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shared/database.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "support/ports.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace zel::teste {

// A test CA and a certificate for 127.0.0.1 and localhost signed by it, made once per test process.
struct CertificadosTeste {
    std::string ca;           // CA certificate (PEM): the file for ca_certificados
    std::string certificado;  // server certificate (PEM)
    std::string chave;        // its private key (PEM)
};
const CertificadosTeste& Certificados();

// What the service answers unless a test overrides it.
namespace padrao {
inline constexpr const char* kVersao = "3.0.2.0";
inline constexpr const char* kUrlZip = "https://downloads.exemplo.com.br/zelbackup/3.0.2.0.zip";
inline constexpr const char* kUrl = "https://www.exemplo.com.br/zelbackup/download";
inline constexpr const char* kBucket = "zel-cliente-0001";
inline constexpr const char* kRegion = "sa-east-1";
inline constexpr const char* kAccessKeyId = "AKIATESTE0000000001";
inline constexpr const char* kSecretAccessKey = "segredo/teste+0000000000000000000000001";
inline constexpr const char* kCotaDisponivel = "1073741824";
inline constexpr const char* kEmail = "cliente@exemplo.com.br";
inline constexpr const char* kChave = "chave-do-cliente";
// Accounts of the client above: dropbox has two, gdrive and onedrive one each.
inline constexpr const char* kDropboxConta1 = "ana@exemplo.com.br";
inline constexpr const char* kDropboxToken1 = "dbx-refresh-ana";
inline constexpr const char* kDropboxConta2 = "bia@exemplo.com.br";
inline constexpr const char* kDropboxToken2 = "dbx-refresh-bia";
inline constexpr const char* kGdriveConta = "ana.drive@exemplo.com.br";
inline constexpr const char* kGdriveToken = "gd-refresh-ana";
inline constexpr const char* kOnedriveConta = "ana.one@exemplo.com.br";
inline constexpr const char* kOnedriveToken = "od-refresh-ana";
}  // namespace padrao

class ServidorVendedor {
public:
    // Writes the settings (the defaults above, then `extras`, key by key; an empty value clears a key) into a
    // fresh temporary folder, starts the service on a free port and waits until it answers.
    // Throws std::runtime_error (with the service's error output) when it does not come up.
    explicit ServidorVendedor(const std::map<std::string, std::string>& extras = {});
    ~ServidorVendedor();
    ServidorVendedor(const ServidorVendedor&) = delete;
    ServidorVendedor& operator=(const ServidorVendedor&) = delete;

    // Stops the service (also done by the destructor).
    void Para();

    int Porta() const { return porta_; }
    std::string UrlBase() const;  // "https://127.0.0.1:PORT/"
    const std::string& CaminhoCa() const { return Certificados().ca; }
    const std::string& CaminhoBanco() const { return banco_; }
    std::string Pasta() const { return pasta_.Raiz(); }

    // All rows of a table of the data file, in arrival order.
    ResultadoConsulta Linhas(const std::string& tabela) const;

    // Installation settings that point at this service: urls_api, ca_certificados, escala_esperas=0 and a
    // database password; `extras` ("chave=valor" lines) are added.
    Configuracao ConfiguracaoCliente(const std::string& extras = "") const;
    // The client's access to this service, as a program takes it from those settings.
    AcessoApi AcessoCliente() const { return AcessoApiDe(ConfiguracaoCliente().Ajustes()); }

private:
    PastaTemporaria pasta_;  // removed after the service has stopped
    ProcessoServidor processo_;
    std::string banco_;
    int porta_ = 0;
};

// A test suite (over Base) whose tests share one vendor service, started before the first and stopped after the
// last.
template <typename Base = ::testing::Test>
class ComServidorVendedor : public Base {
protected:
    static void SetUpTestSuite() { servidor_ = new ServidorVendedor(); }
    static void TearDownTestSuite() {
        delete servidor_;
        servidor_ = nullptr;
    }
    static inline ServidorVendedor* servidor_ = nullptr;
};

}  // namespace zel::teste
