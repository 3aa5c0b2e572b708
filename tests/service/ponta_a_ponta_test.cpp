// The built service in a program folder of its own: a scheduled task runs at its minute through the real runner,
// also when the vendor's web service does not answer.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "apoio_servico.h"
#include "platform/process.h"
#include "service/agenda.h"
#include "support/test_files.h"
#include "support/program_folder.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using Monotonico = std::chrono::steady_clock;

// The extension includes its dot, as in ".rar". Errors go to erro instead of being thrown: a
// folder that does not exist gives an empty list, and a file that vanishes during the scan ends it
// with what was found so far.
std::vector<std::string> Arquivos(const std::string& pasta, const std::string& extensao) {
    std::vector<std::string> achados;
    std::error_code erro;
    for (fs::recursive_directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
        if (it->is_regular_file() && it->path().extension() == extensao) achados.push_back(it->path().string());
    return achados;
}

// Runs the real programs in a private folder. A test calls Prepara, then Inicia, then
// EsperaExecucao, because each relies on members set by the one before: relogio_ and tarefa_ come
// from Prepara, inicio_ and pid_ from Inicia.
class ServicoPontaAPonta : public ::testing::Test {
protected:
    void SetUp() override {
        // A program not built yet ends SetUp here. TearDown still runs then, and copes because
        // pid_ is -1 and programa_ is empty.
        for (const char* programa : {"ZelBackupService", "ZelBackupTask", "ZelBackupUpdate", "rar", "libAmazonS3.so"})
            ASSERT_TRUE(fs::exists(fs::path(ZEL_PROGRAM_DIR) / programa)) << programa << " não foi compilado";
        programa_ = std::make_unique<PastaProgramaTeste>(
            std::vector<std::string>{"ZelBackupUpdate", "ZelBackupService", "ZelBackupTask", "rar", "libAmazonS3.so"});
        dados_ = programa_->Arquivo("dados");
        destino_ = programa_->Arquivo("destino");
        fs::create_directories(dados_);
        fs::create_directories(destino_);
        EscreveArquivo(dados_ + "/planilha.txt", "conteudo da planilha");
        EscreveArquivo(dados_ + "/notas.txt", "notas");
    }

    void TearDown() override {
        // The service must end before its program folder is removed.
        Para();
        programa_.reset();
    }

    // Settings, databases (by the updater), the options row and one task due at 10:15 today.
    void Prepara(const std::string& urlsApi, const std::string& ca) {
        std::map<std::string, std::string> chaves{{"urls_api", urlsApi}};
        // Without a certificate file the key is left out altogether, as the test with the mute
        // port needs.
        if (!ca.empty()) chaves["ca_certificados"] = ca;
        programa_->EscreveConfiguracao(chaves);
        // The databases exist only after this run, so it has to come before the connection below
        // is opened.
        const ResultadoProcesso y = programa_->Executa("ZelBackupUpdate", {"Y"});
        ASSERT_EQ(y.codigoSaida, 0) << y.saida;
        ASSERT_TRUE(fs::exists(programa_->Arquivo("zelbackup.db3")));

        id_ = programa_->IdComputador();
        const std::time_t t = std::time(nullptr);
        std::tm hoje{};
        localtime_r(&t, &hoje);
        char data[16];
        std::strftime(data, sizeof data, "%Y-%m-%d", &hoje);
        // Date and weekday letter are both taken from hoje, so they agree even if midnight passes
        // while the test prepares.
        relogio_ = std::string(data) + " 10:14:56";  // a slow start (database key) still sees 10:15:00 come
        std::string dias(7, 'N');
        // tm_wday counts from Sunday as 0, the order of the day columns: a Wednesday, 3, gives
        // "NNNSNNN".
        dias[static_cast<size_t>(hoje.tm_wday)] = 'S';

        Conexao banco;
        banco.Abre(programa_->Arquivo("zelbackup.db3"), kSenha);
        banco.Executa(
            "INSERT INTO tb_opcoes (id_computador, nome_computador, dirtemp, emailsomenteerros, "
            "compactacao_compressao, proxy, proxy_porta, verificarversaoauto, audio) "
            "VALUES (?, 'teste', ?, 'N', 5, 'N', 80, 'N', 'N')",
            {id_, programa_->Arquivo("temporario")});
        banco.Executa(
            "INSERT INTO tb_tarefas (id_computador, nome, status, manter_copias, tipo_backup) "
            "VALUES (?, 'Agendada', 'A', 1, 0)",
            {id_});
        // Read straight after the task's insert, before the inserts that follow produce ids of
        // their own.
        tarefa_ = banco.UltimoId();
        banco.Executa("INSERT INTO tb_tarefas_origens (id_tarefa, origem) VALUES (?, ?)", {tarefa_, dados_ + "/*.*"});
        banco.Executa("INSERT INTO tb_tarefas_destinos_p (id_tarefa, destino) VALUES (?, ?)", {tarefa_, destino_});
        std::vector<Valor> agenda{tarefa_, "10:15"};
        for (char c : dias) agenda.emplace_back(std::string(1, c));
        banco.Executa(
            "INSERT INTO tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            agenda);
    }

    void Inicia() {
        OpcoesProcesso opcoes;
        // Lets Qt start without a display.
        opcoes.ambiente["QT_QPA_PLATFORM"] = "offscreen";
        opcoes.pastaTrabalho = programa_->Caminho();
        // Taken before the start, so the measured seconds include the program's own start-up.
        inicio_ = Monotonico::now();
        pid_ = IniciaProcesso({programa_->Arquivo("ZelBackupService"), "--relogio-teste", relogio_}, opcoes);
        ASSERT_GT(pid_, 0);
    }

    // SIGTERM ends the service within a few seconds.
    void Para() {
        // Makes a second call harmless, as when TearDown follows a test that has already stopped
        // the service. It also keeps -1 away from kill, where it would address every process the
        // user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        bool terminou = false;
        // 100 checks 50 ms apart give the service about five seconds.
        for (int i = 0; i < 100 && !terminou; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Signal 0 sends nothing and only asks whether the process exists. A child that has
            // ended but has not been waited for still counts as existing.
            terminou = ::kill(pid_, 0) != 0;
        }
        EXPECT_TRUE(terminou) << "o serviço não terminou com SIGTERM";
        if (!terminou) ::kill(pid_, SIGKILL);
        pid_ = -1;
    }

    int64_t LinhasDeHistorico() {
        try {
            Conexao log;
            log.Abre(programa_->Arquivo("zelbackup_log.db3"), kSenha);
            return log
                .Escalar("SELECT count(*) FROM tb_tarefas_log WHERE id_tarefa = ? AND id_computador = ?",
                         {tarefa_, id_})
                .AsInteger();
        } catch (const std::exception&) {
            // While the service is starting or writing, the log database may be absent or busy.
            // That counts as no row yet, and the polling caller asks again.
            return 0;
        }
    }

    // Waits for the archive at the destination and the history row; returns the seconds until the archive.
    double EsperaExecucao(std::chrono::seconds limite) {
        // Stays -1 if no archive ever appears, which the tests detect with ASSERT_GE(segundos, 0).
        double arquivo = -1;
        while (Monotonico::now() - inicio_ < limite) {
            // The time is fixed at the first sight of the archive, so waiting on for the history
            // row does not lengthen it. Polling every 250 ms makes it slightly late at most times.
            if (arquivo < 0 && !Arquivos(destino_, ".rar").empty())
                arquivo = std::chrono::duration<double>(Monotonico::now() - inicio_).count();
            if (arquivo >= 0 && LinhasDeHistorico() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        // Returned even when the limit passed without a history row, so callers check the row
        // count themselves.
        return arquivo;
    }

    void ConfereUmaExecucao() {
        // A second runner for the same minute would have added its row by now.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(LinhasDeHistorico(), 1);
        const std::string excecoes = programa_->LeArquivo("logs/Exception.log");
        // A failed tick is logged under a tag that begins with this name, so its absence shows
        // that the scheduler reported nothing.
        EXPECT_EQ(excecoes.find("TimerTimer"), std::string::npos) << excecoes;
    }

    std::unique_ptr<PastaProgramaTeste> programa_;
    std::string dados_, destino_, id_, relogio_;
    int64_t tarefa_ = 0;
    int pid_ = -1;
    Monotonico::time_point inicio_;
};

TEST_F(ServicoPontaAPonta, TarefaAgendadaRodaNoSeuMinuto) {
    ServidorVendedor servidor;
    Prepara(servidor.UrlBase(), servidor.CaminhoCa());
    Inicia();
    const double segundos = EsperaExecucao(std::chrono::seconds(60));
    ASSERT_GE(segundos, 0) << "nenhum arquivo chegou ao destino";
    EXPECT_EQ(LinhasDeHistorico(), 1);
    ConfereUmaExecucao();
    // Ends the service before the server's lines are counted, so no further report can arrive
    // meanwhile.
    Para();
    // The start report and the task summary reached the vendor's service.
    EXPECT_EQ(servidor.Linhas("servico_inicio").linhas.size(), 1u);
    EXPECT_EQ(servidor.Linhas("tarefas_sync").linhas.size(), 1u);
}

TEST_F(ServicoPontaAPonta, ServicoDoFornecedorMudoNaoAtrasaAExecucao) {
    PortaEscuta muda;
    Prepara(muda.Url(), "");
    Inicia();
    // These 90 seconds only bound the wait; the limit that matters is the 15 seconds checked
    // below.
    const double segundos = EsperaExecucao(std::chrono::seconds(90));
    ASSERT_GE(segundos, 0) << "nenhum arquivo chegou ao destino";
    // Due four seconds after the start; the hung start report and summary cost it nothing.
    EXPECT_LT(segundos, 15.0);
    EXPECT_EQ(LinhasDeHistorico(), 1);
    ConfereUmaExecucao();
}

}  // namespace
}  // namespace zel::teste
