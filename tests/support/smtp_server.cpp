#include "support/smtp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/vendor_server.h"

extern char** environ;

namespace zel::teste {
namespace fs = std::filesystem;

namespace {

// Debian's interpreter: the one first on PATH may lack aiosmtpd.
constexpr const char* kPython = "/usr/bin/python3";

std::string Le(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    return texto.str();
}

const char* NomeModo(ModoSmtpTeste modo) {
    switch (modo) {
        case ModoSmtpTeste::Simples: return "simples";
        case ModoSmtpTeste::StartTls: return "starttls";
        case ModoSmtpTeste::TlsImplicito: return "implicito";
    }
    return "simples";
}

// The first line the server prints ("porta=N"), waiting at most 30 s; 0 when it did not come.
int LePorta(int fd) {
    std::string linha;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (linha.find('\n') == std::string::npos) {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (resta.count() <= 0 || poll(&p, 1, static_cast<int>(resta.count())) <= 0) break;
        char buf[128];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        linha.append(buf, static_cast<size_t>(n));
    }
    if (linha.rfind("porta=", 0) != 0) return 0;
    return std::atoi(linha.c_str() + 6);
}

}  // namespace

ServidorSmtpTeste::ServidorSmtpTeste(ModoSmtpTeste modo, const std::string& usuario, const std::string& senha) {
    const char* tmp = std::getenv("TMPDIR");
    std::string modelo = std::string(tmp && *tmp ? tmp : "/tmp") + "/zel_smtp_XXXXXX";
    if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou para " + modelo);
    pasta_ = modelo;
    const std::string script = std::string(ZEL_SOURCE_DIR) + "/tests/support/smtp_server.py";
    const std::string log = pasta_ + "/servidor.log";
    std::vector<std::string> argumentos{kPython, script, "--modo", NomeModo(modo), "--pasta", pasta_};
    if (!usuario.empty()) argumentos.insert(argumentos.end(), {"--usuario", usuario, "--senha", senha});
    if (modo != ModoSmtpTeste::Simples)
        argumentos.insert(argumentos.end(),
                          {"--certificado", Certificados().certificado, "--chave", Certificados().chave});

    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    posix_spawn_file_actions_addopen(&acoes, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, kPython, &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[1]);
    if (rc != 0) {
        close(canal[0]);
        pid_ = -1;
        std::error_code erro;
        fs::remove_all(pasta_, erro);
        throw std::runtime_error(std::string("Não foi possível iniciar ") + kPython + ": " + std::strerror(rc));
    }
    porta_ = LePorta(canal[0]);
    close(canal[0]);
    if (porta_ <= 0) {
        Para();
        const std::string erros = Le(log);
        std::error_code erro;
        fs::remove_all(pasta_, erro);
        throw std::runtime_error("O servidor SMTP de teste não iniciou: " + erros);
    }
}

ServidorSmtpTeste::~ServidorSmtpTeste() {
    Para();
    std::error_code erro;
    fs::remove_all(pasta_, erro);
}

void ServidorSmtpTeste::Para() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

const std::string& ServidorSmtpTeste::CaminhoCa() const { return Certificados().ca; }

std::vector<MensagemRecebida> ServidorSmtpTeste::Mensagens() const {
    std::vector<std::string> arquivos;
    for (const auto& entrada : fs::directory_iterator(pasta_)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.rfind("mensagem_", 0) == 0 && entrada.path().extension() == ".json")
            arquivos.push_back(entrada.path().string());
    }
    std::sort(arquivos.begin(), arquivos.end());
    std::vector<MensagemRecebida> mensagens;
    for (const auto& arquivo : arquivos) {
        const auto j = nlohmann::json::parse(Le(arquivo));
        MensagemRecebida m;
        m.remetente = j.at("remetente").get<std::string>();
        m.destinatarios = j.at("destinatarios").get<std::vector<std::string>>();
        m.tls = j.at("tls").get<bool>();
        m.versaoTls = j.at("versao_tls").get<std::string>();
        m.login = j.at("login").get<std::string>();
        m.cabecalhos = j.at("cabecalhos").get<std::vector<std::string>>();
        m.assunto = j.at("assunto").get<std::string>();
        m.tipo = j.at("tipo").get<std::string>();
        m.corpo = j.at("corpo").get<std::string>();
        m.bruta = Le(fs::path(arquivo).replace_extension(".eml").string());
        mensagens.push_back(std::move(m));
    }
    return mensagens;
}

}  // namespace zel::teste
