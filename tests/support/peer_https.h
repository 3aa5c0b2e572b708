#pragma once
// A small HTTPS server inside the test process (the test CA's certificate), for replies the service never gives.
// Header-only: the test programs that use it link cpp-httplib (through the vendor service's library).
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/vendor_server.h"

namespace zel::teste {

class PeerHttps {
public:
    explicit PeerHttps(std::string endereco = "127.0.0.1")
        : endereco_(std::move(endereco)),
          servidor_(Certificados().certificado.c_str(), Certificados().chave.c_str()) {}
    ~PeerHttps() {
        servidor_.stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::SSLServer& Servidor() { return servidor_; }

    // Call after the routes are set.
    void Inicia() {
        porta_ = servidor_.bind_to_any_port(endereco_);
        thread_ = std::thread([this] { servidor_.listen_after_bind(); });
        while (!servidor_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    int Porta() const { return porta_; }
    std::string Url() const { return "https://" + endereco_ + ":" + std::to_string(porta_) + "/"; }

private:
    std::string endereco_;
    httplib::SSLServer servidor_;
    std::thread thread_;
    int porta_ = 0;
};

}  // namespace zel::teste
