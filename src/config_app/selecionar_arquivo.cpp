/*
 * Shows Qt's open dialog and gathers both modes into one list before converting it.
 */
#include "config_app/selecionar_arquivo.h"

#include <QFileDialog>

#include "shared_qt/qt_text.h"

namespace zel {

std::vector<std::string> SelecionarArquivo(QWidget* pai, const QString& filtro, bool multiplo) {
    QStringList escolhidos;
    if (multiplo) {
        escolhidos = QFileDialog::getOpenFileNames(pai, "Abrir", QString(), filtro);
    } else {
        const QString arquivo = QFileDialog::getOpenFileName(pai, "Abrir", QString(), filtro);
        // A cancelled dialog returns a null string; without this test the result would hold one
        // empty path.
        if (!arquivo.isEmpty()) escolhidos << arquivo;
    }
    std::vector<std::string> arquivos;
    for (const QString& arquivo : escolhidos) arquivos.push_back(ParaString(arquivo));
    return arquivos;
}

}  // namespace zel
