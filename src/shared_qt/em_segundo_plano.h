#pragma once
// Long work off the GUI thread: the work runs on Qt's thread pool, its result comes back to the window through a
// queued signal. The work must not touch widgets.
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace zel {

template <typename R>
void EmSegundoPlano(QObject* contexto, std::function<R()> trabalho, std::function<void(R)> aoTerminar) {
    auto* observador = new QFutureWatcher<R>(contexto);
    QObject::connect(observador, &QFutureWatcherBase::finished, contexto, [observador, aoTerminar] {
        R resultado = observador->result();
        observador->deleteLater();
        aoTerminar(std::move(resultado));
    });
    observador->setFuture(QtConcurrent::run(std::move(trabalho)));
}

}  // namespace zel
