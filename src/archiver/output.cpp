/*
 * Sends messages to stdout and, for warnings and errors, to the log. Linha flushes at once, which
 * also pushes out the Adicionado lines buffered before it, so their order holds. The warnings
 * counted decide between exit status 0 and 1.
 */
#include "archiver/output.h"

#include <cstdio>

namespace zel::arquivador {

void Saida::Linha(const std::string& texto) {
    std::fputs((texto + "\r\n").c_str(), stdout);
    std::fflush(stdout);
}

void Saida::Adicionado(const std::string& caminho) {
    std::fputs("Adding    ", stdout);
    std::fputs(caminho.c_str(), stdout);
    std::fputs("\r\n", stdout);
}

void Saida::Aviso(const std::string& caminho, const std::string& motivo) {
    ++avisos_;
    for (const std::string& texto : {"WARNING: Cannot open " + caminho, motivo}) {
        Linha(texto);
        Registra(texto);
    }
}

void Saida::Erro(const std::string& texto) {
    Linha("ERROR: " + texto);
    Registra("ERROR: " + texto);
}

// Opened and closed for each line, so earlier lines outlast a kill.
void Saida::Registra(const std::string& texto) {
    if (arquivoLog_.empty()) return;
    if (std::FILE* log = std::fopen(arquivoLog_.c_str(), "ab")) {
        std::fputs((texto + "\r\n").c_str(), log);
        std::fclose(log);
    }
}

}  // namespace zel::arquivador
