/*
 * Serves the source and the destination picker with one dialog body, where tipo_ selects the
 * differences. The browse button only rewrites the text field; "Ok" reads that field, checks it
 * and stores it in resultado_, which holds the starting text until then.
 */
#include "config_app/form_selecionar_diretorio.h"

#include <QFileDialog>

#include "shared/files.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_form_selecionar_diretorio.h"

namespace zel {

TForm_SelecionarDiretorio::TForm_SelecionarDiretorio(QWidget* pai, const QString& Dir)
    : TForm_SelecionarDiretorio(pai, Dir, Tipo::Origem) {}

TForm_SelecionarDiretorio::TForm_SelecionarDiretorio(QWidget* pai, const QString& Dir, Tipo tipo)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_SelecionarDiretorio>()), tipo_(tipo), resultado_(Dir) {
    ui_->setupUi(this);
    // CustomizeWindowHint switches off the default decorations, leaving just the title and the
    // close button asked for here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const bool destino = tipo_ == Tipo::Destino;
    ui_->LabelDiretorio->setText(destino ? "Diretório (exemplo: '/mnt/backup'  '/media/usuario/disco/backup')"
                                         : "Diretório (exemplo: '/home/arquivos/*.*'  '/srv/documentos/*.doc')");
    ui_->LabelEspacoDisponivel->setVisible(destino);
    // Connected before the field gets Dir below, so a non-empty starting folder already fills the
    // free-space label.
    if (destino)
        connect(ui_->EditDiretorio, &QLineEdit::textChanged, this, [this](const QString& texto) {
            ui_->LabelEspacoDisponivel->setText(ParaQString(InfoEspacoDisco(ParaString(texto))));
        });
    ui_->EditDiretorio->setText(Dir);
    escolhePasta = [this](const QString& inicio) {
        return QFileDialog::getExistingDirectory(this, "Selecionar Diretório", inicio);
    };
    connect(ui_->SpeedButtonProcurar, &QAbstractButton::clicked, this, &TForm_SelecionarDiretorio::SpeedButtonProcurarClick);
    connect(ui_->SpeedButtonOk, &QAbstractButton::clicked, this, &TForm_SelecionarDiretorio::SpeedButtonOkClick);
    connect(ui_->SpeedButtonCancelar, &QAbstractButton::clicked, this, [this] {
        // Only this button empties a destination; Esc and the title bar's close go straight to
        // reject and skip this function.
        if (tipo_ == Tipo::Destino) resultado_.clear();
        reject();
    });
    ui_->EditDiretorio->setFocus();
}

TForm_SelecionarDiretorio::~TForm_SelecionarDiretorio() = default;

void TForm_SelecionarDiretorio::SpeedButtonProcurarClick() {
    QString inicio = ui_->EditDiretorio->text();
    if (tipo_ == Tipo::Origem) inicio = inicio.left(inicio.lastIndexOf('/') + 1);
    QString pasta = escolhePasta ? escolhePasta(inicio) : QString();
    if (pasta.isEmpty()) return;
    if (tipo_ == Tipo::Origem) {
        while (pasta.size() > 1 && pasta.endsWith('/')) pasta.chop(1);
        pasta = (pasta == "/" ? pasta : pasta + "/") + "*.*";
    }
    ui_->EditDiretorio->setText(pasta);
}

void TForm_SelecionarDiretorio::SpeedButtonOkClick() {
    const QString texto = ui_->EditDiretorio->text();
    // Emptied before the checks, so a destination refused below leaves no result, even if the
    // window is then closed.
    if (tipo_ == Tipo::Destino) resultado_.clear();
    if (texto.isEmpty()) {
        DialogosAtuais().Mensagem(this, "Informe um diretório!");
        return;
    }
    // A source is not tested, since its text may end in a mask and so name no folder.
    if (tipo_ == Tipo::Destino && !PastaExiste(ParaString(texto))) {
        DialogosAtuais().Mensagem(this, "O destino não foi encontrado!");
        return;
    }
    resultado_ = texto;
    accept();
}

TForm_SelecionarDiretorioDestino::TForm_SelecionarDiretorioDestino(QWidget* pai, const QString& Dir)
    : TForm_SelecionarDiretorio(pai, Dir, Tipo::Destino) {}

}  // namespace zel
