// Background work of a window: a window closed while its work blocks goes at once and the result is dropped; steps
// handed to a window arrive only while it lives; the program's end waits only for the works that change something.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared_qt/em_segundo_plano.h"
#include "support/qt_wait.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

using namespace std::chrono_literals;

// A window closed while its work blocks goes at once (destroyed, or a dialog that ended and still exists) and the
// event loop answers; once released, the work ends and lets go of what it holds, and its result reaches the window
// only when the window is still open.
TEST(EmSegundoPlano, JanelaFechadaDuranteOTrabalhoVaiNaHoraEOResultadoEDescartado) {
    enum class Fim { Aberta, Destruida, DialogoTerminado };
    for (const Fim fim : {Fim::Aberta, Fim::Destruida, Fim::DialogoTerminado}) {
        SCOPED_TRACE(fim == Fim::Aberta ? "open" : fim == Fim::Destruida ? "destroyed" : "dialog ended");
        const bool fecha = fim != Fim::Aberta;
        std::promise<void> solta;
        std::shared_future<void> soltou = solta.get_future().share();
        auto guardado = std::make_shared<int>(41);
        const std::weak_ptr<int> observado = guardado;
        auto janela = std::make_unique<QDialog>();
        // The work's context is a widget inside the window, as a page of it.
        auto* pagina = new QWidget(janela.get());
        janela->show();
        std::optional<int> resultado;
        EmSegundoPlano<int>(pagina, [soltou, guardado = std::move(guardado)] {
            // A wait for the whole test would hang a helper that waits for its work; this one fails it instead.
            soltou.wait_for(5s);
            return *guardado + 1;
        }, [&resultado](int r) { resultado = r; });
        ASSERT_FALSE(observado.expired());
        if (fecha) {
            QElapsedTimer relogio;
            relogio.start();
            if (fim == Fim::Destruida)
                janela.reset();
            else
                janela->reject();
            EXPECT_TRUE(RespondeAntesDe(relogio, std::chrono::seconds(1)));
            EXPECT_FALSE(observado.expired()) << "the work still runs, with what it holds";
        }
        solta.set_value();
        ASSERT_TRUE(AguardaAte([&] { return observado.expired(); }, 3s)) << "what the work held goes with it";
        ProcessaPor(100ms);
        if (fecha) {
            EXPECT_FALSE(resultado.has_value()) << "the handler of a closed window never runs";
        } else {
            ASSERT_TRUE(AguardaAte([&] { return resultado.has_value(); }, 3s));
            EXPECT_EQ(*resultado, 42);
        }
    }
}

// Steps handed from a worker run on the window's thread while the window lives; one still queued when the window
// goes, and any handed afterwards, never run.
TEST(EmSegundoPlano, EntregaNoContextoSoEnquantoEleVive) {
    auto janela = std::make_unique<QObject>();
    const EntregaNoContexto entrega = EntregaEm(janela.get());
    std::vector<std::string> feitos;
    bool noFioDaJanela = true;
    const auto deOutroFio = [&](const std::string& nome) {
        std::thread([&entrega, &feitos, &noFioDaJanela, nome] {
            entrega([&feitos, &noFioDaJanela, nome] {
                noFioDaJanela = noFioDaJanela && QThread::currentThread() == qApp->thread();
                feitos.push_back(nome);
            });
        }).join();
    };
    deOutroFio("viva");
    ASSERT_TRUE(AguardaAte([&] { return !feitos.empty(); }, 2s));
    deOutroFio("na fila");
    janela.reset();
    deOutroFio("depois");
    ProcessaPor(100ms);
    EXPECT_EQ(feitos, std::vector<std::string>{"viva"});
    EXPECT_TRUE(noFioDaJanela);
}

// The program's end: a work that changes something is waited for, one left by a closed window that waits on a
// server is not, unless it has begun a change, which holds the end until it is over; after the end no change
// begins. The process ends with main's code.
TEST(EmSegundoPlano, FimDoProgramaEsperaSoOQueMuda) {
    PastaTemporaria pasta("zel_fim_");
    const std::string marca = pasta / "gravado";
    QElapsedTimer relogio;
    relogio.start();
    OpcoesProcesso opcoes;
    opcoes.prazo = 30s;
    const ResultadoProcesso r =
        ExecutaAguardando({CaminhoExecutavel(), "--zel-filho-qt", "fim-do-programa", marca}, opcoes);
    EXPECT_LT(relogio.elapsed(), 5000) << r.saida;
    EXPECT_FALSE(r.prazoEsgotado);
    EXPECT_EQ(r.codigoSaida, 7) << r.saida;
    EXPECT_TRUE(ArquivoExiste(marca)) << "the work that writes ended before the process";
    EXPECT_TRUE(ArquivoExiste(marca + ".mudanca")) << "the change begun by a left work ended before the process";
    EXPECT_FALSE(ArquivoExiste(marca + ".tarde")) << "no change begins after the end";
}

}  // namespace
}  // namespace zel::teste
