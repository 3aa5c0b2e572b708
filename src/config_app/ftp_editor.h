#pragma once
// What the task editor's FTP source and destination tabs share: their panel's checks, the client's settings, the
// options row's part they use, and the two connection tests (run on a worker; no widget is touched).
#include <functional>
#include <string>
#include <vector>

#include "config_app/arquivo_teste.h"
#include "shared/ftp_client.h"

namespace zel {

class Conexao;

// The options row's temporary root and FTP proxy.
struct OpcoesFtpEditor {
    std::string dirtemp;
    ProxyFtp proxy;
};
// Read from the main database (open, on a worker); the defaults when this computer has no options row.
OpcoesFtpEditor LeOpcoesFtpEditor(Conexao& banco, const std::string& idComputador);

// The panel's server data in the order the user is told: "Informe o Servidor!", "Informe a Porta!" (empty or 0),
// "Informe o Login!", "Informe a Senha!"; a server or login holding a control character is refused. Empty when
// they pass.
std::string VerificaServidorFtp(const std::string& host, const std::string& porta, const std::string& login,
                                const std::string& senha);
// A remote folder holding a control character can reach no server safely.
bool TemCaractereDeControle(const std::string& texto);
inline constexpr const char* kCaracteresInvalidosFtp =
    "O servidor, o login e o diretório não podem conter caracteres de controle!";

// The editor's client: the options row's proxy, and time limits so a silent server cannot hold the wait panel.
ConfiguracaoFtp ConfiguracaoFtpEditor(const std::string& host, int porta, const std::string& login,
                                      const std::string& senha, bool passivo, const ProxyFtp& proxy);

// The FTP source test: connect (with the login) and change into the folder. The messages to show, in order, the
// last one the overall result ("Teste realizado com sucesso!" or "Erro ao realizar o teste!").
std::vector<std::string> TestaOrigemFtp(const ConfiguracaoFtp& configuracao, const std::string& pasta,
                                        const PassoTeste& passo);
// The FTP destination test: a test file written into a private folder of the temporary root (dirtemp, or the
// system's temporary folder), appended to the remote folder from its sixth byte, deleted there (after a failed
// upload too, where it can), then removed here. From the upload until then the program's end waits for it.
std::vector<std::string> TestaDestinoFtp(const ConfiguracaoFtp& configuracao, const std::string& diretorio,
                                         const std::string& dirtemp, const PassoTeste& passo);

}  // namespace zel
