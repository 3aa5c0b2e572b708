#include "config_app/pagina_destinos_locais.h"

#include <QFileDialog>

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_locais.h"

namespace zel {

PaginaDestinosLocais::PaginaDestinosLocais(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosLocais>()) {
    ui_->setupUi(this);
    ui_->SpeedButtonDestinosLocaisEditar->setVisible(false);
    modelo_ = ModeloDeLinhas<LinhaDestinoPasta>(
        ui_->ListBoxTarefaSelecionarDestinoP, [this] { return copia_ ? &copia_->destinosPasta : nullptr; },
        [](const LinhaDestinoPasta& linha) { return ParaQString(linha.destino); });
    AtalhosDaLista(ui_->ListBoxTarefaSelecionarDestinoP, ui_->SpeedButtonDestinosLocaisPasta,
                   ui_->SpeedButtonDestinosLocaisExcluir);
    escolhePasta = [this] { return QFileDialog::getExistingDirectory(this, "Selecionar pasta"); };
    connect(ui_->SpeedButtonDestinosLocaisPasta, &QAbstractButton::clicked, this, [this] {
        const QString pasta = escolhePasta ? escolhePasta() : QString();
        if (pasta.isEmpty() || !copia_) return;
        LinhaDestinoPasta linha;
        linha.id_tarefa_destino_p = -1;
        linha.id_tarefa = copia_->tarefa.id_tarefa;
        linha.destino = ParaString(pasta + QString());
        copia_->destinosPasta.push_back(linha);
        modelo_->Atualiza();
    });
    connect(ui_->SpeedButtonDestinosLocaisExcluir, &QAbstractButton::clicked, this, [this] {
        if (ExcluiSelecionada(window(), ui_->ListBoxTarefaSelecionarDestinoP, "Selecione um ítem na lista!",
                              [this](int k) { copia_->destinosPasta.erase(copia_->destinosPasta.begin() + k); }))
            modelo_->Atualiza();
    });
}

PaginaDestinosLocais::~PaginaDestinosLocais() = default;

}  // namespace zel
