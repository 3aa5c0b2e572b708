#pragma once
// The local file of the editor's connection tests: a folder of its own under the temporary root (random name, made
// exclusively, mode 0700, locked while the test lives) holding the test file (made exclusively, no link followed,
// mode 0600); both go with the object, or at the program's end when the test was left before its upload.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/descritor.h"
#include "shared_qt/em_segundo_plano.h"

namespace zel {

// Shows each step's text while a test runs.
using PassoTeste = std::function<void(const std::string&)>;

class ArquivoTeste {
public:
    explicit ArquivoTeste(const std::string& raiz);
    ~ArquivoTeste();
    ArquivoTeste(const ArquivoTeste&) = delete;
    ArquivoTeste& operator=(const ArquivoTeste&) = delete;

    bool PastaCriada() const { return !pasta_.empty(); }
    // Writes the file nome with the text; false when it could not be made whole.
    bool Escreve(const std::string& nome, const std::string& texto);
    const std::string& Caminho() const { return arquivo_; }

private:
    std::string pasta_;
    std::string arquivo_;
    Descritor trava_;  // the folder, locked: a start-up clean-up leaves it
    std::unique_ptr<SobraAoSair> sobra_;
};

// The local time now in a strftime format.
std::string AgoraFormatado(const char* formato);

// Removes from the folder raiz the test folders that this user's earlier tests left there (a program killed during
// its test): real folders of the effective user named as ArquivoTeste names them, that no live test holds locked and
// made at least a few seconds before agora (a new folder is locked right after it is made), nothing followed
// through a link. The number removed.
int RemovePastasTesteDeixadas(const std::string& raiz,
                              std::chrono::system_clock::time_point agora = std::chrono::system_clock::now());

}  // namespace zel
