#pragma once
// The FTP client of the runner and the configuration program, over libcurl: one control connection per Conecta,
// binary transfers, passive or active data connections, an FTP proxy of the options row.
//
// Paths: a remote path that starts with "/" is absolute; any other is taken from the current folder, which starts
// as the folder the server put the login in. Commands always carry absolute paths. Remote paths and login data
// holding CR, LF or NUL are refused before anything is sent. Passwords are never written anywhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/ftp_listing.h"
#include "shared/limites_remotos.h"
#include "shared/progresso_transferencia.h"

namespace zel {

// The proxy kinds of the options row: none; transparent (the control connection goes to the proxy, which is given
// the server's own login); user and password (the proxy gets "USER user@proxyuser@host[:port]" and
// "PASS password@proxypassword" and opens the connection to host itself).
enum class TipoProxyFtp { Nenhum, Transparente, UsuarioSenha };

struct ProxyFtp {
    TipoProxyFtp tipo = TipoProxyFtp::Nenhum;
    std::string host;
    int porta = 21;
    std::string usuario;
    std::string senha;
};

// The proxy the options row asks for: none unless usa; transparent when the proxy user is empty.
ProxyFtp ProxyDasOpcoes(bool usa, const std::string& host, int porta, const std::string& usuario,
                        const std::string& senha);

struct ConfiguracaoFtp {
    std::string host;
    int porta = 21;
    std::string usuario;
    std::string senha;
    bool passivo = true;
    ProxyFtp proxy;
    long tempoConexaoMs = 30000;       // connection and login
    long tempoTransferenciaMs = 30000;  // a reply or a transfer that stays silent this long fails
    // Every command, listing and transfer runs under these: below the minimum speed for its time (or for
    // tempoTransferenciaMs, when shorter), or past its deadline scaled to the bytes it moves, it fails.
    LimitesRemotos limites;
};

// Why an operation failed.
enum class FalhaFtp {
    Conexao,       // no connection or the connection was lost
    Login,         // the server refused the login
    Resposta,      // the server answered a command with an error reply
    Transferencia, // a data transfer did not complete
    ArquivoLocal,  // the local file could not be opened or created
    Recusado,      // an unsafe path or login, refused before anything was sent
    NaoConectado,  // Conecta was not called or failed
};

class ErroFtp : public std::runtime_error {
public:
    ErroFtp(FalhaFtp falha, int codigo, const std::string& mensagem)
        : std::runtime_error(mensagem), falha_(falha), codigo_(codigo) {}
    FalhaFtp Falha() const { return falha_; }
    // The server's last reply code (0 when none came, and when the command that timed out got none: its message
    // then names the command and the seconds waited).
    int Codigo() const { return codigo_; }

private:
    FalhaFtp falha_;
    int codigo_;
};

class ClienteFtp {
public:
    ClienteFtp();
    ~ClienteFtp();
    ClienteFtp(const ClienteFtp&) = delete;
    ClienteFtp& operator=(const ClienteFtp&) = delete;

    // Settings for the next Conecta (the passive flag also takes effect at once).
    void Configura(const ConfiguracaoFtp& configuracao);
    const ConfiguracaoFtp& Configuracao() const { return configuracao_; }
    void DefinePassivo(bool passivo);
    void DefineProgresso(ProgressoTransferencia progresso) { progresso_ = std::move(progresso); }

    // Opens the control connection and logs in (a connection already open is closed first). Throws ErroFtp.
    void Conecta();
    // Closes the connection (QUIT); never throws.
    void Desconecta();
    // True from a successful Conecta until Desconecta. A control connection lost in between is opened again
    // (with a new login) by the next command.
    bool Conectado() const;

    // The current folder, absolute, without a trailing "/" except for the root.
    const std::string& PastaAtual() const { return pastaAtual_; }
    // Changes into a folder (CWD); the current folder stays as it was when the server refuses.
    void MudaPasta(const std::string& pasta);
    // Detailed listing of the current folder: MLSD when the server announced MLST, else LIST.
    ListagemFtp Lista();
    bool UsaMlsd() const { return mlsd_; }

    // Downloads a remote file into a new local file (0600; fails when it exists or is a link). A failed download
    // leaves no local file. tamanho: the size the listing gave; a server that sends more fails the download there
    // (negative: unknown, no such stop).
    void Baixa(const std::string& remoto, const std::string& local, int64_t tamanho = -1);
    // Uploads a whole local file, replacing the remote one (STOR).
    void Envia(const std::string& local, const std::string& remoto);
    // Appends the local file's bytes from offset on to the remote file (APPE).
    void Acrescenta(const std::string& local, const std::string& remoto, int64_t offset);
    // The size the server reports (SIZE); -1 when it answers with an error reply (no such file, ...).
    int64_t Tamanho(const std::string& remoto);
    void Exclui(const std::string& remoto);
    // Renames a remote file (RNFR, RNTO); a refusal throws ErroFtp (Resposta).
    void Renomeia(const std::string& de, const std::string& para);
    void CriaPasta(const std::string& pasta);
    void RemovePasta(const std::string& pasta);

    // The last reply of the server (code and text, several lines joined by a blank) and its code.
    const std::string& UltimaResposta() const { return ultimaResposta_; }
    int UltimoCodigo() const { return ultimoCodigo_; }

    // The absolute path of a remote path, "." and ".." resolved. Throws ErroFtp (Recusado) for CR, LF or NUL.
    std::string CaminhoAbsoluto(const std::string& remoto) const;

    // Used by the curl callbacks.
    struct Estado;

private:
    // One operation on the connection, under the deadline of one that moves `bytes` bytes.
    void Executa(const std::string& url, int64_t bytes);
    // Commands sent after the login (a leading "*" lets one fail); the reply lines of the operation.
    std::vector<std::string> Comandos(const std::vector<std::string>& comandos);
    void Transfere(const std::string& local, const std::string& remoto, int64_t offset, bool acrescenta);
    void Prepara();
    std::string Url(const std::string& caminhoAbsoluto, bool pasta) const;
    std::string UrlRaiz() const;

    ConfiguracaoFtp configuracao_;
    ProgressoTransferencia progresso_;
    std::unique_ptr<Estado> estado_;
    std::string pastaAtual_ = "/";
    bool mlsd_ = false;
    std::string ultimaResposta_;
    int ultimoCodigo_ = 0;
};

}  // namespace zel
