#include "config_app/pagina_origens_ftp.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_origens_ftp.h"

namespace zel {

PaginaOrigensFtp::PaginaOrigensFtp(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaOrigensFtp>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaOrigemFtp>(
        ui_->ListBoxOrigensFtp, [this] { return copia_ ? &copia_->origensFtp : nullptr; },
        [](const LinhaOrigemFtp& linha) { return ParaQString(linha.host + linha.origem); });
}

PaginaOrigensFtp::~PaginaOrigensFtp() = default;

}  // namespace zel
