#include "config_app/pagina_destinos_dropbox.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_dropbox.h"

namespace zel {

PaginaDestinosDropbox::PaginaDestinosDropbox(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosDropbox>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaDestinoNuvem>(
        ui_->ListBoxTarefaDestinoNuvem, [this] { return copia_ ? &copia_->destinosNuvem : nullptr; },
        [](const LinhaDestinoNuvem& linha) { return ParaQString(linha.dropbox_conta + linha.destino); },
        [](const LinhaDestinoNuvem& linha) { return EhTipo(TipoContaNuvem(linha), Nuvem::Dropbox); });
}

PaginaDestinosDropbox::~PaginaDestinosDropbox() = default;

}  // namespace zel
