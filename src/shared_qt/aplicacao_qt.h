#pragma once
// The start shared by the windowed programs: the display fallback and the application that hands exceptions
// escaping an event handler to the window's handler and loads Qt's Portuguese texts (qt_translations.h).
#include <QApplication>
#include <functional>
#include <string>

namespace zel {

class AplicacaoQt : public QApplication {
public:
    AplicacaoQt(int& argc, char** argv);
    // Waits for the background works that change something (em_segundo_plano.h); works left by closed windows that
    // still wait on a server do not hold the end: once main has returned, the process ends without them.
    ~AplicacaoQt() override;
    bool notify(QObject* receptor, QEvent* evento) override;
    // Receives the message of an exception that escaped an event handler (unset: the exception is dropped).
    std::function<void(const std::string&)> aoExcecao;
};

// Without a display (neither DISPLAY nor WAYLAND_DISPLAY) the windows go to the offscreen platform, unless
// QT_QPA_PLATFORM already names one. Call before the application is created.
void UsaTelaInvisivelSemMonitor();

// A start that cannot go on: the reason goes to the standard error and, on a real screen, into an error box.
void AvisaFalhaNoInicio(const std::string& motivo);

}  // namespace zel
