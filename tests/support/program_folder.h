#pragma once
// A temporary program folder for running the built programs as the installation would.
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace zel::teste {

class PastaProgramaTeste {
public:
    // Creates a temporary folder (removed with everything in it) and copies the named programs from the build's
    // program folder into it.
    explicit PastaProgramaTeste(const std::vector<std::string>& programas = {});

    // The folder, ending in "/".
    const std::string& Caminho() const { return pasta_.Caminho(); }
    std::string Arquivo(const std::string& nome) const { return pasta_ / nome; }
    // The computer id that the programs of this folder compute (SerialHd): the low 32 bits of its file system id.
    std::string IdComputador() const;

    // Copies a program (or any file) of the build's program folder, keeping its mode; destino empty: same name.
    // ZelBackupTask brings libAmazonS3.so, which it needs to start.
    void CopiaPrograma(const std::string& nome, const std::string& destino = "");
    // Writes zelbackup.conf (mode 0600) with these keys; escala_esperas=0, senha_banco=senha-de-teste and urls_api on a closed loopback port unless
    // given.
    void EscreveConfiguracao(std::map<std::string, std::string> chaves = {});
    void EscreveArquivo(const std::string& nome, const std::string& conteudo) const;
    std::string LeArquivo(const std::string& nome) const;

    // Runs "ZelBackupUpdate Y" (databases, settings, access model), as an installation's set-up does, and then, run
    // as root, gives the folder back to root's group. Whether the installation's system group exists is
    // machine-wide state that other tests change (tests/acesso makes and removes it): a folder that Y gave to the
    // group just before its removal stays writable by a group without a name, which the runner rightly refuses
    // as a parent of its work root, and so does the replacement of a program as its folder. Root's group is what
    // Y leaves where the group does not exist, so the programs find the same folder whenever that happens.
    ResultadoProcesso ExecutaInstalacao() const;

    // Runs a program of the folder and waits for it. Standard output only (stderr discarded) unless the options say
    // otherwise; QT_QPA_PLATFORM=offscreen in its environment.
    ResultadoProcesso Executa(const std::string& programa, const std::vector<std::string>& argumentos = {}) const;
    ResultadoProcesso Executa(const std::string& programa, const std::vector<std::string>& argumentos,
                              OpcoesProcesso opcoes) const;

private:
    PastaTemporaria pasta_;
};

}  // namespace zel::teste
