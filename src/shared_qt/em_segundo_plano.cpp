#include "shared_qt/em_segundo_plano.h"

#include <QDialog>
#include <condition_variable>
#include <map>
#include <mutex>

namespace zel {
namespace {

struct Contagem {
    std::mutex mutex;
    std::condition_variable mudou;
    int espera = 0;    // works marked Espera and changes under way
    int abandona = 0;
    bool fimPassou = false;  // the end waited for what it must: no change begins any more
    std::map<const SobraAoSair*, std::function<void()>> sobras;
};

// Never destroyed: a work left at the program's end may still count itself out.
Contagem& Contagens() {
    static auto* contagem = new Contagem;
    return *contagem;
}

struct Destino {
    std::mutex mutex;
    QObject* alvo = nullptr;
};

// Lives with the context (its child); its end closes the way in before Qt drops what was posted to it.
class GuardaDestino : public QObject {
public:
    GuardaDestino(QObject* contexto, std::shared_ptr<Destino> destino)
        : QObject(contexto), destino_(std::move(destino)) {}
    ~GuardaDestino() override {
        std::lock_guard<std::mutex> trava(destino_->mutex);
        destino_->alvo = nullptr;
    }

private:
    std::shared_ptr<Destino> destino_;
};

}  // namespace

namespace detalhe {

void DescartaAoFimDoDialogo(QObject* contexto, QObject* observador) {
    auto* widget = qobject_cast<QWidget*>(contexto);
    auto* dialogo = widget ? qobject_cast<QDialog*>(widget->window()) : nullptr;
    if (!dialogo) return;
    QObject::connect(dialogo, &QDialog::finished, observador, [observador] {
        observador->disconnect();
        observador->deleteLater();
    });
}

QThreadPool& PoolTrabalhos() {
    // Works wait on servers, and one left by a closed window keeps its thread until its time-out: room for many,
    // so a new work never queues behind them.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(64);
        return p;
    }();
    return *pool;
}

RegistroTrabalho::RegistroTrabalho(AoSair aoSair) : aoSair_(aoSair) {
    Contagem& c = Contagens();
    std::lock_guard<std::mutex> trava(c.mutex);
    ++(aoSair_ == AoSair::Espera ? c.espera : c.abandona);
}

RegistroTrabalho::~RegistroTrabalho() {
    Contagem& c = Contagens();
    {
        std::lock_guard<std::mutex> trava(c.mutex);
        --(aoSair_ == AoSair::Espera ? c.espera : c.abandona);
    }
    c.mudou.notify_all();
}

}  // namespace detalhe

MudancaEmCurso::~MudancaEmCurso() {
    if (!comecou_) return;
    Contagem& c = Contagens();
    {
        std::lock_guard<std::mutex> trava(c.mutex);
        --c.espera;
    }
    c.mudou.notify_all();
}

bool MudancaEmCurso::Comeca() {
    if (comecou_) return true;
    Contagem& c = Contagens();
    std::lock_guard<std::mutex> trava(c.mutex);
    if (c.fimPassou) return false;
    ++c.espera;
    comecou_ = true;
    return true;
}

SobraAoSair::SobraAoSair(std::function<void()> remove) {
    Contagem& c = Contagens();
    std::lock_guard<std::mutex> trava(c.mutex);
    c.sobras.emplace(this, std::move(remove));
}

SobraAoSair::~SobraAoSair() {
    Contagem& c = Contagens();
    std::lock_guard<std::mutex> trava(c.mutex);
    c.sobras.erase(this);
}

bool EsperaTrabalhosAoSair() {
    Contagem& c = Contagens();
    std::unique_lock<std::mutex> trava(c.mutex);
    c.mudou.wait(trava, [&c] { return c.espera == 0; });
    c.fimPassou = true;
    // Their works can no longer begin a change; the lock keeps each removal before its owner's end.
    for (auto& sobra : c.sobras) {
        try {
            sobra.second();
        } catch (...) {
        }
    }
    c.sobras.clear();
    return c.abandona > 0;
}

bool EsperaTodosOsTrabalhos(std::chrono::milliseconds limite) {
    Contagem& c = Contagens();
    std::unique_lock<std::mutex> trava(c.mutex);
    return c.mudou.wait_for(trava, limite, [&c] { return c.espera == 0 && c.abandona == 0; });
}

EntregaNoContexto EntregaEm(QObject* contexto) {
    auto destino = std::make_shared<Destino>();
    destino->alvo = new GuardaDestino(contexto, destino);
    return [destino](std::function<void()> funcao) {
        std::lock_guard<std::mutex> trava(destino->mutex);
        if (destino->alvo) QMetaObject::invokeMethod(destino->alvo, std::move(funcao), Qt::QueuedConnection);
    };
}

}  // namespace zel
