#pragma once
// Fixtures of the service tests: fresh databases in a temporary program folder, a settable clock, recording
// process launchers and the service object wired to them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "service/data_module_service.h"
#include "service/lancador.h"
#include "service/segundo_plano.h"
#include "service/servico.h"
#include "shared/database.h"
#include "shared/settings.h"
#include "support/vendor_server.h"
#include "updater/atualiza_banco.h"

namespace zel::teste {

inline const std::string kSenha = "senha-de-teste";
inline const std::string kMinhaMaquina = "111";
inline const std::string kOutraMaquina = "222";

class SemEspera : public Espera {
public:
    void Dorme(std::chrono::milliseconds) override {}
};

class RelogioFixo : public Relogio {
public:
    std::chrono::system_clock::time_point Agora() const override { return agora; }
    std::chrono::system_clock::time_point agora{};
};

// A local date and time.
inline std::chrono::system_clock::time_point Local(int ano, int mes, int dia, int hora, int minuto, int segundo,
                                                   int milissegundos = 0) {
    std::tm campos{};
    campos.tm_year = ano - 1900;
    campos.tm_mon = mes - 1;
    campos.tm_mday = dia;
    campos.tm_hour = hora;
    campos.tm_min = minuto;
    campos.tm_sec = segundo;
    campos.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&campos)) +
           std::chrono::milliseconds(milissegundos);
}

class LancadorGravado : public LancadorProcessos {
public:
    void Inicia(const std::vector<std::string>& argv) override { chamadas.push_back(argv); }
    std::vector<std::vector<std::string>> chamadas;
};

class LancadorFalho : public LancadorProcessos {
public:
    explicit LancadorFalho(std::string mensagem) : mensagem_(std::move(mensagem)) {}
    void Inicia(const std::vector<std::string>& argv) override {
        chamadas.push_back(argv);
        throw std::runtime_error(mensagem_);
    }
    std::vector<std::vector<std::string>> chamadas;

private:
    std::string mensagem_;
};

// A port on 127.0.0.1 that takes connections into its backlog and never answers: a vendor service that hangs.
class PortaMuda {
public:
    PortaMuda() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
            listen(fd_, 128) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
            throw std::runtime_error("Não foi possível abrir a porta muda.");
        porta_ = ntohs(endereco.sin_port);
    }
    // Closing resets the connections waiting in the backlog, so hung clients fail at once.
    ~PortaMuda() { Fecha(); }
    void Fecha() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    PortaMuda(const PortaMuda&) = delete;
    PortaMuda& operator=(const PortaMuda&) = delete;
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(porta_) + "/"; }

private:
    int fd_ = -1;
    int porta_ = 0;
};

// Settings whose vendor addresses answer nothing at once (a closed port), so reports cost no time.
inline Configuracao ConfiguracaoSemServidor() {
    return Configuracao::DeTexto("senha_banco=" + kSenha + "\nescala_esperas=0\nurls_api=https://127.0.0.1:" +
                                 std::to_string(PortaFechada()) + "/\n");
}

class ServicoTeste : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (std::filesystem::temp_directory_path() / "zel_servico_XXXXXX").string();
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        pasta_ = modelo + "/";
        SemEspera espera;
        std::string msg;
        ASSERT_TRUE(AtualizaBancoDados(pasta_, kSenha, espera, msg)) << msg;
        banco_ = std::make_unique<Conexao>();
        banco_->Abre(pasta_ + "zelbackup.db3", kSenha);
        Opcoes(kMinhaMaquina, pasta_ + "temp", "N");
        Opcoes(kOutraMaquina, pasta_ + "temp_outra", "N");
        DefineConfiguracaoInstalacao(ConfiguracaoSemServidor());
        dm_ = std::make_unique<TDMService>(pasta_, [] { return kSenha; }, kMinhaMaquina);
    }

    void TearDown() override {
        segundoPlano_.AguardaTodos(std::chrono::seconds(60));
        servico_.reset();
        dm_.reset();
        banco_.reset();
        std::filesystem::remove_all(pasta_);
    }

    void Opcoes(const std::string& maquina, const std::string& dirtemp, const std::string& atualizacao,
                const std::string& email = "ana@exemplo.com.br") {
        banco_->Executa(
            "INSERT INTO tb_opcoes (id_computador, nome_computador, dirtemp, emailsomenteerros, "
            "compactacao_compressao, app_versao_email, proxy, proxy_porta, verificarversaoauto, audio) "
            "VALUES (?, ?, ?, 'N', 5, ?, 'N', 80, ?, 'S')",
            {maquina, "pc " + maquina, dirtemp, email, atualizacao});
    }

    int64_t Tarefa(const std::string& nome, const std::string& status = "A",
                   const std::string& maquina = kMinhaMaquina, int tipo = 0) {
        banco_->Executa(
            "INSERT INTO tb_tarefas (id_computador, nome, status, manter_copias, tipo_backup) VALUES (?, ?, ?, 3, ?)",
            {maquina, nome, status, tipo});
        return banco_->UltimoId();
    }

    // dias: seven letters 'S'/'N' from Sunday to Saturday.
    void Agenda(int64_t tarefa, const std::string& horario, const std::string& dias) {
        std::vector<Valor> valores{tarefa, horario};
        for (char c : dias) valores.emplace_back(std::string(1, c));
        banco_->Executa(
            "INSERT INTO tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            valores);
    }

    TZelBackup3& Servico(const Relogio& relogio, LancadorProcessos& lancador, const std::string& executavel = "",
                         std::function<bool()> runner = [] { return false; }) {
        servico_ = std::make_unique<TZelBackup3>(DependenciasServico{
            *dm_, relogio, lancador, segundoPlano_, pasta_, executavel, 0.0, std::move(runner)});
        return *servico_;
    }

    std::string Runner() const { return pasta_ + "ZelBackupTask"; }

    std::string pasta_;
    std::unique_ptr<Conexao> banco_;
    std::unique_ptr<TDMService> dm_;
    TrabalhosSegundoPlano segundoPlano_;
    std::unique_ptr<TZelBackup3> servico_;
};

}  // namespace zel::teste
