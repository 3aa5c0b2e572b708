/*
 * Edits a task's name, backup kind, number of copies and the removal of earlier cycles. Mostra
 * fills the fields from the row and Recolhe writes them back, both applying the rule that a full
 * backup has removal switched on. The name is filtered twice: eventFilter drops unwanted keys
 * while typing, and NomeLimpo cleans the final text. The same event filter opens and closes the
 * two help popups as the mouse enters and leaves their marks.
 */
#include "config_app/pagina_cabecalho.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "shared/text.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_cabecalho.h"

namespace zel {
namespace {

// One entry is one line of the popup, which does not wrap, so the longest entry sets its width.
const char* const kInfoTipoBackup[] = {
    "   Completo: O backup completo sempre copia todos os arquivos ",
    " e diretórios a cada backup realizado. Os arquivos são copiados para a pasta ",
    "temporária antes de serem compactados.",
    "",
    "   Incremental: O backup incremental copia apenas os arquivos",
    " e diretórios que foram modificados após o backup anterior.",
    "",
    "   Diferencial: O backup diferencial copia apenas os arquivos",
    " e diretórios que foram modificados após o último backup completo.",
    "",
    "   Completo (compactação direta): O backup completo sempre copia todos os arquivos ",
    " e diretórios a cada backup realizado. A compactação é realizada diretamente ",
    "a partir do local de origem.",
    "",
    "   As origens \"Banco de Dados\" sempre serão consideradas como ",
    " backup completo independente do tipo de backup selecionado.",
};

const char* const kInfoDeletarCiclos[] = {
    "   Se o ciclo de cópias for maior que 0 (ilimitado) os backups anteriores ",
    " serão deletados de acordo com o tipo de backup:",
    "",
    "   - Completo: Os backups anteriores SEMPRE serão deletados quando as",
    " cópias são executadas com sucesso. ",
    " Ex.: Ciclo de 5 cópias, ao executar o 6º, se houve sucesso o 1º backup",
    " é apagado.",
    "",
    "   Incremental: Os backups do ciclo incremental anterior serão deletados ",
    " quando a próxima cópia FULL é executada com sucesso. ",
    " Ex.: Ciclo de 5 cópias, ao executar o próximo FULL, se houve sucesso ",
    " o backup FULL e os 5 backups INC anteriores são apagados.",
    "",
    "   Diferencial: Os backups do ciclo diferencial anterior serão deletados ",
    " quando a próxima cópia FULL é executada com sucesso. ",
    " Ex.: Ciclo de 5 cópias, ao executar o próximo FULL, se houve sucesso ",
    " o backup FULL e os 5 backups DIF anteriores são apagados.",
};

// The array size is deduced, so help lines can be added or removed without changing a count.
template <size_t N>
QString Linhas(const char* const (&linhas)[N]) {
    QStringList texto;
    for (const char* linha : linhas) texto << QString::fromUtf8(linha);
    return texto.join('\n');
}

// A help popup: a read-only memo in a tooltip window, open while the mouse is over its mark.
QFrame* Popup(QWidget* dono, const char* nome, const char* nomeMemo, const QString& texto) {
    // As a child of dono it is deleted with it, yet the ToolTip flag makes it a separate window
    // placed in screen coordinates.
    auto* popup = new QFrame(dono, Qt::ToolTip);
    popup->setObjectName(nome);
    popup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* memo = new QPlainTextEdit(texto, popup);
    memo->setObjectName(nomeMemo);
    memo->setReadOnly(true);
    // With no wrapping and no scroll bars, text beyond the memo's size could not be reached, so
    // the size is measured from the text below.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics medida(memo->font());
    int largura = 0;
    for (const QString& linha : texto.split('\n')) largura = std::max(largura, medida.horizontalAdvance(linha));
    // There is one more line than there are line breaks: the 16 lines of the backup kinds hold 15
    // breaks. The added pixels leave room around the text.
    memo->setMinimumSize(largura + 24, medida.lineSpacing() * (static_cast<int>(texto.count('\n')) + 1) + 16);
    layout->addWidget(memo);
    return popup;
}

// Plain ASCII letters only, so accented ones such as "ç" are refused.
bool CaractereDoNome(QChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-';
}

}  // namespace

// Trimming comes last, so that a blank left at either end by the cleaning goes too.
std::string NomeLimpo(const std::string& nome) { return Trim(LimpaCaracteresEspeciais(nome)); }

PaginaCabecalho::PaginaCabecalho(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaCabecalho>()) {
    ui_->setupUi(this);
    // The position in this list is what Recolhe stores as tipo_backup, so the order must match the
    // TipoBackup values.
    ui_->ComboBoxTarefaDetalheTipo->addItems({"Completo", "Incremental", "Diferencial", "Completo (compactação direta)"});
    ui_->ComboBoxTarefaDetalheTipo->setCurrentIndex(0);
    ui_->EditTarefaDetalheNome->setMaxLength(kLarguraNomeTarefa);
    ui_->EditTarefaDetalheNome->installEventFilter(this);

    PopupInfoTipoBackup = Popup(this, "PopupInfoTipoBackup", "MemoInfoTipoBackup", Linhas(kInfoTipoBackup));
    PopupInfoDeletarCiclos =
        Popup(this, "PopupInfoDeletarCiclos", "MemoInfoDeletarCiclos", Linhas(kInfoDeletarCiclos));
    const int lado = fontMetrics().height();
    // The help text is also set as the accessible description, since the popup itself opens just
    // for the mouse.
    for (auto [marca, texto] : {std::pair{ui_->ImageInfoTipoBackup, Linhas(kInfoTipoBackup)},
                                std::pair{ui_->ImageInfoDeletarCiclos, Linhas(kInfoDeletarCiclos)}}) {
        marca->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(lado, lado));
        marca->setAccessibleDescription(texto);
        marca->installEventFilter(this);
    }
    // Connected after the first index is set, so the handler does not run during construction.
    connect(ui_->ComboBoxTarefaDetalheTipo, &QComboBox::currentIndexChanged, this,
            &PaginaCabecalho::ComboBoxTarefaDetalheTipoChange);
}

PaginaCabecalho::~PaginaCabecalho() = default;

// Returning true swallows the event before the field sees it; whatever is not swallowed goes on to
// the base class.
bool PaginaCabecalho::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui_->EditTarefaDetalheNome && evento->type() == QEvent::KeyPress) {
        // Typed characters other than letters, digits, blank, "_" and "-" are dropped; keys without text work.
        const QString texto = static_cast<QKeyEvent*>(evento)->text();
        // Backspace or a paste shortcut brings no text or a control character, which is not
        // printable, and so passes. Pasted text is therefore not filtered here but by NomeLimpo in
        // Recolhe.
        if (texto.size() == 1 && texto[0].isPrint() && !CaractereDoNome(texto[0])) return true;
    }
    for (auto [marca, popup] : {std::pair{ui_->ImageInfoTipoBackup, PopupInfoTipoBackup},
                                std::pair{ui_->ImageInfoDeletarCiclos, PopupInfoDeletarCiclos}}) {
        if (objeto != marca) continue;
        if (evento->type() == QEvent::Enter) {
            // The size is settled before the popup is placed and shown.
            popup->adjustSize();
            // Placed just right of the mark: a popup covering it would take the mouse away and
            // close itself again.
            popup->move(marca->mapToGlobal(QPoint(marca->width() + 4, 0)));
            popup->show();
        } else if (evento->type() == QEvent::Leave || evento->type() == QEvent::Hide) {
            // Hide counts as well as Leave, because the popup is a window of its own and would
            // otherwise stay open after its mark disappears.
            popup->hide();
        }
    }
    return PaginaTarefa::eventFilter(objeto, evento);
}

// "Completo" checks the box and locks it. Index 1 unlocks it and leaves its value as it was; -1,
// no selection, locks it without changing the value.
void PaginaCabecalho::ComboBoxTarefaDetalheTipoChange(int indice) {
    if (indice == static_cast<int>(TipoBackup::Completo)) ui_->CheckBoxTarefaDetalheRemoverCiclo->setChecked(true);
    ui_->CheckBoxTarefaDetalheRemoverCiclo->setEnabled(indice > 0);
}

void PaginaCabecalho::Mostra(DadosTarefa& copia) {
    if (contexto_.modo == 1) return;  // a new task keeps the start values
    const LinhaTarefa& t = copia.tarefa;
    ui_->EditTarefaDetalheNome->setText(ParaQString(t.nome));
    {
        // Without the block the handler would run on the new index; the box is set from the row
        // below instead.
        const QSignalBlocker bloqueio(ui_->ComboBoxTarefaDetalheTipo);
        // A kind without a text is shown as no selection rather than as a wrong one.
        ui_->ComboBoxTarefaDetalheTipo->setCurrentIndex(TextoTipoBackup(t.tipo_backup) ? t.tipo_backup : -1);
    }
    // A "Completo" row shows the box checked even if it stores something other than 'S', as
    // Recolhe will save it.
    ui_->CheckBoxTarefaDetalheRemoverCiclo->setChecked(t.incremental_ciclo_remover == "S" ||
                                                       EhTipo(t.tipo_backup, TipoBackup::Completo));
    ui_->CheckBoxTarefaDetalheRemoverCiclo->setEnabled(t.tipo_backup > 0);
    ui_->NumberBoxTarefaDetalheManter->setValue(t.manter_copias);
}

void PaginaCabecalho::Recolhe(DadosTarefa& copia) {
    LinhaTarefa& t = copia.tarefa;
    // The cleaned name goes to the row; the field keeps what was typed.
    t.nome = NomeLimpo(ParaString(ui_->EditTarefaDetalheNome->text()));
    t.tipo_backup = ui_->ComboBoxTarefaDetalheTipo->currentIndex();
    t.manter_copias = ui_->NumberBoxTarefaDetalheManter->value();
    // Tested against the kind just collected, so the rule holds whatever state the box is in.
    const bool remover = ui_->CheckBoxTarefaDetalheRemoverCiclo->isChecked() ||
                         EhTipo(t.tipo_backup, TipoBackup::Completo);
    t.incremental_ciclo_remover = std::string(1, remover ? 'S' : 'N');
}

}  // namespace zel
