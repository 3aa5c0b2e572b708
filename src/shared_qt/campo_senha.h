#pragma once
// A stored password or token never goes back into a field: the field shows a stand-in instead. Left as it is, the
// stored password is kept; emptied, it is removed; typed over, it is replaced.
#include <QString>
#include <string>
#include <utility>

class QLineEdit;

namespace zel {

// The stand-in: eight bullets and a zero-width space, which no typed password equals.
extern const QString kSenhaGravada;

// Puts the stand-in in the field when a password is stored, else empties it.
void MostraSenhaGravada(QLineEdit* campo, bool temSenha);
// For a store that does not hold the password itself: the typed password (empty when the stand-in was left) and
// whether a stored one is to be removed.
std::pair<std::string, bool> SenhaDoCampo(const QLineEdit* campo, bool tinha);
// For a working copy that holds the stored password: the password the row keeps.
std::string SenhaDaLinha(const QLineEdit* campo, const std::string& gravada);

}  // namespace zel
