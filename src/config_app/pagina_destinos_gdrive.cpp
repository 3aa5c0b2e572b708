/*
 * Binds the widgets of the Google Drive tab to the shared account page, which runs the list, the
 * pickers and the saving.
 */
#include "config_app/pagina_destinos_gdrive.h"

#include "ui_pagina_destinos_gdrive.h"

namespace zel {

PaginaDestinosGDrive::PaginaDestinosGDrive(ContextoEditor& contexto, QWidget* pai)
    : PaginaDestinosConta(contexto, pai, Nuvem::GoogleDrive), ui_(std::make_unique<Ui::PaginaDestinosGDrive>()) {
    // The widgets exist only after setupUi, so their pointers are copied after it. Monta comes
    // last because it connects them and clears the fields at once.
    ui_->setupUi(this);
    Controles c;
    c.lista.lista = ui_->ListBoxTarefaDestinoGDrive;
    c.lista.incluir = ui_->SpeedButtonDestinosGDriveIncluir;
    c.lista.alterar = ui_->SpeedButtonDestinosGDriveEditar;
    c.lista.excluir = ui_->SpeedButtonDestinosGDriveExcluir;
    c.lista.gravar = ui_->SpeedButtonDestinosGDriveGravar;
    c.lista.cancelar = ui_->SpeedButtonDestinosGDriveCancelar;
    c.lista.painel = ui_->PanelDestinoGDrive;
    c.conta = ui_->EditGDriveContaEmail;
    c.botaoConta = ui_->SpeedButtonDestinoGDriveConta;
    c.pasta = ui_->EditDestinosGDriveDiretorio;
    c.botaoPasta = ui_->SpeedButtonDestinoGDriveDiretorio;
    Monta(c);
}

PaginaDestinosGDrive::~PaginaDestinosGDrive() = default;

}  // namespace zel
