#pragma once
// The sound player of the tray: each .wav file through a QSoundEffect of Qt Multimedia, loaded once and played
// without waiting.
#include <QObject>
#include <map>
#include <string>

#include "tray/notificacoes.h"

class QSoundEffect;

namespace zel {

class TocadorQt : public QObject, public TocadorSom {
    Q_OBJECT
public:
    explicit TocadorQt(QObject* pai = nullptr);
    void Toca(const std::string& arquivo) override;

private:
    std::map<std::string, QSoundEffect*> efeitos_;
};

}  // namespace zel
