#include "config_app/pagina_destinos_zelbackup.h"

#include <algorithm>

#include "ui_pagina_destinos_zelbackup.h"

namespace zel {

PaginaDestinosZelBackup::PaginaDestinosZelBackup(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosZelBackup>()) {
    ui_->setupUi(this);
    ui_->CheckBoxDestinosZelBackup->setEnabled(false);
}

PaginaDestinosZelBackup::~PaginaDestinosZelBackup() = default;

void PaginaDestinosZelBackup::Mostra(DadosTarefa& copia) {
    PaginaTarefa::Mostra(copia);
    const QSignalBlocker bloqueio(ui_->CheckBoxDestinosZelBackup);
    ui_->CheckBoxDestinosZelBackup->setChecked(
        std::any_of(copia.destinosNuvem.begin(), copia.destinosNuvem.end(),
                    [](const LinhaDestinoNuvem& n) { return EhTipo(n.id_nuvem, Nuvem::ZelBackupCloud); }));
}

}  // namespace zel
