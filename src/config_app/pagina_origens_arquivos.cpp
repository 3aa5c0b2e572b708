#include "config_app/pagina_origens_arquivos.h"

#include <QFileDialog>

#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_origens_arquivos.h"

namespace zel {

PaginaOrigensArquivos::PaginaOrigensArquivos(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaOrigensArquivos>()) {
    ui_->setupUi(this);
    ui_->SpeedButtonOrigensArquivosEditar->setVisible(false);
    modelo_ = ModeloDeLinhas<LinhaOrigemArquivo>(
        ui_->ListBoxTarefaSelecionarOrigem, [this] { return copia_ ? &copia_->origensArquivos : nullptr; },
        [](const LinhaOrigemArquivo& linha) { return ParaQString(linha.origem); });
    AtalhosDaLista(ui_->ListBoxTarefaSelecionarOrigem, ui_->SpeedButtonOrigensArquivosIncluir,
                   ui_->SpeedButtonOrigensArquivosExcluir);
    escolhePasta = [this] { return QFileDialog::getExistingDirectory(this, "Selecionar pasta"); };
    connect(ui_->SpeedButtonOrigensArquivosIncluir, &QAbstractButton::clicked, this, [this] {
        const QString pasta = escolhePasta ? escolhePasta() : QString();
        if (pasta.isEmpty() || !copia_) return;
        LinhaOrigemArquivo linha;
        linha.id_tarefa_origem = -1;
        linha.id_tarefa = copia_->tarefa.id_tarefa;
        linha.origem = ParaString(pasta + QString::fromUtf8("/*.*"));
        copia_->origensArquivos.push_back(linha);
        modelo_->Atualiza();
    });
    connect(ui_->SpeedButtonOrigensArquivosExcluir, &QAbstractButton::clicked, this, [this] {
        if (ExcluiSelecionada(window(), ui_->ListBoxTarefaSelecionarOrigem, "Selecione um ítem na lista!",
                              [this](int k) { copia_->origensArquivos.erase(copia_->origensArquivos.begin() + k); }))
            modelo_->Atualiza();
    });
}

PaginaOrigensArquivos::~PaginaOrigensArquivos() = default;

}  // namespace zel
