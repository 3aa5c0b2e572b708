#pragma once
// The tray's pictures, drawn by the program itself: the notification icon, the marks of active and inactive tasks
// in the task menu, and the five pictures of the notification kinds.
#include <QIcon>
#include <QPixmap>

namespace zel {

QIcon IconeBandeja();
QIcon IconeTarefa(bool ativa);
// For TipoNotificacao (1 information, 2 error, 3 alert, 4 update, 5 message), 18 x 18 at the screen's scale.
QPixmap ImagemNotificacao(int tipo, qreal escala = 1.0);

}  // namespace zel
