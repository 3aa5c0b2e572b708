/*
 * Later default-constructed QLocale objects take this locale; existing ones keep theirs.
 */
#include "shared_qt/qt_text.h"

#include <QLocale>

namespace zel {

void DefineFormatoBrasileiro() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

}  // namespace zel
