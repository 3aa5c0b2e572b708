/*
 * Validates the FTP panel's data, builds the client's configuration and tries it against the
 * server. LeOpcoesFtpEditor supplies the proxy and temporary root, ConfiguracaoFtpEditor packs the
 * proxy with the panel's values, and the two tests take the result. Each test announces its steps
 * through passo and gathers messages for the user. A failed connect, folder change or transfer
 * sets falhou, which skips the steps that depend on it but not the disconnect.
 */
#include "config_app/ftp_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "shared/consultas_modulos.h"
#include "shared/database.h"
#include "shared/files.h"
#include "config_app/arquivo_teste.h"
#include "shared_qt/em_segundo_plano.h"

namespace zel {

OpcoesFtpEditor LeOpcoesFtpEditor(Conexao& banco, const std::string& idComputador) {
    const ResultadoConsulta r = banco.Consulta(
        "select dirtemp, proxy, proxy_host, proxy_porta, proxy_usuario, proxy_senha from tb_opcoes "
        "where id_computador = " + std::string(kIdProprio),
        {Valor(idComputador)});
    OpcoesFtpEditor o;
    if (r.linhas.empty()) return o;
    // Fields are taken by position, so the indexes below must follow the column order of the
    // select: 0 is dirtemp and 5 is proxy_senha.
    const std::vector<Valor>& l = r.linhas.front();
    o.dirtemp = l[0].AsString();
    // Only the exact text "S" switches the proxy on; any other stored value passes false.
    o.proxy = ProxyDasOpcoes(l[1].AsString() == "S", l[2].AsString(), static_cast<int>(l[3].AsInteger()),
                             l[4].AsString(), l[5].AsString());
    return o;
}

// FTP commands are lines ended by CR LF, so a line break inside a name would cut the command
// short.
bool TemCaractereDeControle(const std::string& texto) {
    // The bytes are read as unsigned because plain char may be signed: the first byte of a UTF-8
    // "ã", 0xC3, would then be -61, less than 0x20, and every accented name would be refused.
    for (unsigned char c : texto)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string VerificaServidorFtp(const std::string& host, const std::string& porta, const std::string& login,
                                const std::string& senha) {
    if (host.empty()) return "Informe o Servidor!";
    if (porta.empty() || porta == "0") return "Informe a Porta!";
    if (login.empty()) return "Informe o Login!";
    if (senha.empty()) return "Informe a Senha!";
    if (TemCaractereDeControle(host) || TemCaractereDeControle(login)) return kCaracteresInvalidosFtp;
    return "";
}

ConfiguracaoFtp ConfiguracaoFtpEditor(const std::string& host, int porta, const std::string& login,
                                      const std::string& senha, bool passivo, const ProxyFtp& proxy) {
    ConfiguracaoFtp c;
    c.host = host;
    c.porta = porta;
    c.usuario = login;
    c.senha = senha;
    c.passivo = passivo;
    c.proxy = proxy;
    c.tempoConexaoMs = 15000;
    c.tempoTransferenciaMs = 15000;
    return c;
}

namespace {

constexpr const char* kSucesso = "Teste realizado com sucesso!";
constexpr const char* kFalha = "Erro ao realizar o teste!";

// The callers' texts end in a blank, so the quoted reason follows directly, as in: Erro ao abrir o
// diretório FTP! "reason".
std::string Entre(const std::string& texto, const std::exception& e) { return texto + "\"" + e.what() + "\""; }

}  // namespace

std::vector<std::string> TestaOrigemFtp(const ConfiguracaoFtp& configuracao, const std::string& pasta,
                                        const PassoTeste& passo) {
    std::vector<std::string> mensagens;
    ClienteFtp cliente;
    cliente.Configura(configuracao);
    bool falhou = false;
    passo("Estabelecendo conexão.");
    try {
        cliente.Conecta();
    } catch (const std::exception&) {
        mensagens.push_back("Erro ao conectar-se ao FTP!");
        falhou = true;
    }
    // A wrong folder shows now, not at the first run.
    if (!falhou && !pasta.empty()) {
        passo("Abrindo diretório.");
        try {
            cliente.MudaPasta(pasta);
        } catch (const std::exception& e) {
            mensagens.push_back(Entre("Erro ao abrir o diretório FTP! ", e));
            falhou = true;
        }
    }
    // Reached after a failure too, so a connection that opened but could not enter the folder is
    // still closed.
    passo("Fechando conexão.");
    cliente.Desconecta();
    mensagens.push_back(falhou ? kFalha : kSucesso);
    return mensagens;
}

std::vector<std::string> TestaDestinoFtp(const ConfiguracaoFtp& configuracao, const std::string& diretorio,
                                         const std::string& dirtemp, const PassoTeste& passo) {
    // From the upload on, the program's end waits until the file is gone from the server and from here.
    MudancaEmCurso envio;
    // Declared after envio and therefore destroyed before it: whatever teste cleans up at its end
    // happens while envio still exists. Swapping the two lines would break that order.
    ArquivoTeste teste(dirtemp.empty() ? PegaTempDir() : dirtemp);
    if (!teste.PastaCriada())
        return {"Erro ao criar o diretório temporário! Verifique as configurações e tente novamente."};
    std::vector<std::string> mensagens;
    bool falhou = false;
    // Day to second gives fourteen digits, so tests in different seconds use different names. The
    // local file, the upload and the deletions all share this name.
    const std::string nome = AgoraFormatado("%d%m%Y%H%M%S") + ".rar";
    passo("Criando arquivo.");
    if (!teste.Escreve(nome, "     " + AgoraFormatado("%d/%m/%Y %H:%M:%S") +
                                 " - Zel Backup: Arquivo de teste de conexão FTP.")) {
        mensagens.push_back("Erro ao criar arquivo temporário.");
        falhou = true;
    }
    ClienteFtp cliente;
    cliente.Configura(configuracao);
    // Runs one step unless an earlier one failed, so only the first failure leaves a message. If
    // the connect fails, for example, the folder, upload and removal steps are neither announced
    // nor run, and the result is that error followed by kFalha.
    auto etapa = [&](const char* texto, const char* erro, const std::function<void()>& acao) {
        if (falhou) return;
        passo(texto);
        try {
            acao();
        } catch (const std::exception& e) {
            mensagens.push_back(Entre(erro, e));
            falhou = true;
        }
    };
    etapa("Estabelecendo conexão.", "Erro ao conectar-se ao FTP! ", [&] { cliente.Conecta(); });
    etapa("Abrindo diretório.", "Erro ao abrir o diretório FTP! ", [&] { cliente.MudaPasta(diretorio); });
    // The program is ending: nothing is sent.
    if (!falhou && !envio.Comeca()) falhou = true;
    // Remembers that the upload was about to start. Afterwards falhou alone could not tell a
    // failed upload, which may have left a file on the server, from an earlier failure, which
    // cannot have.
    const bool enviando = !falhou;
    // The five leading blanks stay here: the server gets the file from its sixth byte.
    etapa("Enviando arquivo.", "Erro ao enviar o arquivo! ", [&] { cliente.Acrescenta(teste.Caminho(), nome, 5); });
    if (enviando && falhou) {
        // The server may have stored the file and answered too late: it goes all the same, when it can.
        passo("Removendo arquivo.");
        // An error here adds no message, since the failed upload is already reported. As falhou
        // stays true, the normal removal step below is skipped and the file is not deleted twice.
        try {
            cliente.Exclui(nome);
        } catch (const std::exception&) {
        }
    }
    // A file that cannot be deleted means old copies could not be removed either.
    etapa("Removendo arquivo.", "Erro ao remover o arquivo! ", [&] { cliente.Exclui(nome); });
    passo("Fechando conexão.");
    cliente.Desconecta();
    // Only the announcement is made here; teste lives until the function returns.
    passo("Removendo arquivo temporário.");
    mensagens.push_back(falhou ? kFalha : kSucesso);
    return mensagens;
}

}  // namespace zel
