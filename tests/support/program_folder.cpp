/*
 * Builds a temporary program folder and runs the copied programs in it. Binaries come from
 * ZEL_PROGRAM_DIR, EscreveConfiguracao writes the settings, and ExecutaInstalacao has
 * ZelBackupUpdate prepare the folder. Each run ends in the Executa overload with options, which
 * builds the command line and fills in defaults. A program must have been copied before it is run,
 * ZelBackupUpdate included.
 */
#include "support/program_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "support/test_files.h"
#include "support/installation.h"
#include "support/semeador_tarefas.h"

namespace fs = std::filesystem;

namespace zel::teste {

PastaProgramaTeste::PastaProgramaTeste(const std::vector<std::string>& programas) : pasta_("zel_programa_") {
    for (const auto& programa : programas) CopiaPrograma(programa);
}

std::string PastaProgramaTeste::IdComputador() const {
    return IdComputadorDaPasta(Caminho());
}

// The library test looks at nome, not destino, so a runner copied under another name brings the
// library too. The nested call passes the library's own name, which ends the recursion after one
// level.
void PastaProgramaTeste::CopiaPrograma(const std::string& nome, const std::string& destino) {
    const fs::path origem = fs::path(ZEL_PROGRAM_DIR) / nome;
    const fs::path alvo = Arquivo(destino.empty() ? nome : destino);
    fs::copy_file(origem, alvo, fs::copy_options::overwrite_existing);
    fs::permissions(alvo, fs::status(origem).permissions());
    // The runner loads the S3 library from its own folder at start-up.
    if (nome == "ZelBackupTask" && !fs::exists(Arquivo("libAmazonS3.so"))) CopiaPrograma("libAmazonS3.so");
}

void PastaProgramaTeste::EscreveConfiguracao(std::map<std::string, std::string> chaves) {
    // try_emplace adds only missing keys: a test that passes escala_esperas=1 keeps 1, and one
    // that passes nothing gets 0.
    chaves.try_emplace("escala_esperas", "0");
    chaves.try_emplace("senha_banco", kSenhaTeste);
    // Never the public default: a closed port on loopback unless a test starts the vendor service.
    chaves.try_emplace("urls_api", "https://127.0.0.1:9/");
    std::string texto;
    for (const auto& [chave, valor] : chaves) texto += chave + "=" + valor + "\n";
    const std::string caminho = Arquivo("zelbackup.conf");
    // The mode counts only when this call creates the file; a later call empties the existing file
    // and leaves its mode as it was.
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("não foi possível criar " + caminho);
    // A short write counts as a failure. The outcome is kept in ok so that the descriptor is
    // closed before the throw.
    const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("não foi possível gravar " + caminho);
}

void PastaProgramaTeste::EscreveArquivo(const std::string& nome, const std::string& conteudo) const {
    teste::EscreveArquivo(Arquivo(nome), conteudo);
}

std::string PastaProgramaTeste::LeArquivo(const std::string& nome) const { return teste::LeArquivo(Arquivo(nome)); }

ResultadoProcesso PastaProgramaTeste::ExecutaInstalacao() const {
    const ResultadoProcesso y = Executa("ZelBackupUpdate", {"Y"});
    if (::geteuid() == 0 && ::chown(Caminho().c_str(), 0, 0) != 0)
        throw std::runtime_error("não foi possível devolver " + Caminho() + " ao grupo de root");
    // The program's result goes back as it came, even for a failed run, so the caller has to check
    // it.
    return y;
}

ResultadoProcesso PastaProgramaTeste::Executa(const std::string& programa,
                                              const std::vector<std::string>& argumentos) const {
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    return Executa(programa, argumentos, opcoes);
}

ResultadoProcesso PastaProgramaTeste::Executa(const std::string& programa, const std::vector<std::string>& argumentos,
                                              OpcoesProcesso opcoes) const {
    // The full path makes the folder's own copy run, not a program of the same name found
    // elsewhere.
    std::vector<std::string> argv{Arquivo(programa)};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    opcoes.ambiente.try_emplace("QT_QPA_PLATFORM", "offscreen");
    if (opcoes.pastaTrabalho.empty()) opcoes.pastaTrabalho = Caminho();
    return ExecutaAguardando(argv, opcoes);
}

}  // namespace zel::teste
