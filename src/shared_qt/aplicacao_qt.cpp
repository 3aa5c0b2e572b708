#include "shared_qt/aplicacao_qt.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/qt_translations.h"

namespace zel {

namespace {

// Registered late, so it runs before the static objects a left work might still use are destroyed; it gets main's
// exit code.
void TerminaSemOsTrabalhosDeixados(int codigo, void*) {
    if (!EsperaTrabalhosAoSair()) return;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(codigo);
}

}  // namespace

AplicacaoQt::AplicacaoQt(int& argc, char** argv) : QApplication(argc, argv) { CarregaTraducoesQt(); }

AplicacaoQt::~AplicacaoQt() {
    if (EsperaTrabalhosAoSair()) ::on_exit(TerminaSemOsTrabalhosDeixados, nullptr);
}

bool AplicacaoQt::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
        if (aoExcecao) aoExcecao(e.what());
    } catch (...) {
        if (aoExcecao) aoExcecao("Exceção desconhecida.");
    }
    return false;
}

void UsaTelaInvisivelSemMonitor() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void AvisaFalhaNoInicio(const std::string& motivo) {
    std::cerr << motivo << std::endl;
    // Nobody could see nor close a box on the offscreen platform.
    const QString plataforma = QGuiApplication::platformName();
    if (plataforma != "offscreen" && plataforma != "minimal")
        DialogosAtuais().Mensagem(nullptr, motivo, TipoDialogo::Erro);
}

}  // namespace zel
