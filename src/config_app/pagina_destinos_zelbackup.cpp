/*
 * Switches the task's own-cloud destination on or off with one check box. Ticking it asks the web
 * API in the background for the computer's bucket, and the row is added to destinosNuvem only
 * after a good answer; a refusal unticks the box again. Unticking removes the row at once, with no
 * request. The row lives in the task copy, so the box is only a view of it.
 */
#include "config_app/pagina_destinos_zelbackup.h"

#include <algorithm>

#include "platform/seams.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/json.h"
#include "shared/web_api.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "ui_pagina_destinos_zelbackup.h"

namespace zel {
namespace {

// Tells the own-cloud rows from those of the other clouds, which share the same vector.
bool EhNuvemPropria(const LinhaDestinoNuvem& n) { return EhTipo(n.id_nuvem, Nuvem::ZelBackupCloud); }

}  // namespace

PaginaDestinosZelBackup::PaginaDestinosZelBackup(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosZelBackup>()) {
    ui_->setupUi(this);
    connect(ui_->CheckBoxDestinosZelBackup, &QCheckBox::toggled, this,
            &PaginaDestinosZelBackup::CheckBoxDestinosZelBackupChange);
}

PaginaDestinosZelBackup::~PaginaDestinosZelBackup() = default;

void PaginaDestinosZelBackup::Mostra(DadosTarefa& copia) {
    PaginaTarefa::Mostra(copia);
    // Without the blocker, ticking the box for a task that has the row would fire toggled and
    // start an account check each time a task is shown.
    const QSignalBlocker bloqueio(ui_->CheckBoxDestinosZelBackup);
    ui_->CheckBoxDestinosZelBackup->setChecked(
        std::any_of(copia.destinosNuvem.begin(), copia.destinosNuvem.end(), EhNuvemPropria));
}

// Removes each own-cloud row and leaves the rows of other clouds in their order; with no task
// shown it does nothing.
void PaginaDestinosZelBackup::RemoveLinhas() {
    if (!copia_) return;
    auto& linhas = copia_->destinosNuvem;
    linhas.erase(std::remove_if(linhas.begin(), linhas.end(), EhNuvemPropria), linhas.end());
}

// Signals are blocked, so the removal is called directly instead of arriving through toggled.
void PaginaDestinosZelBackup::Desmarca() {
    const QSignalBlocker bloqueio(ui_->CheckBoxDestinosZelBackup);
    ui_->CheckBoxDestinosZelBackup->setChecked(false);
    RemoveLinhas();
}

void PaginaDestinosZelBackup::CheckBoxDestinosZelBackupChange(bool marcado) {
    if (!marcado) return RemoveLinhas();
    if (!copia_ || validando_) return;
    // Set before the request starts, so a second tick cannot launch another one while the first is
    // pending.
    validando_ = true;
    // The box waits for the answer: the panel keeps the window from being edited meanwhile.
    ui_->CheckBoxDestinosZelBackup->setEnabled(false);
    if (contexto_.aguarde) contexto_.aguarde->Mostra("Validando Credenciais. . .");
    // The job gets copies of the settings and the computer id, so it never reads the page from the
    // other thread.
    EmSegundoPlano<std::string>(
        this,
        [ajustes = contexto_.ajustes, computador = contexto_.modulo.IdComputador()] {
            EsperaReal espera(ajustes.escalaEsperas);
            espera.Dorme(std::chrono::milliseconds(500));
            std::string resposta;
            HttpPost(AcessoApiDe(ajustes), "cloud/getbucket",
                     {"computador=" + computador, "mac=" + PrimeiroMacAddress()}, resposta, espera);
            return resposta;
        },
        [this](std::string resposta) {
            // The page is unlocked before the answer is judged, so each return below leaves the
            // box usable.
            validando_ = false;
            ui_->CheckBoxDestinosZelBackup->setEnabled(true);
            if (contexto_.aguarde) contexto_.aguarde->Esconde();
            std::string erro, bucket;
            GetJSONValue(resposta, "error", erro);
            GetJSONValue(resposta, "bucket", bucket);
            if (!VazioOuNulo(erro)) {
                Desmarca();
                return DialogosAtuais().Mensagem(this, erro);
            }
            // Only the presence of a bucket counts; its value is not kept in the row.
            if (VazioOuNulo(bucket)) {
                Desmarca();
                return DialogosAtuais().Mensagem(
                    this, "Erro ao obter a informação da conta, por favor tente novamente mais tarde.");
            }
            auto& linhas = copia_->destinosNuvem;
            auto existente = std::find_if(linhas.begin(), linhas.end(), EhNuvemPropria);
            LinhaDestinoNuvem* linha = nullptr;
            // An existing row is reused with its id, which keeps the task at one row; a new one
            // starts with id -1.
            if (existente != linhas.end()) {
                linha = &*existente;
            } else {
                linha = &linhas.emplace_back();
                linha->id_tarefa_destino_nuvem = -1;
            }
            linha->id_tarefa = copia_->tarefa.id_tarefa;
            linha->id_nuvem = static_cast<int>(Nuvem::ZelBackupCloud);
            linha->destino = "/";
        },
        AoSair::Abandona);
}

}  // namespace zel
