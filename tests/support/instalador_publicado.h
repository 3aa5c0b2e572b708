#pragma once
// An installer as the vendor publishes it, on a local HTTPS peer: a small Debian-looking file signed with the
// test key for one version, sent in blocks of 4000 bytes. While segura is set the peer holds after the first 40%,
// so a window can be seen while it downloads. Header-only, like the peer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "shared/assinatura.h"
#include "shared/atualizacao_instalador.h"
#include "shared/settings.h"
#include "support/peer_https.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/versao_teste.h"

namespace zel::teste {

class InstaladorPublicado {
public:
    static constexpr size_t kRetidoApos = 24000;  // six blocks: "Baixando atualização (40%)"

    explicit InstaladorPublicado(const std::string& versao) : versao_(versao) {
        PastaTemporaria pasta;
        EscreveArquivo(pasta / "zelbackup.deb", corpo_);
        assinatura_ = AssinaArquivo(ChaveEditor(), versao, pasta / "zelbackup.deb", kTipoInstalador);
        peer_.Servidor().Get("/zelbackup.deb", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t posicao, httplib::DataSink& d) {
                if (posicao >= corpo_.size()) {
                    d.done();
                    return true;
                }
                while (segura && posicao >= kRetidoApos) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return d.write(corpo_.data() + posicao, std::min<size_t>(4000, corpo_.size() - posicao));
            });
        });
        peer_.Inicia();
    }
    ~InstaladorPublicado() { segura = false; }

    // The offer of the version answer; nome: another file of the peer (one it does not have).
    OfertaAtualizacao Oferta(const std::string& nome = "zelbackup.deb") const {
        return {versao_, {peer_.Url() + nome, corpo_.size(), assinatura_}};
    }
    // Settings that trust the peer and the test key.
    static AjustesInstalacao Ajustes() {
        return Configuracao::DeTexto("urls_api=https://127.0.0.1:9/\nca_certificados=" + Certificados().ca +
                                     "\neditor_chave_publica=" + ChaveEditor().Publica() + "\n")
            .Ajustes();
    }

    std::atomic<bool> segura{false};

private:
    std::string versao_;
    std::string corpo_ = "!<arch>\n" + std::string(60000, 'd');
    std::string assinatura_;
    PeerHttps peer_;
};

}  // namespace zel::teste
