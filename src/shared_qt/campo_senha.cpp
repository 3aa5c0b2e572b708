#include "shared_qt/campo_senha.h"

#include <QLineEdit>

namespace zel {

const QString kSenhaGravada = QString(8, QChar(0x2022)) + QChar(0x200B);

void MostraSenhaGravada(QLineEdit* campo, bool temSenha) { campo->setText(temSenha ? kSenhaGravada : QString()); }

std::pair<std::string, bool> SenhaDoCampo(const QLineEdit* campo, bool tinha) {
    if (campo->text() == kSenhaGravada) return {"", false};
    // An emptied field asks for removal only if a password was stored.
    return {campo->text().toStdString(), tinha && campo->text().isEmpty()};
}

std::string SenhaDaLinha(const QLineEdit* campo, const std::string& gravada) {
    return campo->text() == kSenhaGravada ? gravada : campo->text().toStdString();
}

}  // namespace zel
