#pragma once
// Loopback ports for tests of clients: one where nothing listens, one that takes connections and never answers.
#include <string>

namespace zel::teste {

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
int PortaFechada();

// A socket listening on 127.0.0.1 and a free port. Connections wait in its backlog and are never answered;
// closing it resets them, so hung clients fail at once.
class PortaEscuta {
public:
    explicit PortaEscuta(int fila = 128);
    ~PortaEscuta() { Fecha(); }
    PortaEscuta(const PortaEscuta&) = delete;
    PortaEscuta& operator=(const PortaEscuta&) = delete;

    int Porta() const { return porta_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(porta_) + "/"; }
    // A connection is waiting, within 200 ms.
    bool RecebeuConexao() const;
    void Fecha();

private:
    int fd_ = -1;
    int porta_ = 0;
};

}  // namespace zel::teste
