#include "shared_qt/aplicacao_qt.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include "shared_qt/dialogos.h"
#include "shared_qt/qt_translations.h"

namespace zel {

AplicacaoQt::AplicacaoQt(int& argc, char** argv) : QApplication(argc, argv) { CarregaTraducoesQt(); }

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
