/*
 * Shows the stored log of one task run and can delete it. The first showing calls FormShow, which
 * reads the record by id_tarefa_log into the fields; deleting goes by the same id and, when it
 * works, closes the window with Excluido() true.
 */
#include "config_app/form_tarefa_historico.h"

#include <QFontDatabase>
#include <QGridLayout>

#include "config_app/historico.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_form_tarefa_historico.h"

namespace zel {

TForm_TarefaHistorico::TForm_TarefaHistorico(TDMConexao& modulo, int id_log, QWidget* pai)
    : QDialog(pai), id_tarefa_log(id_log), ui_(std::make_unique<Ui::TForm_TarefaHistorico>()), modulo_(modulo) {
    ui_->setupUi(this);
    // Spare width is shared 3:2:1, so 600 pixels give 300, 200 and 100.
    ui_->layoutDados->setColumnStretch(0, 3);
    ui_->layoutDados->setColumnStretch(1, 2);
    ui_->layoutDados->setColumnStretch(2, 1);
    ui_->MemoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ui_->SpeedButtonExcluir, &QPushButton::clicked, this, &TForm_TarefaHistorico::SpeedButtonExcluirClick);
}

TForm_TarefaHistorico::~TForm_TarefaHistorico() = default;

void TForm_TarefaHistorico::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!mostrado_) {
        mostrado_ = true;
        FormShow();
    }
}

void TForm_TarefaHistorico::FormShow() {
    try {
        const RegistroLog r = LeRegistroLog(modulo_, id_tarefa_log);
        // A record that no longer exists leaves the fields as they were, without a message.
        if (!r.achou) return;
        ui_->EditTarefa->setText(ParaQString(r.tarefa));
        ui_->EditData->setText(ParaQString(r.data));
        ui_->EditErros->setText(ParaQString(r.erros));
        ui_->MemoLog->setPlainText(ParaQString(r.log));
    } catch (const std::exception& e) {
        DialogosAtuais().Erro(this, "Form_TarefaHistorico", kTituloErroInesperado, e.what(), true);
    }
}

void TForm_TarefaHistorico::SpeedButtonExcluirClick() {
    if (!DialogosAtuais().Pergunta(this, "Excluir Log?")) return;
    if (DeletaLog(modulo_, id_tarefa_log)) {
        // Set before accept(), so the caller can already ask Excluido() when the dialog ends. A
        // failed deletion keeps the window open.
        excluido_ = true;
        accept();
    } else {
        DialogosAtuais().Mensagem(this, "Erro ao remover log.", TipoDialogo::Erro);
    }
}

}  // namespace zel
