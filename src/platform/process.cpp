#include "platform/process.h"
#include "platform/descritor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zel {

namespace {

// The caller's environment with the additions of the options (a key given there replaces the caller's).
std::vector<std::string> MontaAmbiente(const std::map<std::string, std::string>& adicoes) {
    std::vector<std::string> ambiente;
    for (char** e = environ; e && *e; ++e) {
        const char* igual = std::strchr(*e, '=');
        const std::string chave = igual ? std::string(*e, static_cast<std::size_t>(igual - *e)) : std::string(*e);
        if (adicoes.count(chave) == 0) ambiente.emplace_back(*e);
    }
    for (const auto& [chave, valor] : adicoes) ambiente.push_back(chave + "=" + valor);
    return ambiente;
}

std::vector<char*> Ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    p.reserve(textos.size() + 1);
    for (auto& t : textos) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

class AcoesArquivo {
public:
    AcoesArquivo() { posix_spawn_file_actions_init(&acoes_); }
    ~AcoesArquivo() { posix_spawn_file_actions_destroy(&acoes_); }
    posix_spawn_file_actions_t* get() { return &acoes_; }

private:
    posix_spawn_file_actions_t acoes_;
};

class Atributos {
public:
    Atributos() { posix_spawnattr_init(&attr_); }
    ~Atributos() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// The child starts with an empty signal mask and default handlers, whatever the caller ignores or blocks.
void PreparaAtributos(Atributos& atributos, short flagsExtras) {
    sigset_t vazio;
    sigemptyset(&vazio);
    sigset_t todos;
    sigfillset(&todos);
    posix_spawnattr_setsigmask(atributos.get(), &vazio);
    posix_spawnattr_setsigdefault(atributos.get(), &todos);
    posix_spawnattr_setflags(atributos.get(),
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flagsExtras));
}

// Starts the child; returns 0 and the pid, or the errno of the failure.
int Inicia(const std::vector<std::string>& argv, const OpcoesProcesso& opcoes, AcoesArquivo& acoes,
           Atributos& atributos, pid_t& pid) {
    if (argv.empty() || argv[0].empty()) return ENOENT;
    if (!opcoes.pastaTrabalho.empty()) {
        if (int e = posix_spawn_file_actions_addchdir_np(acoes.get(), opcoes.pastaTrabalho.c_str())) return e;
    }
    // No descriptor of this process (databases, sockets) leaks into the child.
    if (int e = posix_spawn_file_actions_addclosefrom_np(acoes.get(), 3)) return e;

    std::vector<std::string> args(argv.begin(), argv.end());
    std::vector<std::string> ambiente = MontaAmbiente(opcoes.ambiente);
    auto pArgs = Ponteiros(args);
    auto pAmbiente = Ponteiros(ambiente);
    const bool buscaNoPath = argv[0].find('/') == std::string::npos;
    return buscaNoPath ? posix_spawnp(&pid, args[0].c_str(), acoes.get(), atributos.get(), pArgs.data(),
                                      pAmbiente.data())
                       : posix_spawn(&pid, args[0].c_str(), acoes.get(), atributos.get(), pArgs.data(),
                                     pAmbiente.data());
}

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// Blocks every signal of the calling thread while it lives, then restores the thread's mask.
class SinaisBloqueados {
public:
    SinaisBloqueados() {
        sigset_t todos;
        sigfillset(&todos);
        pthread_sigmask(SIG_SETMASK, &todos, &anterior_);
    }
    ~SinaisBloqueados() { pthread_sigmask(SIG_SETMASK, &anterior_, nullptr); }
    SinaisBloqueados(const SinaisBloqueados&) = delete;
    SinaisBloqueados& operator=(const SinaisBloqueados&) = delete;

private:
    sigset_t anterior_;
};

// What the child of IniciaPresoAoChamador needs, all prepared before it starts.
struct PreparoFilho {
    char* const* args;
    char* const* ambiente;
    bool buscaNoPath;
    const char* pasta;  // null: the caller's
    bool capturaErros;
    int saida;
    int maiorFd;
    pid_t pai;
    volatile int erro;  // set by the child when it fails before its exec
};

// The child until its exec. It shares the caller's memory (vfork): only system calls, no allocation, and nothing
// written but p.erro.
[[noreturn]] void ExecutaFilho(PreparoFilho& p) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        p.erro = errno;
        _exit(127);
    }
    if (getppid() != p.pai) _exit(127);  // the caller is already gone
    // The caller's handlers must not run here: back to the defaults before any signal is let in.
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    for (int sinal = 1; sinal < NSIG; ++sinal) sigaction(sinal, &padrao, nullptr);
    sigset_t vazio;
    sigemptyset(&vazio);
    sigprocmask(SIG_SETMASK, &vazio, nullptr);
    int nulo = -1;
    const bool pronto =
        dup2(p.saida, STDOUT_FILENO) >= 0 &&
        (p.capturaErros ? dup2(p.saida, STDERR_FILENO) >= 0
                        : (nulo = open("/dev/null", O_WRONLY)) >= 0 && dup2(nulo, STDERR_FILENO) >= 0) &&
        (!p.pasta || chdir(p.pasta) == 0);
    if (pronto) {
        // No descriptor of this process (databases, sockets, locks) leaks into the child.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < p.maiorFd; ++fd) close(fd);
        }
        if (p.buscaNoPath) {
            execvpe(p.args[0], p.args, p.ambiente);
        } else {
            execve(p.args[0], p.args, p.ambiente);
        }
    }
    p.erro = errno;
    _exit(127);
}

// Starts the child with its standard output (and error, or /dev/null) on saida, bound to the calling thread: the
// system kills it when the caller ends, however it ends, so no child outlives a killed program. Returns 0 and the
// pid, or the errno of the failure.
// The child borrows this process's memory until its exec (vfork: no copy of the caller's pages, which costs
// milliseconds in a large program); every signal of the calling thread stays blocked meanwhile, so no handler
// runs on the shared memory.
int IniciaPresoAoChamador(const std::vector<std::string>& argv, const OpcoesProcesso& opcoes, int saida,
                          pid_t& pid) {
    if (argv.empty() || argv[0].empty()) return ENOENT;
    std::vector<std::string> args(argv.begin(), argv.end());
    std::vector<std::string> ambiente = MontaAmbiente(opcoes.ambiente);
    auto pArgs = Ponteiros(args);
    auto pAmbiente = Ponteiros(ambiente);
    struct rlimit limite {};
    PreparoFilho preparo{pArgs.data(),
                         pAmbiente.data(),
                         argv[0].find('/') == std::string::npos,
                         opcoes.pastaTrabalho.empty() ? nullptr : opcoes.pastaTrabalho.c_str(),
                         opcoes.capturaErros,
                         saida,
                         getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY
                             ? static_cast<int>(std::min<rlim_t>(limite.rlim_cur, 1 << 20))
                             : 65536,
                         getpid(),
                         0};

    SinaisBloqueados bloqueio;
    const pid_t filho = vfork();
    if (filho == 0) ExecutaFilho(preparo);
    if (filho < 0) return errno;
    // The child has exec'd or ended: a failure before its exec left its errno.
    if (preparo.erro != 0) {
        int status;
        while (waitpid(filho, &status, 0) < 0 && errno == EINTR) {
        }
        return preparo.erro;
    }
    pid = filho;
    return 0;
}

int CodigoSaida(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The child's output as it is read: every line, or runs of lines with the given start reduced to their last one.
class CapturaSaida {
public:
    CapturaSaida(std::string& saida, const std::string& resumeLinhas) : saida_(saida), prefixo_(resumeLinhas) {}

    void Acrescenta(const char* dados, std::size_t n) {
        if (prefixo_.empty()) {
            saida_.append(dados, n);
            return;
        }
        for (std::size_t i = 0; i < n;) {
            const char* fim = static_cast<const char*>(std::memchr(dados + i, '\n', n - i));
            const std::size_t ate = fim ? static_cast<std::size_t>(fim - dados) + 1 : n;
            linha_.append(dados + i, ate - i);
            i = ate;
            if (fim) FechaLinha();
        }
    }
    // The end of the output: a last line without its break, and a reduced run's last line.
    void Conclui() {
        if (!linha_.empty()) FechaLinha();
        saida_ += retida_;
        retida_.clear();
    }

private:
    void FechaLinha() {
        if (linha_.compare(0, prefixo_.size(), prefixo_) == 0) {
            retida_.swap(linha_);
        } else {
            saida_ += retida_;
            saida_ += linha_;
            retida_.clear();
        }
        linha_.clear();
    }

    std::string& saida_;
    const std::string& prefixo_;
    std::string linha_;   // the line being read
    std::string retida_;  // the last line of the run being reduced
};

// Reads whatever is in the pipe now, without blocking. False at the end of the pipe or on an error.
bool LeDisponivel(int fd, CapturaSaida& saida) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            saida.Acrescenta(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

}  // namespace

ResultadoProcesso ExecutaAguardando(const std::vector<std::string>& argv, const OpcoesProcesso& opcoes) {
    ResultadoProcesso resultado;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        resultado.erro = errno;
        return resultado;
    }
    Descritor leitura(fds[0]);
    Descritor escrita(fds[1]);

    pid_t pid = -1;
    if (int e = IniciaPresoAoChamador(argv, opcoes, escrita.get(), pid)) {
        resultado.erro = e;
        return resultado;
    }
    resultado.iniciado = true;
    escrita.Fecha();
    fcntl(leitura.get(), F_SETFL, fcntl(leitura.get(), F_GETFL) | O_NONBLOCK);

    CapturaSaida captura(resultado.saida, opcoes.resumeLinhas);
    using Relogio = std::chrono::steady_clock;
    constexpr auto kPasso = std::chrono::milliseconds(100);
    auto ultimoAviso = Relogio::now();
    const bool comPrazo = opcoes.prazo.count() > 0;
    const auto limite = Relogio::now() + opcoes.prazo;
    bool fimPipe = false;
    int status = 0;
    for (;;) {
        if (!fimPipe) {
            pollfd p{leitura.get(), POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(kPasso.count()));
            if (r > 0) {
                fimPipe = !LeDisponivel(leitura.get(), captura);
            } else if (r < 0 && errno != EINTR) {
                fimPipe = true;
            }
        }
        const bool bloqueia = fimPipe && !opcoes.aoAguardar && !comPrazo;
        const pid_t w = waitpid(pid, &status, bloqueia ? 0 : WNOHANG);
        if (w == pid) {
            resultado.codigoSaida = CodigoSaida(status);
            break;
        }
        if (w < 0 && errno != EINTR) break;
        if (comPrazo && !resultado.prazoEsgotado && Relogio::now() >= limite) {
            kill(pid, SIGKILL);
            resultado.prazoEsgotado = true;
        }
        if (fimPipe && !bloqueia) std::this_thread::sleep_for(kPasso);
        if (opcoes.aoAguardar) {
            if (Relogio::now() - ultimoAviso >= kPasso) {
                opcoes.aoAguardar();
                ultimoAviso = Relogio::now();
            }
        }
    }
    // Everything the child wrote before it ended is in the pipe now; a grandchild that kept the
    // pipe open does not hold the caller.
    if (!fimPipe) LeDisponivel(leitura.get(), captura);
    captura.Conclui();
    return resultado;
}

int IniciaProcesso(const std::vector<std::string>& argv, const OpcoesProcesso& opcoes, int* erro) {
    AcoesArquivo acoes;
    posix_spawn_file_actions_addopen(acoes.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(acoes.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(acoes.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Atributos atributos;
    // Its own session: the child outlives this program and its terminal.
    PreparaAtributos(atributos, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    if (int e = Inicia(argv, opcoes, acoes, atributos, pid)) {
        if (erro) *erro = e;
        errno = e;
        return -1;
    }
    // Reaped in the background so no zombie is left behind.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    if (erro) *erro = 0;
    return pid;
}

void LancadorReal::Inicia(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        throw std::runtime_error("Caminho de programa inválido para iniciar.");
    int erro = 0;
    if (IniciaProcesso(argv, {}, &erro) < 0)
        throw std::runtime_error("Não foi possível iniciar " + argv[0] + ": " + std::strerror(erro));
}

}  // namespace zel
