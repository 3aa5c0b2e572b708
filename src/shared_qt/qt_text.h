#pragma once
// Text between the shared library (UTF-8 std::string) and Qt, and the Brazilian locale of the windowed programs.
#include <QString>
#include <string>

namespace zel {

inline QString ParaQString(const std::string& texto) { return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())); }
inline std::string ParaString(const QString& texto) { return texto.toStdString(); }

// Sets Qt's default locale to Brazilian Portuguese (decimal comma, dd/MM/yyyy). The shared library's own
// formats (shared/formats.h) are Brazilian whatever the locale; this covers what Qt formats by itself.
void DefineFormatoBrasileiro();

}  // namespace zel
