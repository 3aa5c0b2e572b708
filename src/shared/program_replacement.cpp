#include "shared/program_replacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/copia_arquivo.h"
#include "platform/process.h"
#include "platform/system.h"

namespace zel {

bool TrocaVersaoPendente(const std::string& executavel) {
    const std::string antigo = executavel + ".old";
    const std::string novo = executavel + ".ver";
    ::unlink(antigo.c_str());

    struct stat st {};
    if (::stat(novo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Keep the running file as ".old" first (a hard link, or a copy where links are refused), then rename the new
    // file over the executable in one step: the folder always holds an executable.
    if (::link(executavel.c_str(), antigo.c_str()) != 0) {
        OpcoesCopia opcoes;
        opcoes.modoDaOrigem = true;
        std::string erro;
        if (!CopiaArquivo(executavel, antigo, opcoes, erro)) {
            ::unlink(antigo.c_str());
            return false;
        }
    }
    // The unpacked file may have lost its execute bits: give them wherever it can be read.
    const mode_t leitura = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(novo.c_str(), (st.st_mode & 07777) | S_IXUSR | (leitura >> 2));
    return ::rename(novo.c_str(), executavel.c_str()) == 0;
}

void AplicaVersaoPendente(const std::vector<std::string>& argumentos, const std::function<void()>& antesDeIniciar) {
    const std::string executavel = CaminhoExecutavel();
    if (!TrocaVersaoPendente(executavel)) return;
    if (antesDeIniciar) antesDeIniciar();
    std::vector<std::string> comando{executavel};
    if (argumentos.size() > 1) comando.insert(comando.end(), argumentos.begin() + 1, argumentos.end());
    IniciaProcesso(comando);
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace zel
