// The minute scheduler: which ticks start a runner, for which tasks, with which command line.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "apoio_servico.h"
#include "platform/system.h"
#include "service/agenda.h"
#include "shared/text.h"
#include "shared/trava_tarefa.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

using std::chrono::system_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 2024-01-01 is a Monday.
system_clock::time_point Segunda(int hora, int minuto, int segundo, int ms = 0) {
    // The defaulted milliseconds let a case put ticks inside one second: Segunda(8, 29, 59, 900)
    // is 100 ms before 08:30:00.
    return HoraLocal(2024, 1, 1, hora, minuto, segundo, ms);
}

// One row of the tick table. The ticks are fed in order to a single service, and horasIniciadas is
// compared whole, so an extra, missing or swapped start fails the row. An empty list states that
// no runner may start.
struct CasoTiques {
    const char* nome;
    std::vector<system_clock::time_point> tiques;
    std::vector<std::string> horasIniciadas;  // the "hh:nn" argument of each runner start, in order
};

class Agendador : public ServicoTeste {};

// The four tasks stay in the database for the whole table, all due on Mondays only. Each row
// builds its own clock, launcher and service, so the minute last seen in one row cannot influence
// the next.
TEST_F(Agendador, CadaMinutoUmaVezNoPrimeiroTiqueQueOVe) {
    const int64_t t0830 = Tarefa("as 08:30");
    const int64_t t0831 = Tarefa("as 08:31");
    const int64_t t0845 = Tarefa("as 08:45");
    const int64_t t0915 = Tarefa("as 09:15");
    Agenda(t0830, "08:30", "NSNNNNN");
    Agenda(t0831, "08:31", "NSNNNNN");
    Agenda(t0845, "08:45", "NSNNNNN");
    Agenda(t0915, "09:15", "NSNNNNN");

    // A first tick starts something only in second 00: 08:30:00.400 does, 08:30:30 does not. After
    // an earlier tick a change of minute is enough, so 08:29:59 followed by 09:15:30 starts 09:15
    // but not the skipped 08:30, 08:31 and 08:45. A small step back, 08:30:00.500 to 08:29:59.800,
    // must not run 08:30 twice. A step back of hours, 11:00:00 to 08:29:59, makes the count begin
    // again, so 08:30 runs.
    const std::vector<CasoTiques> casos{
        {"tique atrasado nao perde o minuto", {Segunda(8, 29, 59, 900), Segunda(8, 30, 1, 0)}, {"08:30"}},
        {"dois tiques no mesmo segundo", {Segunda(8, 29, 59, 500), Segunda(8, 30, 0, 100), Segunda(8, 30, 0, 600)},
         {"08:30"}},
        {"minuto inteiro de tiques",
         {Segunda(8, 29, 59, 200), Segunda(8, 30, 0, 200), Segunda(8, 30, 1, 200), Segunda(8, 30, 59, 900),
          Segunda(8, 31, 0, 300), Segunda(8, 31, 1, 300)},
         {"08:30", "08:31"}},
        {"primeiro tique no segundo 00", {Segunda(8, 30, 0, 400)}, {"08:30"}},
        {"primeiro tique com o minuto em curso", {Segunda(8, 30, 30)}, {}},
        {"minutos perdidos dormindo nao sao repetidos", {Segunda(8, 29, 59), Segunda(9, 15, 30)}, {"09:15"}},
        {"relogio atrasado um pouco", {Segunda(8, 30, 0, 500), Segunda(8, 29, 59, 800), Segunda(8, 30, 0, 800)},
         {"08:30"}},
        {"relogio atrasado horas recomeca a contagem",
         {Segunda(10, 59, 59), Segunda(11, 0, 0), Segunda(8, 29, 59), Segunda(8, 30, 0, 5)},
         {"08:30"}},
        {"sem linha na agenda", {Segunda(8, 31, 59, 900), Segunda(8, 32, 0, 100)}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        RelogioTeste relogio;
        LancadorGravado lancador;
        TZelBackup3& servico = Servico(relogio, lancador);
        for (const auto& tique : caso.tiques) {
            // The service reads this clock when TimerTimer runs, so setting agora and then calling
            // it makes one tick, without real waiting.
            relogio.agora = tique;
            servico.TimerTimer();
        }
        std::vector<std::string> horas;
        for (const auto& argv : lancador.chamadas) {
            // The five arguments are runner path, task codes, "S", time and weekday number. The
            // check comes first because index 3 is read from the vector right after it.
            ASSERT_EQ(argv.size(), 5u);
            horas.push_back(argv[3]);
        }
        EXPECT_EQ(horas, caso.horasIniciadas);
    }
}

// A task can be left out for being inactive, for belonging to another computer or for having a row
// at another minute or day. The two tasks that remain must share one runner start, not get one
// each. Task a has a Monday and a Tuesday row at the same time, and its code must still appear
// once.
TEST_F(Agendador, DuasAtivasSegundaUmaInativaEOutroComputador) {
    const int64_t a = Tarefa("Contabilidade");
    const int64_t inativa = Tarefa("Desligada", "I");
    const int64_t b = Tarefa("Fotos");
    const int64_t outra = Tarefa("De outro", "A", kOutraMaquina);
    Agenda(a, "08:30", "NSNNNNN");
    Agenda(inativa, "08:30", "NSNNNNN");
    Agenda(outra, "08:30", "NSNNNNN");
    Agenda(b, "08:30", "SSSSSSS");
    Agenda(b, "08:31", "NSNNNNN");
    Agenda(a, "08:30", "NNSNNNN");  // Tuesday only

    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    relogio.agora = Segunda(8, 30, 0);
    servico.TimerTimer();

    ASSERT_EQ(lancador.chamadas.size(), 1u);
    // The codes are joined by a comma in one argument. The last argument is the weekday counted
    // from Sunday as 1, so Monday gives "2".
    EXPECT_THAT(lancador.chamadas[0], ElementsAre(Runner(), std::to_string(a) + "," + std::to_string(b), "S",
                                                  "08:30", "2"));
}

// The lock is taken through a separate TravaTarefa in the same process, so the service has to see
// it as held although no other program is involved. It must be taken in pasta_, the folder the
// service is given.
TEST_F(Agendador, TarefaQueUmaExecucaoVivaSeguraNaoEIniciada) {
    const int64_t a = Tarefa("Contabilidade");
    const int64_t b = Tarefa("Fotos");
    Agenda(a, "08:30", "SSSSSSS");
    Agenda(b, "08:30", "SSSSSSS");
    TravaTarefa emExecucao;  // a manual run of task a still running
    ASSERT_EQ(emExecucao.Obtem(pasta_, static_cast<int>(a)), TravaTarefa::Estado::Obtida);

    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    relogio.agora = Segunda(8, 30, 0);
    servico.TimerTimer();
    ASSERT_EQ(lancador.chamadas.size(), 1u);
    EXPECT_EQ(lancador.chamadas[0][1], std::to_string(b));

    // Both alone: no runner at all; once the run ended, the task is due again.
    TravaTarefa outra;
    ASSERT_EQ(outra.Obtem(pasta_, static_cast<int>(b)), TravaTarefa::Estado::Obtida);
    // Whole weeks are added so that it is Monday 08:30 again: the same agenda rows are due, but in
    // a minute the service has not handled yet.
    relogio.agora = Segunda(8, 30, 0) + std::chrono::hours(24 * 7);
    servico.TimerTimer();
    EXPECT_EQ(lancador.chamadas.size(), 1u);
    emExecucao.Libera();
    outra.Libera();
    relogio.agora = Segunda(8, 30, 0) + std::chrono::hours(24 * 14);
    servico.TimerTimer();
    // Two starts in total: the first week gave one, the week with both locks held gave none, and
    // the last gave one with both codes. The locks had to be released before that tick.
    ASSERT_EQ(lancador.chamadas.size(), 2u);
    EXPECT_EQ(lancador.chamadas[1][1], std::to_string(a) + "," + std::to_string(b));
}

TEST_F(Agendador, ColunaDeCadaDiaDaSemana) {
    // One task per weekday, scheduled on that day only; 2023-12-31 is a Sunday.
    std::vector<int64_t> tarefas;
    for (int dia = 1; dia <= 7; ++dia) {
        std::string dias(7, 'N');
        // Day 1 is Sunday at index 0, so day 3 gives "NNSNNNN", which is Tuesday.
        dias[static_cast<size_t>(dia - 1)] = 'S';
        tarefas.push_back(Tarefa("dia " + std::to_string(dia)));
        Agenda(tarefas.back(), "23:59", dias);
    }
    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    for (int dia = 1; dia <= 7; ++dia) {
        // Day 1 is 31 December 2023 and day 2 is passed as 32 December, which HoraLocal has to
        // carry over to 1 January. Second 00 lets the very first tick count without an earlier
        // one.
        relogio.agora = HoraLocal(2023, 12, 30 + dia, 23, 59, 0);
        servico.TimerTimer();
    }
    ASSERT_EQ(lancador.chamadas.size(), 7u);
    for (int dia = 1; dia <= 7; ++dia) {
        SCOPED_TRACE(dia);
        EXPECT_THAT(lancador.chamadas[static_cast<size_t>(dia - 1)],
                    ElementsAre(Runner(), std::to_string(tarefas[static_cast<size_t>(dia - 1)]), "S", "23:59",
                                std::to_string(dia)));
    }
}

// A tick that finds no database must neither start a runner nor use up the minute, or the task
// would be lost until its next scheduled day.
TEST_F(Agendador, SemBancoNaoFazNadaNoSegundo) {
    const int64_t a = Tarefa("Contabilidade");
    Agenda(a, "08:30", "NSNNNNN");
    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    // Puts a tick in the minute before, so that the change to 08:30 is met by a service already
    // watching.
    relogio.agora = Segunda(8, 29, 59, 500);
    servico.TimerTimer();
    // Renaming takes away only the path: on POSIX a connection already open, such as banco_, keeps
    // its file.
    std::filesystem::rename(pasta_ + "zelbackup.db3", pasta_ + "guardado.db3");
    relogio.agora = Segunda(8, 30, 0, 100);
    servico.TimerTimer();
    EXPECT_TRUE(lancador.chamadas.empty());
    // The file is back within the minute: the minute is still handled.
    std::filesystem::rename(pasta_ + "guardado.db3", pasta_ + "zelbackup.db3");
    relogio.agora = Segunda(8, 30, 1, 100);
    servico.TimerTimer();
    EXPECT_EQ(lancador.chamadas.size(), 1u);
}

TEST(ComandoExecutaTarefas, SomenteCodigosDecimais) {
    // Order and duplicates are kept as given: 12, 7, 12 becomes "12,7,12".
    EXPECT_THAT(ComandoExecutaTarefas("/opt/zel/", {"12", "7", "12"}, "08:30", 2),
                ElementsAre("/opt/zel/ZelBackupTask", "12,7,12", "S", "08:30", "2"));
    for (const std::string invalido : {"", "1a", "-1", "1 2", "3;rm -rf /", "1,2", "+4"}) {
        SCOPED_TRACE(invalido);
        // The bad code stands after a good one, so checking only the first would not pass. "1,2"
        // has to be refused as well, since in the joined list it would read as two codes.
        EXPECT_THROW(ComandoExecutaTarefas("/opt/zel/", {"5", invalido}, "08:30", 2), std::invalid_argument);
    }
    EXPECT_THROW(ComandoExecutaTarefas("relativa/", {"5"}, "08:30", 2), std::invalid_argument);
}

TEST_F(Agendador, FalhaAoIniciarORunnerVaiParaOLogDeExcecoes) {
    const int64_t a = Tarefa("Contabilidade");
    Agenda(a, "08:30", "NSNNNNN");
    const std::string log = PastaPrograma() + "logs/Exception.log";
    // Process number and clock make the message of the failing launcher unique to this run, so an
    // older log entry cannot match it.
    const std::string unico = std::to_string(::getpid()) + " " +
                              std::to_string(system_clock::now().time_since_epoch().count());

    // The unique_ptr makes this type movable but not copyable, so the rows are pushed one by one;
    // an initializer list for the vector would need copies.
    struct Caso {
        std::string nome;
        std::function<void()> prepara;  // what stands where the runner should be
        std::unique_ptr<LancadorProcessos> lancador;
        std::string mensagem;
    };
    std::vector<Caso> casos;
    casos.push_back({"lancador que falha", [] {}, std::make_unique<LancadorFalho>("runner ausente " + unico),
                     "runner ausente " + unico});
    // The real launcher: a start that fails must surface, not vanish in a spawn that never runs.
    casos.push_back({"runner ausente", [] {}, std::make_unique<LancadorReal>(),
                     "Não foi possível iniciar " + Runner() + ": " + std::strerror(ENOENT)});
    casos.push_back({"runner sem permissao de execucao",
                     [this] {
                         EscreveArquivo(Runner(), "#!/bin/sh\n");
                         // The file exists but has no execute bit at all, so starting it fails
                         // with EACCES even for root.
                         std::filesystem::permissions(Runner(), std::filesystem::perms::owner_read);
                     },
                     std::make_unique<LancadorReal>(),
                     "Não foi possível iniciar " + Runner() + ": " + std::strerror(EACCES)});

    for (auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Clears what an earlier case left, so that the path is empty unless prepara fills it.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(Runner());
        caso.prepara();
        const std::string antes = LeArquivo(log);
        RelogioTeste relogio;
        TZelBackup3& servico = Servico(relogio, *caso.lancador);
        relogio.agora = Segunda(8, 30, 0);
        servico.TimerTimer();
        relogio.agora = Segunda(8, 30, 1);
        servico.TimerTimer();
        // Work handed to the background may still be running after the ticks, so the log is read
        // only once it has ended.
        ASSERT_TRUE(segundoPlano_.AguardaTodos(std::chrono::seconds(30)));

        if (auto* falho = dynamic_cast<LancadorFalho*>(caso.lancador.get())) {
            EXPECT_EQ(falho->chamadas.size(), 1u);  // not retried within the minute
        }
        const std::string depois = LeArquivo(log);
        ASSERT_GT(depois.size(), antes.size());
        // The cut is made on the raw bytes before converting, because lengths differ afterwards:
        // "ã" is one byte in Windows-1252 and two in UTF-8.
        const std::string novo = Win1252ParaUtf8(depois.substr(antes.size()));
        const auto inicio = novo.find("Exception: " + caso.mensagem + "\r\n");
        ASSERT_NE(inicio, std::string::npos) << novo;
        // The tag line stands right before the message of the same block.
        const std::string antesDaMensagem = novo.substr(0, inicio);
        ASSERT_NE(antesDaMensagem.rfind("Função: "), std::string::npos) << novo;
        // Takes everything from the last tag up to the message, so any line between the two would
        // fail the comparison.
        EXPECT_EQ(antesDaMensagem.substr(antesDaMensagem.rfind("Função: ")), "Função: TimerTimer_1\r\n");
        // Reported once: the second tick of the minute started nothing.
        EXPECT_EQ(novo.find("Exception: " + caso.mensagem, inicio + 1), std::string::npos) << novo;
    }
}

}  // namespace
}  // namespace zel::teste
