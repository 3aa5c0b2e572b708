// Uploads one file through the FTP client layer (STOR) and prints the seconds it took.
// Usage: ftp_upload_client HOST PORT USER LOCAL_FILE REMOTE_NAME; the password comes from ZEL_FTP_SENHA.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/ftp_client.h"

int main(int argc, char** argv) {
    if (argc != 6 || !std::getenv("ZEL_FTP_SENHA")) {
        std::fprintf(stderr, "uso: ZEL_FTP_SENHA=... %s HOST PORTA USUARIO ARQUIVO NOME_REMOTO\n", argv[0]);
        return 2;
    }
    zel::ConfiguracaoFtp c;
    c.host = argv[1];
    c.porta = std::atoi(argv[2]);
    c.usuario = argv[3];
    c.senha = std::getenv("ZEL_FTP_SENHA");
    try {
        zel::ClienteFtp cliente;
        cliente.Configura(c);
        const auto inicio = std::chrono::steady_clock::now();
        cliente.Conecta();
        cliente.Envia(argv[4], argv[5]);
        cliente.Desconecta();
        const std::chrono::duration<double> tempo = std::chrono::steady_clock::now() - inicio;
        std::printf("%.3f\n", tempo.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
