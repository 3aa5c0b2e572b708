#pragma once
// Waiting in window tests while the window's events go on. Inline: only the programs that link Qt include it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace zel::teste {

// Handles events until condicao holds or limite has passed; returns the last value of condicao.
inline bool AguardaAte(const std::function<bool()>& condicao,
                       std::chrono::milliseconds limite = std::chrono::seconds(20)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Handles events for this long.
inline void ProcessaPor(std::chrono::milliseconds tempo) {
    AguardaAte([] { return false; }, tempo);
}

// Whether the program still answers: a call queued on the event loop now runs before `relogio` reaches `limite`.
inline bool RespondeAntesDe(const QElapsedTimer& relogio, std::chrono::milliseconds limite) {
    auto respondeu = std::make_shared<bool>(false);
    QTimer::singleShot(0, [respondeu] { *respondeu = true; });
    AguardaAte([&] { return *respondeu; }, limite);
    return *respondeu && relogio.elapsed() < limite.count();
}

}  // namespace zel::teste
