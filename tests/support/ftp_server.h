#pragma once
// A real FTP server (pyftpdlib under /usr/bin/python3, script ftp_server.py) on 127.0.0.1 and a free port, serving
// a temporary folder to one user. Faults are chosen per test and the commands it received can be read back.
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_folder.h"

namespace zel::teste {

struct FalhasFtp {
    bool semMlsd = false;              // no MLST in FEAT, MLSD answered with 500
    bool listaWindows = false;         // LIST in the Windows/IIS style
    std::vector<std::string> linhasExtras{};// raw lines added to every LIST and MLSD answer
    int codigoEnvio = 0;               // STOR/APPE answered with this code ...
    int vezesCodigoEnvio = 0;          // ... this many times
    long long quedaAposBytes = 0;      // the connections of STOR/APPE dropped once this many bytes arrived ...
    int vezesQueda = 0;                // ... this many times
    int vezesRecusaExclusao = 0;       // DELE answered with 550 this many times
    int dadosLentos = 0;               // data connections opened meanwhile send this many bytes a second (0: no limit)
    bool retrSemFim = false;           // RETR sends bytes without end (and SIZE is refused)
    bool recusaRenomear = false;       // RNFR answered with 550
    bool recusaListaAposRenomear = false;  // listings on a connection that sent RNTO answered with 451
    std::string comandoLento{};        // this command (after the login) is answered only ...
    int segundosResposta = 0;          // ... this many seconds later
    int segundosRespostaEnvio = 0;     // the next STOR/APPE stores the file whole but answers this many seconds later
};

class ServidorFtpTeste {
public:
    static constexpr const char* kUsuario = "ana";
    static constexpr const char* kSenha = "s3nha-ftp";

    // extrasLogin: more "usuario:senha" logins on the same folder. Throws std::runtime_error when the server does
    // not come up.
    explicit ServidorFtpTeste(const std::vector<std::string>& extrasLogin = {});
    ~ServidorFtpTeste();
    ServidorFtpTeste(const ServidorFtpTeste&) = delete;
    ServidorFtpTeste& operator=(const ServidorFtpTeste&) = delete;

    int Porta() const { return porta_; }
    // The served folder, with a trailing "/"; the server's "/" is this folder.
    std::string Raiz() const { return pasta_ / "raiz/"; }
    // Replaces the faults in force (none by default).
    void DefineFalhas(const FalhasFtp& falhas);
    // Empties the served folder, removes the faults and forgets the commands received.
    void Reinicia();
    // The commands received, one per line, in order ("PASS" without its argument).
    std::vector<std::string> Comandos() const;

private:
    PastaTemporaria pasta_;  // removed after the server has stopped
    ProcessoServidor processo_;
    int porta_ = 0;
};

}  // namespace zel::teste
