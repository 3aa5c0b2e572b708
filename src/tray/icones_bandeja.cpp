/*
 * Draws the tray's pictures with QPainter rather than loading image files. Tela gives each one a
 * transparent canvas, Disco and Letra add common shapes, and the other functions draw the symbol.
 * The icons hold one drawing per size, laid out on a 16-unit grid, while the notification picture
 * is drawn in 18 units and scaled by the given factor.
 */
#include "tray/icones_bandeja.h"

#include <QPainter>
#include <QPainterPath>

#include "tray/notificacoes.h"

namespace zel {
namespace {

// Red marks errors, amber alerts; green serves both the update picture and an active task, so a
// change to it shows in both places.
const QColor kAzul(0x1f, 0x5f, 0xb4);
const QColor kVermelho(0xc0, 0x1c, 0x1c);
const QColor kAmarelo(0xe8, 0xa3, 0x17);
const QColor kVerde(0x2e, 0x8b, 0x3a);
const QColor kCinza(0x8c, 0x8c, 0x8c);

// lado counts logical pixels: 18 at a scale of 1.5 gives a 27 x 27 bitmap, and its pixel ratio
// lets the callers go on drawing in 18 units. A fractional product is cut down.
QPixmap Tela(int lado, qreal escala) {
    QPixmap imagem(static_cast<int>(lado * escala), static_cast<int>(lado * escala));
    imagem.setDevicePixelRatio(escala);
    imagem.fill(Qt::transparent);
    return imagem;
}

// A filled disc with a symbol drawn in white on it, in a square of the given side.
void Disco(QPainter& p, int lado, const QColor& cor) {
    p.setPen(Qt::NoPen);
    p.setBrush(cor);
    // Half a unit is left free on each side to keep the smoothed edge inside the picture.
    p.drawEllipse(QRectF(0.5, 0.5, lado - 1.0, lado - 1.0));
}

void Letra(QPainter& p, int lado, const QString& texto, qreal tamanho) {
    QFont fonte;
    fonte.setBold(true);
    // tamanho is a share of the side: 18 * 0.72 = 12.96, cut to 12 pixels.
    fonte.setPixelSize(static_cast<int>(lado * tamanho));
    p.setFont(fonte);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, lado, lado), Qt::AlignCenter, texto);
}

QPixmap Bandeja(int lado) {
    QPixmap imagem = Tela(lado, 1.0);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    Disco(p, lado, kAzul);
    // A box with an arrow going in: something kept safe.
    const qreal u = lado / 16.0;
    // u is one cell of the 16-unit grid: at 48 pixels u is 3 and the stroke is 4.2 wide.
    p.setPen(QPen(Qt::white, 1.4 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4 * u, 8 * u), QPointF(4 * u, 12 * u), QPointF(12 * u, 12 * u),
                              QPointF(12 * u, 8 * u)}));
    p.drawLine(QPointF(8 * u, 3.5 * u), QPointF(8 * u, 9.5 * u));
    p.drawPolyline(QPolygonF({QPointF(5.8 * u, 7.3 * u), QPointF(8 * u, 9.5 * u), QPointF(10.2 * u, 7.3 * u)}));
    return imagem;
}

}  // namespace

QIcon IconeBandeja() {
    QIcon icone;
    for (int lado : {16, 22, 24, 32, 48, 64}) icone.addPixmap(Bandeja(lado));
    return icone;
}

QIcon IconeTarefa(bool ativa) {
    QIcon icone;
    for (int lado : {16, 24, 32}) {
        QPixmap imagem = Tela(lado, 1.0);
        QPainter p(&imagem);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal u = lado / 16.0;
        p.setPen(Qt::NoPen);
        p.setBrush(ativa ? kVerde : kCinza);
        p.drawEllipse(QRectF(3 * u, 3 * u, 10 * u, 10 * u));
        if (!ativa) {
            p.setPen(QPen(Qt::white, 1.5 * u));
            p.drawLine(QPointF(5.5 * u, 8 * u), QPointF(10.5 * u, 8 * u));
        }
        // Painting has to end before the icon takes the pixmap.
        p.end();
        icone.addPixmap(imagem);
    }
    return icone;
}

QPixmap ImagemNotificacao(int tipo, qreal escala) {
    constexpr int kLado = 18;
    QPixmap imagem = Tela(kLado, escala);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (tipo) {
        case kErro:
            Disco(p, kLado, kVermelho);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 6), QPointF(12, 12));
            p.drawLine(QPointF(12, 6), QPointF(6, 12));
            break;
        case kAlerta: {
            QPainterPath triangulo;
            triangulo.moveTo(9, 1);
            triangulo.lineTo(17, 16.5);
            triangulo.lineTo(1, 16.5);
            triangulo.closeSubpath();
            p.fillPath(triangulo, kAmarelo);
            p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(9, 6.5), QPointF(9, 11));
            // A point takes the pen's width and round cap, so this is a dot 2 units across.
            p.drawPoint(QPointF(9, 14));
            break;
        }
        case kAtualizacao:
            Disco(p, kLado, kVerde);
            p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(9, 4.5), QPointF(9, 13));
            p.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(9, 13), QPointF(12.5, 9.5)}));
            break;
        case kMensagem:
            p.setPen(QPen(kAzul, 1.6));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(1.5, 4, 15, 10.5), 1.5, 1.5);
            p.drawPolyline(QPolygonF({QPointF(2, 4.8), QPointF(9, 10), QPointF(16, 4.8)}));
            break;
        // Information, and a number without a case above, gets the "i".
        default:
            Disco(p, kLado, kAzul);
            Letra(p, kLado, "i", 0.72);
            break;
    }
    return imagem;
}

}  // namespace zel
