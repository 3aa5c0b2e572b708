#pragma once
// Fixture of the FTP runner tests: the cycle tests' program folder and clock, one pyftpdlib server for the whole
// test program (emptied before each test), tasks with FTP sources and destinations, and whole runs of the driver.
#include <set>
#include <string>
#include <vector>

#include "ciclo_fixture.h"
#include "support/ftp_server.h"
#include "support/test_doubles.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {

using Arquivos = std::set<std::string>;

// The server and login of an FTP row.
struct LoginFtp {
    std::string usuario = ServidorFtpTeste::kUsuario;
    std::string senha = ServidorFtpTeste::kSenha;
    int porta = 0;  // 0: the test server's
    std::string passivo = "S";
    std::string host = "127.0.0.1";
};

class FtpTeste : public CicloTeste {
protected:
    static constexpr const char* kOutroUsuario = "bia";
    static constexpr const char* kOutraSenha = "s3nha-bia";

    static ServidorFtpTeste& Servidor();

    void SetUp() override;

    int InsereOrigemFtp(int tarefa, const std::string& origem, const LoginFtp& login = {});
    int InsereDestinoFtp(int tarefa, const std::string& diretorio, const LoginFtp& login = {});
    // A copy kept earlier at an FTP destination (its row only).
    void InsereCopiaFtp(int tarefa, int destino, const std::string& nome);
    std::vector<std::string> CopiasRegistradas(int destino);

    // A file on the server (relative to its root) with a modification time of a fixed day plus segundos.
    void EscreveRemoto(const std::string& relativo, const std::string& conteudo, int segundos = 0);

    // One run as a new runner process makes it; the name of its archive (without ".rar") is kept.
    int Roda(int tarefa);
    const std::string& Ultimo() const { return ultimo_; }
    // The files that the archive at the local destination holds below the work folder of an FTP source.
    Arquivos NoArquivo(const std::string& pastaFtp) const;
    std::string ArquivoLocal() const { return destino_ + "/" + ultimo_ + ".rar"; }
    // The work folder of the FTP sources of the last run, as the archive names it.
    std::string PrefixoFtp(const std::string& usuario = ServidorFtpTeste::kUsuario) const;

    std::string destino_;
    EsperaGravada esperas_;

private:
    std::string ultimo_;
};

}  // namespace zel::teste
