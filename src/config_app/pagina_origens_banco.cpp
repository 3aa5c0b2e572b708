#include "config_app/pagina_origens_banco.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_origens_banco.h"

namespace zel {

PaginaOrigensBanco::PaginaOrigensBanco(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaOrigensBanco>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaOrigemBanco>(
        ui_->ListBoxOrigensBanco, [this] { return copia_ ? &copia_->origensBanco : nullptr; },
        [](const LinhaOrigemBanco& linha) { return ParaQString(TextoOrigemBanco(linha)); });
}

PaginaOrigensBanco::~PaginaOrigensBanco() = default;

}  // namespace zel
