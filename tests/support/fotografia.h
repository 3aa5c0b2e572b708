#pragma once
// Screenshots of the screenshot tests. Inline: only the programs that link Qt include it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <set>
#include <string>

#include "support/qt_wait.h"

namespace zel::teste {

// The window as the X server shows it, saved as <build>/screenshots/<nome>.png; a blank picture fails.
inline void Fotografa(QWidget& janela, const std::string& nome) {
    ProcessaPor(std::chrono::milliseconds(300));
    const QPixmap foto = janela.screen()->grabWindow(janela.winId());
    ASSERT_FALSE(foto.isNull());
    EXPECT_EQ(foto.size(), janela.size() * foto.devicePixelRatio());
    const QImage imagem = foto.toImage();
    std::set<QRgb> cores;
    for (int y = 0; y < imagem.height(); y += 3)
        for (int x = 0; x < imagem.width(); x += 3) cores.insert(imagem.pixel(x, y));
    EXPECT_GT(cores.size(), 20u) << nome;
    const std::string arquivo = std::string(ZEL_BUILD_DIR) + "/screenshots/" + nome + ".png";
    EXPECT_TRUE(foto.save(QString::fromStdString(arquivo), "PNG")) << arquivo;
}

}  // namespace zel::teste
