#include "tray/tocador_qt.h"

#include <QSoundEffect>
#include <QUrl>

#include "shared_qt/qt_text.h"

namespace zel {

TocadorQt::TocadorQt(QObject* pai) : QObject(pai) {}

void TocadorQt::Toca(const std::string& arquivo) {
    QSoundEffect*& efeito = efeitos_[arquivo];
    if (!efeito) {
        efeito = new QSoundEffect(this);
        efeito->setSource(QUrl::fromLocalFile(ParaQString(arquivo)));
    }
    // A sound still loading plays once it is loaded.
    efeito->play();
}

}  // namespace zel
