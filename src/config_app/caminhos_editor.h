#pragma once
// Paths as the task editor's file-source and local-destination tabs compare and colour them.
#include <QColor>
#include <string>
#include <vector>

namespace zel {

// The folder of a source line as the runner reads it, without its closing "/" ("/dados/*.*" -> "/dados"; "/*.*" ->
// "/"; the existing folder "/dados/Docs" -> "/dados/Docs").
std::string PastaDaOrigem(const std::string& origem);
// Two source lines the runner reads as the same folder and mask, or the same file (letter case ignored).
bool MesmaOrigem(const std::string& a, const std::string& b);
// The same place: equal but for the case of ASCII letters and closing "/".
bool MesmoCaminho(const std::string& a, const std::string& b);
// The colour of a list line whose path a scheduled run may not reach (on a network mount, read from mountinfo);
// invalid (the style's own) otherwise.
QColor CorDoCaminho(const std::string& caminho, const std::string& mountinfo);
// The destination folder is refused by the runner (a relative path, or inside a work root of the options row's
// temporary root dirtemp, the service's or this user's): the message, else empty.
std::string MotivoDestinoDoEditor(const std::string& destino, const std::string& dirtemp);

}  // namespace zel
