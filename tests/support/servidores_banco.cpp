/*
 * Prepares, starts, queries and stops real database servers for the tests. Lanca does the fork and
 * exec for both the long-lived servers and the one-off commands run as another account; commands
 * run as this user go through ExecutaAguardando. A server's data folder must exist before its
 * start, and each start picks a port, launches the process and polls in AguardaPronto until it
 * answers. SetUp drives the three servers and gathers their errors, and Servidores() hands the
 * registered environment to the tests. Failures travel as std::runtime_error, with the log or the
 * command's output in the text where there is one.
 */
#include "support/servidores_banco.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "shared/ferramentas_banco.h"
#include "support/test_files.h"
#include "support/ports.h"

extern char** environ;

namespace zel::teste {

namespace {

using namespace std::chrono_literals;

// With trocar false the child keeps the current user and the zeros in uid and gid are not used,
// though 0 would mean root.
struct Conta {
    bool trocar = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account to run as: usuario when this process is root, else this user.
Conta ContaDe(const std::string& usuario) {
    Conta conta;
    if (geteuid() != 0 || usuario.empty()) return conta;
    const passwd* p = getpwnam(usuario.c_str());
    if (p == nullptr) throw std::runtime_error("Usuário " + usuario + " não existe (instale os pacotes do servidor).");
    conta.trocar = true;
    conta.uid = p->pw_uid;
    conta.gid = p->pw_gid;
    return conta;
}

// Does nothing unless this process is root and a user is given, the same rule by which the child
// changes account, so folder and process end up with the same owner.
void DonoDe(const std::string& caminho, const std::string& usuario) {
    const Conta conta = ContaDe(usuario);
    if (conta.trocar && chown(caminho.c_str(), conta.uid, conta.gid) != 0)
        throw std::runtime_error("chown " + caminho + ": " + std::strerror(errno));
}

// This process's environment with adicoes in place of the entries of the same name. An inherited
// PGUSER=ana and an added PGUSER=zel_pg give just PGUSER=zel_pg, not two entries of which a
// program might take either.
std::vector<std::string> ComAmbiente(const std::map<std::string, std::string>& adicoes) {
    std::vector<std::string> ambiente;
    for (char** e = environ; e && *e; ++e) {
        const std::string par = *e;
        const std::string chave = par.substr(0, par.find('='));
        if (adicoes.count(chave) == 0) ambiente.push_back(par);
    }
    for (const auto& [chave, valor] : adicoes) ambiente.push_back(chave + "=" + valor);
    return ambiente;
}

// The result points into textos, which must outlive it and not change meanwhile; the null at the
// end is how execve finds the end of the list.
std::vector<char*> Ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    for (auto& t : textos) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// fork + exec as the account; stdout and stderr into saida (a descriptor), dies with this process when morre.
pid_t Lanca(const std::vector<std::string>& argv, const Conta& conta, const std::string& pasta, int saida,
            const std::map<std::string, std::string>& adicoes, bool morre) {
    // All memory is taken before the fork. Another thread may hold the allocator's lock at that
    // moment, and in the child nobody would ever release it.
    std::vector<std::string> args = argv;
    std::vector<std::string> ambiente = ComAmbiente(adicoes);
    auto pArgs = Ponteiros(args);
    auto pAmbiente = Ponteiros(ambiente);
    const pid_t pai = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int nulo = open("/dev/null", O_RDONLY);
        dup2(nulo, 0);
        // The copies made by dup2 stay open across execve, while saida itself, opened
        // close-on-exec by the callers, goes away.
        dup2(saida, 1);
        dup2(saida, 2);
        if (!pasta.empty() && chdir(pasta.c_str()) != 0) _exit(126);
        if (conta.trocar) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. setgroups drops root's extra groups, which setuid would leave in place.
            if (setgroups(0, nullptr) != 0 || setgid(conta.gid) != 0 || setuid(conta.uid) != 0) _exit(126);
        }
        // After the change of user, which clears it.
        if (morre) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent ended between fork and prctl, no signal will come any more; the child
            // notices by its new parent and leaves.
            if (getppid() != pai) _exit(125);
        }
        execve(pArgs[0], pArgs.data(), pAmbiente.data());
        // Reached when execve fails. The codes tell the steps apart: 125 parent gone, 126 folder
        // or account, 127 program not run.
        _exit(127);
    }
    return pid;
}

// Waits until pronto() or the server ends or 90 s pass (a loaded CI machine is slow).
void AguardaPronto(ProcessoServidorBanco& processo, const std::string& log, const std::function<bool()>& pronto) {
    const auto limite = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < limite) {
        // Asked before pronto(), so a server that dies at start is reported at once with its log
        // instead of after the whole wait.
        if (!processo.Vivo()) throw std::runtime_error("O servidor terminou ao iniciar:\n" + LeArquivo(log));
        if (pronto()) return;
        std::this_thread::sleep_for(100ms);
    }
    throw std::runtime_error("O servidor não ficou pronto:\n" + LeArquivo(log));
}

bool Termina(const std::vector<std::string>& argv) {
    const ResultadoProcesso r = ExecutaAguardando(argv);
    return r.iniciado && r.codigoSaida == 0;
}

// The first executable match in the order of the folders wins, as in a shell.
std::string ProcuraPrograma(const std::string& nome) {
    for (const std::string& pasta : PastasDoPath())
        if (access((pasta + "/" + nome).c_str(), X_OK) == 0) return pasta + "/" + nome;
    throw std::runtime_error(nome + " não encontrado: instale as dependências (scripts/install_deps).");
}

// MariaDB for tests: no binary log, little memory, no waiting for the disk; run as root when this is root.
std::vector<std::string> OpcoesMariaDB() {
    std::vector<std::string> opcoes{"--skip-log-bin", "--innodb-buffer-pool-size=16M", "--innodb-log-file-size=8M",
                                    "--innodb-flush-log-at-trx-commit=0", "--innodb-doublewrite=0"};
    // mariadbd refuses to run as root unless told so by this option.
    if (geteuid() == 0) opcoes.push_back("--user=root");
    return opcoes;
}

// A literal of SQL with its quotes doubled.
std::string LiteralSql(const std::string& texto) {
    std::string saida = "'";
    for (const char c : texto) {
        if (c == '\'') saida += '\'';
        // MariaDB by default reads a backslash in a literal as an escape, so it is doubled as
        // well: a'b\c becomes 'a''b\\c'.
        if (c == '\\') saida += '\\';
        saida += c;
    }
    return saida + "'";
}

// A TCP connection to 127.0.0.1:porta is accepted.
bool AceitaConexao(int porta) {
    // Shows that the port is listening, not that a login would work; the connection is closed
    // without a byte sent.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<uint16_t>(porta));
    const bool aceita = connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
    close(fd);
    return aceita;
}

// Set by SetUp and not owned here.
ServidoresBanco* registrado = nullptr;

}  // namespace

void ProcessoServidorBanco::Inicia(const std::vector<std::string>& argv, const std::string& usuario,
                                   const std::string& pasta, const std::string& log,
                                   const std::map<std::string, std::string>& ambiente) {
    const int saida = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (saida < 0) throw std::runtime_error("log " + log + ": " + std::strerror(errno));
    try {
        pid_ = Lanca(argv, ContaDe(usuario), pasta, saida, ambiente, true);
    } catch (...) {
        close(saida);
        throw;
    }
    // The child has its own copies as stdout and stderr, so the parent's descriptor is not needed
    // after the launch.
    close(saida);
}

bool ProcessoServidorBanco::Vivo() {
    if (pid_ <= 0) return false;
    int status = 0;
    // This call also reaps the child. pid_ must then be forgotten, since the system may give the
    // number to another process and Para would signal that one.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ProcessoServidorBanco::Para() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // 300 tries of 100 ms make the 30 s, time for a database to close its files before SIGKILL.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ExecutaComo(const std::vector<std::string>& argv, const std::string& usuario,
                        const std::map<std::string, std::string>& ambiente) {
    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid;
    try {
        // Starts in "/", which the other account can enter even when this process's current folder
        // is closed to it. It is not tied to this thread's life, as the call waits for its end
        // anyway.
        pid = Lanca(argv, ContaDe(usuario), "/", canal[1], ambiente, false);
    } catch (...) {
        close(canal[0]);
        close(canal[1]);
        throw;
    }
    // With this copy of the writing end open, the loop below would never see the end of the
    // output.
    close(canal[1]);
    std::string saida;
    char buffer[4096];
    // Reads to the end before waiting for the child: the other way round, a child that fills the
    // pipe would block on writing while this process waits for it. A read broken off by a signal
    // is tried again.
    for (ssize_t n; (n = read(canal[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        saida.append(buffer, static_cast<size_t>(n));
    }
    close(canal[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv.front() + " falhou:\n" + saida);
    return saida;
}

std::string ExecutaOuFalha(const std::vector<std::string>& argv, const std::map<std::string, std::string>& ambiente) {
    OpcoesProcesso opcoes;
    opcoes.ambiente = ambiente;
    const ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
    if (!r.iniciado || r.codigoSaida != 0) throw std::runtime_error(argv.front() + " falhou:\n" + r.saida);
    return r.saida;
}

// PostgreSQL ------------------------------------------------------------------------------------------------------

void ServidorPostgreSQL::Prepara() {
    const std::vector<std::string> versoes = ObtemListaPgDump();
    if (versoes.empty()) throw std::runtime_error("PostgreSQL não instalado: rode scripts/install_deps.");
    pgDump_ = versoes.front();
    pasta_ = std::make_unique<PastaTemporaria>("zel_pg_");
    const std::string pasta = pasta_->Raiz();
    // initdb does not run as root, so the folder and the password file go to the account that will
    // read and write them.
    DonoDe(pasta, "postgres");
    const std::string senha = *pasta_ / "senha";
    EscreveArquivo(senha, kSenha);
    DonoDe(senha, "postgres");
    const std::string dados = *pasta_ / "dados";
    // The password comes from a file, so it is not among the arguments. With scram-sha-256 for all
    // connections, even local clients must log in, which is what Credenciais() is for.
    ExecutaComo({Programa("initdb"), "--no-sync", "-D", dados, "-U", kUsuario, "--pwfile=" + senha, "-A",
                 "scram-sha-256", "-E", "UTF8", "--locale=C"},
                "postgres");
}

void ServidorPostgreSQL::Inicia() {
    // Picked here rather than in Prepara, so little time passes before the server takes it.
    porta_ = PortaFechada();
    const std::string log = *pasta_ / "servidor.log";
    const std::string pasta = pasta_->Raiz();
    const std::string dados = *pasta_ / "dados";
    // The Unix socket goes to the test's own folder with -k, away from the default place of an
    // installed server. fsync and full_page_writes off give up surviving a crash for speed, which
    // throwaway data allows.
    processo_.Inicia({Programa("postgres"), "-D", dados, "-p", std::to_string(porta_), "-k", pasta, "-c",
                      "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "full_page_writes=off"},
                     "postgres", pasta, log);
    AguardaPronto(processo_, log, [&] {
        // pg_isready needs no login: status 0 means that the server accepts connections.
        return Termina({Programa("pg_isready"), "-q", "-h", "127.0.0.1", "-p", std::to_string(porta_)});
    });
}

std::string ServidorPostgreSQL::Programa(const std::string& nome) const {
    // Keeps the path up to and including the last slash: "/x/bin/pg_dump" and "psql" give
    // "/x/bin/psql". Tools and server thus come from one version. Without a slash, npos + 1 is 0
    // and the bare name is left.
    return pgDump_.substr(0, pgDump_.rfind('/') + 1) + nome;
}

std::map<std::string, std::string> ServidorPostgreSQL::Credenciais() const {
    return {{"PGUSER", kUsuario}, {"PGPASSWORD", kSenha}};
}

std::string ServidorPostgreSQL::Sql(const std::string& banco, const std::string& sql) const {
    // -X skips the user's psqlrc, which could change the output, and -w makes psql fail instead of
    // waiting for a password to be typed.
    return ExecutaOuFalha({Programa("psql"), "-X", "-w", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                           "-p", std::to_string(porta_), "-d", banco, "-c", sql},
                          Credenciais());
}

// MariaDB ---------------------------------------------------------------------------------------------------------

void ServidorMariaDB::Prepara() {
    pasta_ = std::make_unique<PastaTemporaria>("zel_my_");
    const std::string dados = *pasta_ / "dados";
    // --no-defaults has to be the first option, and keeps the machine's own configuration out. The
    // "normal" method gives root an empty password instead of a login tied to the system user, so
    // the later -uroot calls work over TCP.
    std::vector<std::string> instala{ProcuraPrograma("mariadb-install-db"), "--no-defaults", "--datadir=" + dados,
                                     "--auth-root-authentication-method=normal", "--skip-test-db"};
    for (std::string& opcao : OpcoesMariaDB()) instala.push_back(std::move(opcao));
    // With an empty user the account is not changed; when this process is root, OpcoesMariaDB says
    // so to the server.
    ExecutaComo(instala, "");
}

void ServidorMariaDB::Inicia() {
    const std::string dados = *pasta_ / "dados";
    porta_ = PortaFechada();
    const std::string log = *pasta_ / "servidor.log";
    std::vector<std::string> argv{ProcuraPrograma("mariadbd"), "--no-defaults", "--datadir=" + dados,
                                  "--port=" + std::to_string(porta_), "--bind-address=127.0.0.1",
                                  "--socket=" + (*pasta_ / "sock"), "--pid-file=" + (*pasta_ / "pid")};
    for (std::string& opcao : OpcoesMariaDB()) argv.push_back(std::move(opcao));
    processo_.Inicia(argv, "", pasta_->Raiz(), log);
    AguardaPronto(processo_, log, [&] {
        return Termina({ProcuraPrograma("mysqladmin"), "--no-defaults", "-h127.0.0.1", "-P" + std::to_string(porta_),
                        "-uroot", "ping"});
    });
    // An account in MariaDB is a name plus a host, so both are made: 'zel_my'@'localhost' and
    // 'zel_my'@'%'. The login then works whether the server sees the client as localhost or by an
    // address. Root creates them, so this must follow the wait above.
    for (const char* host : {"localhost", "%"}) {
        const std::string conta = LiteralSql(kUsuario) + "@" + LiteralSql(host);
        Sql("CREATE USER " + conta + " IDENTIFIED BY " + LiteralSql(kSenha) + "; GRANT ALL ON *.* TO " + conta + ";");
    }
}

std::string ServidorMariaDB::Sql(const std::string& sql) const {
    return ExecutaOuFalha({ProcuraPrograma("mysql"), "--no-defaults", "-h127.0.0.1", "-P" + std::to_string(porta_),
                           "-uroot", "-N", "-B", "-e", sql});
}

// Firebird --------------------------------------------------------------------------------------------------------

void ServidorFirebird::Inicia() {
    // ISC_PASSWORD="..." in the file the package wrote.
    const std::string arquivo = LeArquivo("/etc/firebird/3.0/SYSDBA.password");
    const size_t inicio = arquivo.find("ISC_PASSWORD=");
    if (inicio == std::string::npos)
        throw std::runtime_error("Senha do SYSDBA não encontrada (pacote firebird3.0-server instalado?).");
    // "ISC_PASSWORD=" has 13 characters. From ISC_PASSWORD="abc" this takes the 5 characters "abc"
    // with quotes, and the next line leaves abc. On a last line without a break, find gives npos
    // and substr simply stops at the end of the text.
    std::string valor = arquivo.substr(inicio + 13, arquivo.find('\n', inicio) - inicio - 13);
    if (valor.size() >= 2 && valor.front() == '"') valor = valor.substr(1, valor.size() - 2);
    senha_ = valor;

    pasta_ = std::make_unique<PastaTemporaria>("zel_fb_");
    DonoDe(pasta_->Raiz(), "firebird");
    // NovaPasta builds on pasta_, so the temporary folder has to exist and belong to the server's
    // user first.
    pastaBancos_ = NovaPasta("bancos");
    porta_ = PortaFechada();
    const std::string log = *pasta_ / "servidor.log";
    // Its lock files in its own folder: another Firebird of the machine keeps its own.
    processo_.Inicia({"/usr/sbin/firebird", "-p", std::to_string(porta_)}, "firebird", pasta_->Raiz(), log,
                     {{"FIREBIRD_LOCK", *pasta_ / "travas"}});
    AguardaPronto(processo_, log, [&] { return AceitaConexao(porta_); });
}

std::string ServidorFirebird::NovaPasta(const std::string& nome) const {
    const std::string pasta = *pasta_ / nome;
    // A folder that exists already is accepted, so asking twice for a name gives the same folder
    // with its contents.
    if (mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("mkdir " + pasta + ": " + std::strerror(errno));
    DonoDe(pasta, "firebird");
    return pasta + "/";
}

std::map<std::string, std::string> ServidorFirebird::Credenciais() const {
    return {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", senha_}};
}

std::string ServidorFirebird::Sql(const std::string& banco, const std::string& script) const {
    // The script has the same name in every call, so two calls on one server must not overlap. -b
    // makes isql-fb stop at the first error and end with a failure status, which becomes the
    // exception.
    const std::string arquivo = *pasta_ / "script.sql";
    EscreveArquivo(arquivo, script);
    return ExecutaOuFalha({ProcuraPrograma("isql-fb"), "-q", "-b", "-i", arquivo, Conexao(banco)}, Credenciais());
}

void ServidorFirebird::CriaBanco(const std::string& banco, const std::string& script) const {
    const std::string arquivo = *pasta_ / "cria.sql";
    // The name goes through Conexao, so the server creates the file and its user owns it. isql-fb
    // gets no database argument below: the CREATE DATABASE also connects, and script runs in the
    // new database.
    EscreveArquivo(arquivo, "CREATE DATABASE " + LiteralSql(Conexao(banco)) + " USER 'SYSDBA' PASSWORD " +
                                LiteralSql(senha_) + ";\n" + script + "\nCOMMIT;\n");
    ExecutaOuFalha({ProcuraPrograma("isql-fb"), "-q", "-b", "-i", arquivo}, Credenciais());
}

// The three at once --------------------------------------------------------------------------------------------

void ServidoresBanco::SetUp() {
    registrado = this;
    postgresql = std::make_unique<ServidorPostgreSQL>();
    mariadb = std::make_unique<ServidorMariaDB>();
    firebird = std::make_unique<ServidorFirebird>();
    std::string erros;
    std::mutex trava;
    // Turns an exception into a line of erros. One that left a thread's function would end the
    // whole program; the mutex is there because two steps run at once.
    auto passo = [&](const char* nome, const std::function<void()>& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> guarda(trava);
            erros += std::string(nome) + ": " + e.what() + "\n";
        }
    };
    // The slow data folders at once; the servers from this thread, whose end is the program's (a server gets
    // SIGTERM when the thread that started it ends).
    std::thread pg([&] { passo("PostgreSQL", [&] { postgresql->Prepara(); }); });
    std::thread my([&] { passo("MariaDB", [&] { mariadb->Prepara(); }); });
    pg.join();
    my.join();
    // Servers start only when both data folders are ready, since Inicia needs what Prepara made.
    // One server failing here does not keep the others from being tried, so one run shows all the
    // errors.
    if (erros.empty()) {
        passo("PostgreSQL", [&] { postgresql->Inicia(); });
        passo("MariaDB", [&] { mariadb->Inicia(); });
        passo("Firebird", [&] { firebird->Inicia(); });
    }
    if (!erros.empty()) {
        // Stops the servers that did start. It comes before FAIL(), which returns from the
        // function.
        TearDown();
        FAIL() << erros;
    }
}

void ServidoresBanco::TearDown() {
    // Destroying each object stops its server: processo_ is declared after pasta_ and so is
    // destroyed first, and the process has ended before its folder object goes.
    postgresql.reset();
    mariadb.reset();
    firebird.reset();
}

ServidoresBanco& Servidores() {
    if (registrado == nullptr) throw std::runtime_error("ServidoresBanco não registrado.");
    return *registrado;
}

}  // namespace zel::teste
