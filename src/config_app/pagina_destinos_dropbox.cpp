#include "config_app/pagina_destinos_dropbox.h"

#include "ui_pagina_destinos_dropbox.h"

namespace zel {

PaginaDestinosDropbox::PaginaDestinosDropbox(ContextoEditor& contexto, QWidget* pai)
    : PaginaDestinosConta(contexto, pai, Nuvem::Dropbox), ui_(std::make_unique<Ui::PaginaDestinosDropbox>()) {
    ui_->setupUi(this);
    Controles c;
    c.lista.lista = ui_->ListBoxTarefaDestinoNuvem;
    c.lista.incluir = ui_->SpeedButtonDestinosNuvemIncluir;
    c.lista.alterar = ui_->SpeedButtonDestinosNuvemEditar;
    c.lista.excluir = ui_->SpeedButtonDestinosNuvemExcluir;
    c.lista.gravar = ui_->SpeedButtonDestinosNuvemGravar;
    c.lista.cancelar = ui_->SpeedButtonDestinosNuvemCancelar;
    c.lista.painel = ui_->PanelDestinosNuvem;
    c.conta = ui_->EditDropboxContaEmail;
    c.botaoConta = ui_->SpeedButtonSelecionarDestinoConta;
    c.pasta = ui_->EditDestinosNuvemDiretorio;
    c.botaoPasta = ui_->SpeedButtonDestinosNuvemProcurar;
    Monta(c);
}

PaginaDestinosDropbox::~PaginaDestinosDropbox() = default;

}  // namespace zel
