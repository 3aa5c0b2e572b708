/*
 * Tests a Firebird login through the client library opened at run time, so the program itself
 * needs no link to it. BibliotecaFirebird picks the library, and ConectaFirebird loads it, looks
 * up three entry points, attaches, detaches and unloads. The result separates a library that could
 * not be used from a server that refused.
 */
#include "config_app/cliente_firebird.h"

#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "shared/caminhos.h"
#include "shared/ferramentas_banco.h"

namespace zel {

namespace {

constexpr const char* kBiblioteca = "libfbclient.so.2";

// The client's C interface, as its public header declares it.
using StatusIsc = intptr_t;
using AlcaIsc = unsigned int;
using AtachaIsc = StatusIsc (*)(StatusIsc*, short, const char*, AlcaIsc*, short, const char*);
using DesatachaIsc = StatusIsc (*)(StatusIsc*, AlcaIsc*);
using InterpretaFb = int (*)(char*, unsigned, const StatusIsc**);
constexpr char kDpbVersao1 = 1, kDpbUsuario = 28, kDpbSenha = 29;

// Owns the dlopen handle. Function pointers taken from it are valid only while the object lives,
// and copying is barred because a second dlclose would release the handle twice.
class Biblioteca {
public:
    // RTLD_NOW resolves all symbols at once, so an unmet dependency shows up here as a load error
    // and not in the middle of a call.
    explicit Biblioteca(const std::string& caminho) : h_(dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Biblioteca() {
        if (h_) dlclose(h_);
    }
    Biblioteca(const Biblioteca&) = delete;
    Biblioteca& operator=(const Biblioteca&) = delete;
    void* h() const { return h_; }

private:
    void* h_;
};

// The length takes a single byte, so valor may have at most 255 bytes; ConectaFirebird checks that
// first. "SYSDBA" is stored as the item, 6 and the six letters.
void Acrescenta(std::string& dpb, char item, const std::string& valor) {
    dpb += item;
    dpb += static_cast<char>(valor.size());
    dpb += valor;
}

std::string TextoStatus(InterpretaFb interpreta, const StatusIsc* status) {
    std::string texto;
    char linha[512];
    // fb_interpret moves this pointer on to the next message and returns 0 after the last, so the
    // loop works on a copy of the pointer.
    const StatusIsc* vetor = status;
    while (interpreta(linha, sizeof linha, &vetor) > 0) texto += (texto.empty() ? "" : "\n") + std::string(linha);
    return texto;
}

}  // namespace

std::string BibliotecaFirebird(const std::string& pastaPrograma, const std::string& gbak) {
    for (const std::string& pasta : {ComBarra(pastaPrograma), PastaDoCaminho(gbak)}) {
        if (pasta.empty()) continue;
        if (ArquivoConfiavel(pasta + kBiblioteca)) return pasta + kBiblioteca;
    }
    // A bare name makes dlopen search the system's library paths.
    return kBiblioteca;
}

ResultadoFirebird ConectaFirebird(const std::string& biblioteca, const std::string& host, int porta,
                                  const std::string& usuario, const std::string& senha, const std::string& banco) {
    ResultadoFirebird r;
    Biblioteca b(biblioteca);
    if (!b.h()) {
        // Read once into a variable, because dlerror clears the error it returns.
        const char* erro = dlerror();
        r.erro = erro ? erro : "";
        return r;
    }
    auto atacha = reinterpret_cast<AtachaIsc>(dlsym(b.h(), "isc_attach_database"));
    auto desatacha = reinterpret_cast<DesatachaIsc>(dlsym(b.h(), "isc_detach_database"));
    auto interpreta = reinterpret_cast<InterpretaFb>(dlsym(b.h(), "fb_interpret"));
    if (!atacha || !desatacha || !interpreta) {
        r.erro = "isc_attach_database, isc_detach_database ou fb_interpret ausente";
        return r;
    }
    r.carregou = true;
    if (usuario.size() > 255 || senha.size() > 255) {
        r.erro = "Login ou senha longos demais.";
        return r;
    }
    std::string dpb(1, kDpbVersao1);
    Acrescenta(dpb, kDpbUsuario, usuario);
    Acrescenta(dpb, kDpbSenha, senha);
    // Gives, for example, "servidor/3050:/dados/a.fdb".
    const std::string nome = host + "/" + std::to_string(porta) + ":" + banco;
    StatusIsc status[20] = {};
    AlcaIsc alca = 0;
    // A zero length means that the name ends at its terminator. The parameter block is at most 1 +
    // 2 * (2 + 255) = 515 bytes, which fits a short.
    atacha(status, 0, nome.c_str(), &alca, static_cast<short>(dpb.size()), dpb.data());
    if (status[0] == 1 && status[1] != 0) {
        r.erro = TextoStatus(interpreta, status);
        return r;
    }
    // Recorded before the detach, which resets the handle to zero.
    r.conectou = alca != 0;
    desatacha(status, &alca);
    return r;
}

}  // namespace zel
