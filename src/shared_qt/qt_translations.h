#pragma once
// Qt's own texts in Brazilian Portuguese: the file and folder dialogs, the right-click menu of text fields and the
// standard buttons, from the distribution's translations (Debian's qt6-translations-l10n).
namespace zel {

// Loads Qt's pt_BR translations once; AplicacaoQt does it when it is created and TTraducao::ChangeValues before
// its own captions, which stay on top. False when the distribution's file is missing (the texts stay English).
bool CarregaTraducoesQt();

}  // namespace zel
