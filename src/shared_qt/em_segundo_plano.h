#pragma once
// Long work off the GUI thread: the work runs on Qt's thread pool, its result comes back to the window through a
// queued signal. The work must not touch widgets. A window destroyed while its work runs waits for the work (its
// result is then dropped), so the work never outlives what it uses.
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace zel {

// Waits for its work when it goes with its window.
template <typename R>
class ObservadorTrabalho : public QFutureWatcher<R> {
public:
    using QFutureWatcher<R>::QFutureWatcher;
    ~ObservadorTrabalho() override { this->waitForFinished(); }
};

template <typename R>
void EmSegundoPlano(QObject* contexto, std::function<R()> trabalho, std::function<void(R)> aoTerminar) {
    auto* observador = new ObservadorTrabalho<R>(contexto);
    QObject::connect(observador, &QFutureWatcherBase::finished, contexto, [observador, aoTerminar] {
        R resultado = observador->result();
        observador->deleteLater();
        aoTerminar(std::move(resultado));
    });
    observador->setFuture(QtConcurrent::run(std::move(trabalho)));
}

}  // namespace zel
