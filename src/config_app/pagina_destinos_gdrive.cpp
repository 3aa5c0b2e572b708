#include "config_app/pagina_destinos_gdrive.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_gdrive.h"

namespace zel {

PaginaDestinosGDrive::PaginaDestinosGDrive(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosGDrive>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaDestinoNuvem>(
        ui_->ListBoxTarefaDestinoGDrive, [this] { return copia_ ? &copia_->destinosNuvem : nullptr; },
        [](const LinhaDestinoNuvem& linha) { return ParaQString(linha.google_conta + linha.destino); },
        [](const LinhaDestinoNuvem& linha) { return EhTipo(TipoContaNuvem(linha), Nuvem::GoogleDrive); });
}

PaginaDestinosGDrive::~PaginaDestinosGDrive() = default;

}  // namespace zel
