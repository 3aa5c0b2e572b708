#pragma once
// The system's file-open dialog of the task editor.
#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace zel {

// filtro in Qt's form ("Arquivos Diversos (*)"); multiplo lets several files be chosen. The chosen paths in the
// dialog's order, each whole (a name may hold ","); empty when cancelled.
std::vector<std::string> SelecionarArquivo(QWidget* pai, const QString& filtro, bool multiplo);

}  // namespace zel
