#include "config_app/pagina_destinos_ftp.h"

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_ftp.h"

namespace zel {

PaginaDestinosFtp::PaginaDestinosFtp(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosFtp>()) {
    ui_->setupUi(this);
    modelo_ = ModeloDeLinhas<LinhaDestinoFtp>(
        ui_->ListBoxTarefaDetalheFTP, [this] { return copia_ ? &copia_->destinosFtp : nullptr; },
        [](const LinhaDestinoFtp& linha) { return ParaQString(linha.host + linha.diretorio); });
}

PaginaDestinosFtp::~PaginaDestinosFtp() = default;

}  // namespace zel
