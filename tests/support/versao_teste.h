#pragma once
// Releases made at test time: an Ed25519 publisher key, signatures made by scripts/assina_versao, and copies of
// programs that carry another version marker.
#include <string>

#include "support/temp_folder.h"

namespace zel::teste {

// A key pair made with openssl genpkey in a temporary folder.
class ChaveTeste {
public:
    ChaveTeste();
    const std::string& Privada() const { return privada_; }  // the PEM file
    // The public key as editor_chave_publica takes it (base64 of the raw key).
    const std::string& Publica() const { return publica_; }

private:
    PastaTemporaria pasta_;
    std::string privada_;
    std::string publica_;
};

// The publisher's key of the test process and another one, made once on first use.
const ChaveTeste& ChaveEditor();
const ChaveTeste& OutraChave();

// Signs arquivo as tipo ("pacote" or "instalador") of versao with scripts/assina_versao; returns the signature
// (the text of arquivo.sig, without its line break). Throws std::runtime_error when the script fails.
std::string AssinaArquivo(const ChaveTeste& chave, const std::string& versao, const std::string& arquivo,
                          const std::string& tipo);

// This build's version with its fourth number moved by delta ("3.0.0.1" and +1: "3.0.0.2"); the same length.
std::string VersaoVizinha(int delta);

// Copies a program of the build folder (or any file holding this build's marker) to destino with its version
// marker changed to versao (of the same length), keeping the mode.
void CopiaComVersao(const std::string& origem, const std::string& destino, const std::string& versao);

// A small program of the given version: a shell script that runs corpo (sh) and carries the marker after it.
void EscreveProgramaVersao(const std::string& caminho, const std::string& versao, const std::string& corpo = "exit 0");

}  // namespace zel::teste
