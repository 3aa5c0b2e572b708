/*
 * Ties the widgets of the OneDrive form to the account-and-folder editing that PaginaDestinosConta
 * provides, adding no behaviour of its own.
 */
#include "config_app/pagina_destinos_onedrive.h"

#include "ui_pagina_destinos_onedrive.h"

namespace zel {

PaginaDestinosOneDrive::PaginaDestinosOneDrive(ContextoEditor& contexto, QWidget* pai)
    : PaginaDestinosConta(contexto, pai, Nuvem::OneDrive), ui_(std::make_unique<Ui::PaginaDestinosOneDrive>()) {
    // setupUi creates the widgets, so it must run before their pointers are copied into c; Monta
    // comes last, once each of these fields is filled.
    ui_->setupUi(this);
    Controles c;
    c.lista.lista = ui_->ListBoxTarefaDestinoOneDrive;
    c.lista.incluir = ui_->SpeedButtonDestinosOneDriveIncluir;
    c.lista.alterar = ui_->SpeedButtonDestinosOneDriveEditar;
    c.lista.excluir = ui_->SpeedButtonDestinosOneDriveExcluir;
    c.lista.gravar = ui_->SpeedButtonDestinosOneDriveGravar;
    c.lista.cancelar = ui_->SpeedButtonDestinosOneDriveCancelar;
    c.lista.painel = ui_->PanelDestinoOneDrive;
    c.conta = ui_->EditOneDriveContaEmail;
    c.botaoConta = ui_->SpeedButtonDestinoOneDriveConta;
    c.pasta = ui_->EditDestinosOneDriveDiretorio;
    c.botaoPasta = ui_->SpeedButtonDestinoOneDriveDiretorio;
    Monta(c);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
PaginaDestinosOneDrive::~PaginaDestinosOneDrive() = default;

}  // namespace zel
