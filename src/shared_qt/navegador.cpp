/*
 * Sends addresses to the replacement function when one is set, otherwise to the desktop.
 */
#include "shared_qt/navegador.h"

#include <QDesktopServices>
#include <QUrl>

#include "shared_qt/qt_text.h"

namespace zel {
namespace {

// Built on first use and shared by both functions below.
AbreEndereco& Substituto() {
    static AbreEndereco abre;
    return abre;
}

}  // namespace

void AbreNoNavegador(const std::string& url) {
    if (Substituto()) return Substituto()(url);
    QDesktopServices::openUrl(QUrl(ParaQString(url)));
}

void DefineNavegador(AbreEndereco abre) { Substituto() = std::move(abre); }

}  // namespace zel
