#pragma once
// Long work off the GUI thread: the work runs on a thread pool of its own, its result comes back to the window
// through a queued signal. A window closed while its work runs goes at once: the work runs on to its end and its
// result is dropped (the handler never runs), also when the window is a dialog that ended (Ok, Cancelar, Escape,
// the close box) and still exists. So the work owns everything it uses (copies, shared pointers, objects that live
// as long as the program), never the window, a widget or a reference into the window; what it holds (a connection,
// a process) ends with it. Whatever is written for the window (a row, a file, a widget) is written by
// the handler, on the window's thread, only while the window lives.
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <functional>
#include <memory>

namespace zel {

// What the program's end (AplicacaoQt, after its event loop) does with a work still running: it waits for one that
// changes something (a service command, a save); it leaves one whose result only a window wanted (a connection
// test, a listing, a state read), so a server that does not answer does not hold the program. A left work that
// changes something on its way (a token it renews, a test file it sends) holds the end with a MudancaEmCurso.
enum class AoSair { Espera, Abandona };

// The part of a work that changes something: from Comeca until the object goes (declare it before what must be
// undone in its stretch, such as a test file), the program's end waits for the work, whatever its AoSair. Once the
// end has gone by, Comeca refuses: the work must then change nothing. Any thread; never copied.
class MudancaEmCurso {
public:
    MudancaEmCurso() = default;
    ~MudancaEmCurso();
    MudancaEmCurso(const MudancaEmCurso&) = delete;
    MudancaEmCurso& operator=(const MudancaEmCurso&) = delete;

    // True when the change may go on (also when already begun); false when the program's end has gone by.
    bool Comeca();

private:
    bool comecou_ = false;
};

// What a left work made before its change began (the local file of a connection test): from the constructor until
// the object goes, the program's end removes it with `remove` (which must own what it uses) when the work has not
// begun its change by then. Declare it after the work's MudancaEmCurso. Any thread; never copied.
class SobraAoSair {
public:
    explicit SobraAoSair(std::function<void()> remove);
    ~SobraAoSair();
    SobraAoSair(const SobraAoSair&) = delete;
    SobraAoSair& operator=(const SobraAoSair&) = delete;
};

namespace detalhe {

QThreadPool& PoolTrabalhos();

// When contexto lies in a dialog: the watcher goes, and the result with it, as soon as that dialog ends.
void DescartaAoFimDoDialogo(QObject* contexto, QObject* observador);

// Counts a work from its start until it and what it holds are gone.
class RegistroTrabalho {
public:
    explicit RegistroTrabalho(AoSair aoSair);
    ~RegistroTrabalho();
    RegistroTrabalho(const RegistroTrabalho&) = delete;
    RegistroTrabalho& operator=(const RegistroTrabalho&) = delete;

private:
    AoSair aoSair_;
};

}  // namespace detalhe

// Waits for the works that must end and for every MudancaEmCurso begun; from then on none begins, and what the
// SobraAoSair still standing name is removed. True when works that may be left still run.
bool EsperaTrabalhosAoSair();
// Waits until no work runs, up to `limite` (tests); false when some still run.
bool EsperaTodosOsTrabalhos(std::chrono::milliseconds limite);

// Hands functions from a work to the thread of `contexto`, where each runs later and only while `contexto` lives
// (a step's text for a wait panel). Safe to call from any thread, also after `contexto` is gone.
using EntregaNoContexto = std::function<void(std::function<void()>)>;
EntregaNoContexto EntregaEm(QObject* contexto);

template <typename R>
void EmSegundoPlano(QObject* contexto, std::function<R()> trabalho, std::function<void(R)> aoTerminar,
                    AoSair aoSair = AoSair::Espera) {
    // The watcher goes with its window without waiting for the work; the handler goes with it.
    auto* observador = new QFutureWatcher<R>(contexto);
    QObject::connect(observador, &QFutureWatcherBase::finished, contexto, [observador, aoTerminar] {
        R resultado = observador->result();
        observador->deleteLater();
        aoTerminar(std::move(resultado));
    });
    detalhe::DescartaAoFimDoDialogo(contexto, observador);
    auto registro = std::make_shared<detalhe::RegistroTrabalho>(aoSair);
    observador->setFuture(QtConcurrent::run(&detalhe::PoolTrabalhos(),
                                            [trabalho = std::move(trabalho), registro = std::move(registro)]() mutable {
        // The work and what it captured go before the registration ends.
        const std::shared_ptr<detalhe::RegistroTrabalho> fim = std::move(registro);
        const std::function<R()> obra = std::move(trabalho);
        return obra();
    }));
}

}  // namespace zel
