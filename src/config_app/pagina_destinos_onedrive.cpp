#include "config_app/pagina_destinos_onedrive.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_onedrive.h"

namespace zel {

PaginaDestinosOneDrive::PaginaDestinosOneDrive(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosOneDrive>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaDestinoNuvem>(
        ui_->ListBoxTarefaDestinoOneDrive, [this] { return copia_ ? &copia_->destinosNuvem : nullptr; },
        [](const LinhaDestinoNuvem& linha) { return ParaQString(linha.onedrive_conta + linha.destino); },
        [](const LinhaDestinoNuvem& linha) { return EhTipo(TipoContaNuvem(linha), Nuvem::OneDrive); });
}

PaginaDestinosOneDrive::~PaginaDestinosOneDrive() = default;

}  // namespace zel
