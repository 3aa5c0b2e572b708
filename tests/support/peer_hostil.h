#pragma once
// An HTTPS peer (the test CA's certificate) whose replies to POST and PUT on chosen paths trickle at 2 bytes a
// second or never end; a test adds routes of its own on Servidor() before Inicia(). Header-only, as PeerHttps.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/peer_https.h"

namespace zel::teste {

class PeerHostil {
public:
    PeerHostil() {
        Rota("/lento/.*", [this](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return !parar_ && sink.is_writable() && sink.write("x", 1);
        });
        Rota("/sem-fim/.*", [this](size_t, httplib::DataSink& sink) {
            static const std::string bloco(64 * 1024, ' ');
            return !parar_ && sink.is_writable() && sink.write(bloco.data(), bloco.size());
        });
    }
    ~PeerHostil() { parar_ = true; }

    httplib::SSLServer& Servidor() { return peer_.Servidor(); }
    void Inicia() { peer_.Inicia(); }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(peer_.Porta()); }

private:
    void Rota(const std::string& padrao, httplib::ContentProviderWithoutLength corpo) {
        const auto responde = [corpo](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", corpo);
        };
        peer_.Servidor().Post(padrao, responde);
        peer_.Servidor().Put(padrao, responde);
    }

    std::atomic<bool> parar_{false};
    PeerHttps peer_;
};

}  // namespace zel::teste
