#pragma once
// The update check of the configuration program and the tray: the version answer judged, the offered installer
// (the project's Debian package) downloaded into a private folder with its signature checked, and started through
// pkexec apt-get from an argv list only when its signature is valid. Free of windows: each program's download
// window shows its progress and asks its questions.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "shared/cliente_https.h"
#include "shared/comparacao_versao.h"
#include "shared/settings.h"
#include "shared/versao_publicada.h"

namespace zel {

struct OfertaAtualizacao {
    std::string versao;  // four numbers, newer than the program's own
    ArquivoPublicado instalador;
};

struct VerificacaoAtualizacao {
    enum class Resultado {
        Nada,        // no answer text at all: nothing to show
        Mensagem,    // mensagem is to be shown (an error, or the answer itself)
        Atualizado,  // mensagem: "O aplicativo está atualizado!"
        Disponivel,  // oferta holds the newer version and its installer
    };
    Resultado resultado = Resultado::Nada;
    std::string mensagem;
    OfertaAtualizacao oferta;
};

// Asks apiversao/get for the version of versaoLocal (the program's own file version) and judges the answer:
// only a version newer by the rule is offered, and only when the installation has a publisher key and the answer
// offers a signed installer over https.
VerificacaoAtualizacao VerificaAtualizacaoDisponivel(const AcessoApi& api, const std::string& chavesEditor,
                                                     const std::string& versaoLocal, Espera& espera,
                                                     RegraVersao regra = RegraVersao::QuatroNumeros);

// One offered installer: downloaded, checked and started.
class InstaladorAtualizacao {
public:
    InstaladorAtualizacao(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes);

    // Downloads the installer into a new private folder (made exclusively, mode 0700, under the user's temporary
    // folder) as zelbackup_<versao>.deb and checks its signature; a file that fails is deleted. Thread-safe
    // towards Apaga only through the cancel flag: call Apaga after the download has returned.
    ResultadoDownload Baixa(std::function<void(uint64_t recebidos, uint64_t total)> progresso,
                            const std::atomic<bool>* cancelado);
    // The downloaded file (empty before a download).
    const std::string& Arquivo() const { return arquivo_; }
    bool Baixado() const;
    // Checks the file's signature again: empty when it verifies, else why not (Portuguese).
    std::string Confere() const;
    // Checks again and starts /usr/bin/pkexec /usr/bin/apt-get install -y <file> through the launcher (argv, never
    // a shell). Empty when started, else why not. A started installer keeps the file: apt-get reads it after this
    // program has ended (ApagaInstaladoresAnteriores removes it later).
    std::string Inicia(LancadorProcessos& lancador);
    // Deletes the file and its folder, unless they were handed to the installer.
    void Apaga();

    const OfertaAtualizacao& Oferta() const { return oferta_; }

private:
    OfertaAtualizacao oferta_;
    std::string chavesEditor_;
    std::string caCertificados_;
    std::string userAgent_;
    LimitesRemotos limites_;
    std::string pasta_;
    std::string arquivo_;
    bool entregue_ = false;
};

// What earlier downloads left in the user's temporary folder: this user's own installer folders, untouched for an
// hour (a download under way or an installer just started keeps its folder), removed without following links.
void ApagaInstaladoresAnteriores(std::chrono::system_clock::time_point agora = std::chrono::system_clock::now());

// The installer's command line.
std::vector<std::string> ComandoInstalador(const std::string& arquivo);

}  // namespace zel
