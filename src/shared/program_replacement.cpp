#include "shared/program_replacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/acesso_grupo.h"
#include "platform/copia_arquivo.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/web_api.h"

namespace zel {
namespace {

// Set in the environment of the copy that a replacement starts.
constexpr const char* kMarcaRecemTrocado = "ZEL_VERSAO_APLICADA";

// Root's, the system group of the installation's users, or one of this program's groups.
bool GrupoDoPrograma(gid_t grupo) {
    if (grupo == 0 || grupo == ::getegid() || grupo == GrupoDoSistema()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> grupos(static_cast<size_t>(n));
    const int lidos = ::getgroups(n, grupos.data());
    for (int i = 0; i < lidos; ++i)
        if (grupos[static_cast<size_t>(i)] == grupo) return true;
    return false;
}

// Owned by root or by this program's user, writable by no one else but a group of this program.
bool DonoConfiavel(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
    if (st.st_mode & S_IWOTH) return false;
    return !(st.st_mode & S_IWGRP) || GrupoDoPrograma(st.st_gid);
}

}  // namespace

bool TrocaVersaoPendente(const std::string& executavel, std::string* erro) {
    const std::string antigo = ArquivoVersaoAntiga(executavel);
    const std::string novo = ArquivoVersaoNova(executavel);
    const auto falha = [&](const std::string& motivo) {
        if (erro) *erro = motivo;
        return false;
    };

    struct stat st {};
    if (::lstat(novo.c_str(), &st) != 0) return false;
    struct stat pasta {};
    const std::string nomePasta = std::filesystem::path(executavel).parent_path().string();
    if (!S_ISREG(st.st_mode) || !DonoConfiavel(st) || ::stat(nomePasta.empty() ? "." : nomePasta.c_str(), &pasta) != 0 ||
        !DonoConfiavel(pasta))
        return falha("Nova versão recusada (dono ou permissões inseguras): " + novo);
    // Keep the running file as ".old" first (a hard link, or a copy where links are refused), then rename the new
    // file over the executable in one step: the folder always holds an executable.
    ::unlink(antigo.c_str());
    if (::link(executavel.c_str(), antigo.c_str()) != 0) {
        OpcoesCopia opcoes;
        opcoes.modoDaOrigem = true;
        std::string erroCopia;
        if (!CopiaArquivo(executavel, antigo, opcoes, erroCopia)) {
            ::unlink(antigo.c_str());
            return falha("Não foi possível guardar " + executavel + ": " + erroCopia);
        }
    }
    // The unpacked file may have lost its execute bits: give them wherever it can be read.
    const mode_t leitura = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(novo.c_str(), (st.st_mode & 07777) | S_IXUSR | (leitura >> 2));
    if (::rename(novo.c_str(), executavel.c_str()) != 0)
        return falha("Não foi possível renomear " + novo + ": " + std::strerror(errno));
    // A rename between two names of one file does nothing: the ".ver" would be found again at every start.
    struct stat resto {};
    if (::lstat(novo.c_str(), &resto) == 0) return falha("Não foi possível aplicar " + novo + ": o arquivo continua lá.");
    return true;
}

void AplicaVersaoPendente(const std::vector<std::string>& argumentos, const std::function<void()>& antesDeIniciar) {
    const bool recemTrocado = std::getenv(kMarcaRecemTrocado) != nullptr;
    ::unsetenv(kMarcaRecemTrocado);
    const std::string executavel = CaminhoExecutavel();
    std::string erro;
    struct stat st {};
    if (recemTrocado && ::lstat(ArquivoVersaoNova(executavel).c_str(), &st) == 0) {
        erro = "Nova versão encontrada de novo logo após a troca; ela não será aplicada: " + ArquivoVersaoNova(executavel);
    } else if (TrocaVersaoPendente(executavel, &erro)) {
        if (antesDeIniciar) antesDeIniciar();
        std::vector<std::string> comando{executavel};
        if (argumentos.size() > 1) comando.insert(comando.end(), argumentos.begin() + 1, argumentos.end());
        OpcoesProcesso opcoes;
        opcoes.ambiente.emplace(kMarcaRecemTrocado, "1");
        IniciaProcesso(comando, opcoes);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (!erro.empty()) FuncaoOnException(erro, "AplicaVersaoPendente");
}

}  // namespace zel
