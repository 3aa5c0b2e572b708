/*
 * Produces keys, signatures and programs with chosen versions for update tests. ChaveTeste gets
 * its key pair from openssl, and AssinaArquivo passes the private file to the signing script.
 * VersaoVizinha gives a version of unchanged length, which CopiaComVersao needs because it
 * overwrites the marker inside a binary in place.
 */
#include "support/versao_teste.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/text.h"
#include "support/test_files.h"

namespace zel::teste {

ChaveTeste::ChaveTeste() : pasta_("zel_chave_") {
    privada_ = pasta_ / "editor.pem";
    const auto gera = ExecutaAguardando({"openssl", "genpkey", "-algorithm", "ed25519", "-out", privada_});
    if (gera.codigoSaida != 0) throw std::runtime_error("openssl genpkey: " + gera.saida);
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    // The DER form of an Ed25519 public key ends in the 32 raw bytes, which tail cuts out. The
    // path arrives as $1, so the shell does not parse it. A pipeline returns the status of its
    // last command, base64, so a failing openssl shows up as empty output.
    const auto publica = ExecutaAguardando(
        {"sh", "-c", "openssl pkey -in \"$1\" -pubout -outform DER | tail -c 32 | base64 -w0", "sh", privada_}, opcoes);
    if (publica.codigoSaida != 0 || publica.saida.empty()) throw std::runtime_error("openssl pkey falhou");
    publica_ = Trim(publica.saida);
}

const ChaveTeste& ChaveEditor() {
    static const ChaveTeste chave;
    return chave;
}

const ChaveTeste& OutraChave() {
    // A static of its own, separate from the one in ChaveEditor, so the two keys differ.
    static const ChaveTeste chave;
    return chave;
}

std::string AssinaArquivo(const ChaveTeste& chave, const std::string& versao, const std::string& arquivo,
                          const std::string& tipo) {
    const std::string script = std::string(ZEL_SOURCE_DIR) + "/scripts/assina_versao";
    // An installer is passed with "-" before the file; any other tipo is signed as a package.
    const std::vector<std::string> argv = tipo == "instalador"
                                              ? std::vector<std::string>{script, chave.Privada(), versao, "-", arquivo}
                                              : std::vector<std::string>{script, chave.Privada(), versao, arquivo};
    const auto r = ExecutaAguardando(argv);
    if (r.codigoSaida != 0) throw std::runtime_error("assina_versao: " + r.saida);
    return Trim(LeArquivo(arquivo + ".sig"));
}

std::string VersaoVizinha(int delta) {
    std::string versao = VersaoCompilada();
    const auto ponto = versao.rfind('.');
    const int ultimo = std::stoi(versao.substr(ponto + 1)) + delta;
    std::string nova = versao.substr(0, ponto + 1) + std::to_string(ultimo);
    if (ultimo < 0 || nova.size() != versao.size()) throw std::runtime_error("versão vizinha impossível: " + versao);
    return nova;
}

void CopiaComVersao(const std::string& origem, const std::string& destino, const std::string& versao) {
    std::string bytes = LeArquivo(origem);
    const std::string marca = PrefixoMarcaVersao() + VersaoCompilada();
    const auto pos = bytes.find(marca + '\0');
    if (pos == std::string::npos || versao.size() != std::string(VersaoCompilada()).size())
        throw std::runtime_error("marca de versão não encontrada em " + origem);
    // Only the first marker changes, and equal lengths keep every later byte at its offset.
    bytes.replace(pos + PrefixoMarcaVersao().size(), versao.size(), versao);
    EscreveArquivo(destino, bytes);
    // EscreveArquivo creates a file with default permissions, so the mode is copied for the
    // program to stay executable.
    struct stat st {};
    ::stat(origem.c_str(), &st);
    ::chmod(destino.c_str(), st.st_mode & 07777);
}

// The result is 0 unless corpo exits by itself with another status.
void EscreveProgramaVersao(const std::string& caminho, const std::string& versao, const std::string& corpo) {
    // The marker ends in a NUL, after the exit: the shell never reads it.
    EscreveArquivo(caminho, "#!/bin/sh\n" + corpo + "\nexit 0\n# " + PrefixoMarcaVersao() + versao + '\0' + "\n");
    ::chmod(caminho.c_str(), 0755);
}

}  // namespace zel::teste
