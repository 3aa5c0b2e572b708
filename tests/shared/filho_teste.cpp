// When the test program is started with "--zel-filho", it plays a small console program and exits before
// any test runs. Modes:
//   saida N           N bytes of PadraoSaida on stdout, then "ERRO-FIM\n" on stderr
//   dorme MS          sleeps
//   ambiente NOME     prints the variable's value, or "(ausente)"
//   pasta             prints the working folder
//   sai N             exits with status N
//   sinal N           kills itself with signal N
//   neto MS           leaves a grandchild holding stdout for MS, prints "pai\n" and exits
//   anexa ARQ ID N T  appends N lines of T bytes (tagged ID) with AdLinhaTxt
//   sinais            prints its blocked and ignored signal sets (the SigBlk and SigIgn lines of the system)
//   pid-dorme ARQ MS  writes its pid into ARQ (renamed into place), then sleeps
//   espera-filho ARQ MS  runs "pid-dorme ARQ MS" through ExecutaAguardando
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apoio_teste.h"
#include "platform/process.h"
#include "shared/files.h"
#include "support/child_mode.h"

namespace {

void EscreveFd(int fd, const std::string& texto) {
    std::size_t feito = 0;
    while (feito < texto.size()) {
        const ssize_t n = write(fd, texto.data() + feito, texto.size() - feito);
        if (n <= 0) _exit(90);
        feito += static_cast<std::size_t>(n);
    }
}

void Dorme(const std::string& ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(ms))); }

[[noreturn]] void ExecutaModo(const std::vector<std::string>& a) {
    const std::string& modo = a.at(0);
    if (modo == "saida") {
        // In pieces, so the reader sees many chunks.
        const std::string texto = zel::teste::PadraoSaida(std::stoul(a.at(1)));
        for (std::size_t i = 0; i < texto.size(); i += 10000) EscreveFd(1, texto.substr(i, 10000));
        EscreveFd(2, "ERRO-FIM\n");
    } else if (modo == "dorme") {
        Dorme(a.at(1));
    } else if (modo == "ambiente") {
        const char* v = std::getenv(a.at(1).c_str());
        EscreveFd(1, v ? v : "(ausente)");
    } else if (modo == "pasta") {
        char pasta[4096];
        EscreveFd(1, getcwd(pasta, sizeof pasta) ? pasta : "?");
    } else if (modo == "sai") {
        _exit(std::stoi(a.at(1)));
    } else if (modo == "sinal") {
        raise(std::stoi(a.at(1)));
    } else if (modo == "neto") {
        if (fork() == 0) {
            Dorme(a.at(1));
            _exit(0);
        }
        EscreveFd(1, "pai\n");
    } else if (modo == "anexa") {
        const std::string id = a.at(2);
        const int n = std::stoi(a.at(3));
        const std::size_t tamanho = std::stoul(a.at(4));
        for (int i = 0; i < n; ++i) {
            std::string linha = id + ":" + std::to_string(i) + ":";
            linha.append(tamanho - linha.size(), id[0]);
            zel::AdLinhaTxt(a.at(1), linha, false);
        }
    } else if (modo == "sinais") {
        std::ifstream status("/proc/self/status");
        std::string linha, texto;
        while (std::getline(status, linha))
            if (linha.rfind("SigBlk:", 0) == 0 || linha.rfind("SigIgn:", 0) == 0) texto += linha + "\n";
        EscreveFd(1, texto);
    } else if (modo == "pid-dorme") {
        {
            std::ofstream(a.at(1) + ".tmp") << getpid();
        }
        if (std::rename((a.at(1) + ".tmp").c_str(), a.at(1).c_str()) != 0) _exit(91);
        Dorme(a.at(2));
    } else if (modo == "espera-filho") {
        zel::ExecutaAguardando(zel::teste::ArgvFilho({"pid-dorme", a.at(1), a.at(2)}));
    } else {
        _exit(99);
    }
    _exit(0);
}

const bool kModoFilho = [] {
    if (const auto argumentos = zel::teste::ArgumentosModoFilho("--zel-filho")) ExecutaModo(*argumentos);
    return false;
}();

}  // namespace
