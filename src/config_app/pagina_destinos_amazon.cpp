#include "config_app/pagina_destinos_amazon.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_amazon.h"

namespace zel {

PaginaDestinosAmazon::PaginaDestinosAmazon(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosAmazon>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaDestinoNuvem>(
        ui_->ListBoxDestinoAmazon, [this] { return copia_ ? &copia_->destinosNuvem : nullptr; },
        [](const LinhaDestinoNuvem& linha) { return ParaQString(linha.bucket + linha.destino); },
        [](const LinhaDestinoNuvem& linha) { return EhTipo(TipoContaNuvem(linha), Nuvem::AmazonS3); });
}

PaginaDestinosAmazon::~PaginaDestinosAmazon() = default;

}  // namespace zel
