/*
 * Edits a task's status and its list of run times, and warns when the service that runs them is
 * not working. The schedule is changed through callbacks handed to EditorItens, which work
 * directly on the task copy given to Mostra; Recolhe therefore has just the status to collect.
 * Choosing "Ativo" starts a background read of the service state, and a counter discards answers
 * that arrive too late.
 */
#include "config_app/pagina_agenda.h"

#include <algorithm>

#include "config_app/editor_itens.h"
#include "platform/controle_servico.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/estilo.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_agenda.h"

namespace zel {

// The results mean different things to the caller: a text is shown, an empty string clears the
// label, and nullptr, for the remaining states, leaves it alone. The first test uses <=, so values
// below kServicoNaoInstalado also count as not installed.
const char* AvisoServico(int estado) {
    if (estado <= kServicoNaoInstalado)
        return "Atenção: Serviço não instalado! Os backups agendados não serão executados automaticamente.";
    if (estado == kServicoParado)
        return "Atenção: Serviço parado! Os backups agendados não serão executados automaticamente.";
    if (estado == kServicoExecutando) return "";
    return nullptr;
}

PaginaAgenda::PaginaAgenda(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaAgenda>()) {
    ui_->setupUi(this);
    ui_->ComboBoxTarefaDetalheStatus->addItems({"Ativo", "Inativo"});
    ColoreTexto(ui_->LabelServico, QColor(0xc0, 0, 0));
    // Connected after the items are added, because filling an empty combo box selects its first
    // item and would already start a service read.
    connect(ui_->ComboBoxTarefaDetalheStatus, &QComboBox::currentIndexChanged, this,
            &PaginaAgenda::ComboBoxTarefaDetalheStatusChange);

    EditorItens::Controles controles;
    controles.lista = ui_->ListBoxAgenda;
    controles.incluir = ui_->SpeedButtonAgendaIncluir;
    controles.alterar = ui_->SpeedButtonAgendaAlterar;
    controles.excluir = ui_->SpeedButtonAgendaExcluir;
    controles.gravar = ui_->SpeedButtonAgendaGravar;
    controles.cancelar = ui_->SpeedButtonAgendaCancelar;
    controles.painel = ui_->PanelAgenda;
    // The callbacks look up copia_ when they run, not now, so they follow whichever task Mostra
    // was last given.
    EditorItens::Regras regras;
    regras.semSelecao = "Selecione um agendamento!";
    // Before the first Mostra there is no task copy, and the list counts as empty.
    regras.contagem = [this] { return copia_ ? static_cast<int>(copia_->agenda.size()) : 0; };
    regras.texto = [this](int k) { return ParaQString(TextoAgenda(copia_->agenda[static_cast<size_t>(k)])); };
    regras.limpa = [this] { LimpaDetalheAgenda(); };
    regras.preenche = [this](int k) {
        const LinhaAgenda& a = copia_->agenda[static_cast<size_t>(k)];
        ui_->TimeEditTarefaDetalheHora->setTime(QTime::fromString(ParaQString(a.horario), "HH:mm"));
        for (size_t i = 0; i < a.dias.size(); ++i) Dias()[i]->setChecked(a.dias[i]);
    };
    regras.verifica = [this](char modo, int k) -> std::string {
        const auto dias = Dias();
        if (std::none_of(dias.begin(), dias.end(), [](QCheckBox* c) { return c->isChecked(); }))
            return "Selecione ao menos um dia da semana!";
        const std::string horario = ParaString(ui_->TimeEditTarefaDetalheHora->time().toString("HH:mm"));
        for (size_t i = 0; i < copia_->agenda.size(); ++i)
            if ((modo == 'I' || static_cast<int>(i) != k) && copia_->agenda[i].horario == horario)
                return "O horário informado já existe na agenda!";
        return "";
    };
    // A new line starts with id -1; a changed one keeps its id. Hours and minutes have two digits,
    // so sorting as text gives time order: "08:30" comes before "10:00". The sort moves lines, so
    // the reference and the index k must not be used after it.
    regras.grava = [this](char modo, int k) {
        LinhaAgenda nova;
        nova.id_tarefa_agenda = -1;
        LinhaAgenda& a = modo == 'I' ? copia_->agenda.emplace_back(nova) : copia_->agenda[static_cast<size_t>(k)];
        a.id_tarefa = copia_->tarefa.id_tarefa;
        a.horario = ParaString(ui_->TimeEditTarefaDetalheHora->time().toString("HH:mm"));
        for (size_t i = 0; i < a.dias.size(); ++i) a.dias[i] = Dias()[i]->isChecked();
        // The schedule is listed by time.
        std::stable_sort(copia_->agenda.begin(), copia_->agenda.end(),
                         [](const LinhaAgenda& x, const LinhaAgenda& y) { return x.horario < y.horario; });
    };
    regras.exclui = [this](int k) { copia_->agenda.erase(copia_->agenda.begin() + k); };
    agenda_ = new EditorItens(controles, regras, this);
    LimpaDetalheAgenda();
}

// Defined here, where Ui::PaginaAgenda is a complete type, as unique_ptr needs to delete it.
PaginaAgenda::~PaginaAgenda() = default;

// Sunday to Saturday, the order that LinhaAgenda's dias is read and written in; changing it would
// shift the weekdays of stored schedules.
std::array<QCheckBox*, 7> PaginaAgenda::Dias() const {
    return {ui_->CheckBoxTarefaDetalheDom, ui_->CheckBoxTarefaDetalheSeg, ui_->CheckBoxTarefaDetalheTer,
            ui_->CheckBoxTarefaDetalheQua, ui_->CheckBoxTarefaDetalheQui, ui_->CheckBoxTarefaDetalheSex,
            ui_->CheckBoxTarefaDetalheSab};
}

// A new entry starts at 00:00 with the seven days checked.
void PaginaAgenda::LimpaDetalheAgenda() {
    ui_->TimeEditTarefaDetalheHora->setTime(QTime(0, 0));
    for (QCheckBox* dia : Dias()) dia->setChecked(true);
}

// Keeps a pointer to copia, so the caller must keep the object alive while the page edits it.
void PaginaAgenda::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    {
        // Signals are blocked and the handler is called by hand below, so it runs exactly once
        // even when the index does not change.
        const QSignalBlocker bloqueio(ui_->ComboBoxTarefaDetalheStatus);
        ui_->ComboBoxTarefaDetalheStatus->setCurrentIndex(contexto_.modo == 1 || copia.tarefa.status == "A" ? 0 : 1);
    }
    ComboBoxTarefaDetalheStatusChange(ui_->ComboBoxTarefaDetalheStatus->currentIndex());
    agenda_->Lista();
}

// The schedule is already in the copy, written there by the editor's callbacks.
void PaginaAgenda::Recolhe(DadosTarefa& copia) {
    copia.tarefa.status = ui_->ComboBoxTarefaDetalheStatus->currentIndex() == 0 ? "A" : "I";
}

bool PaginaAgenda::Editando() const { return agenda_->Editando(); }

// The counter also rises for "Inativo", which cancels a read still under way. With "Ativo" as read
// 1 and "Inativo" as 2, the late answer of read 1 finds 2 and is dropped, so no warning appears
// beside "Inativo".
void PaginaAgenda::ComboBoxTarefaDetalheStatusChange(int indice) {
    const int leitura = ++leituraServico_;
    if (indice != 0) {
        ui_->LabelServico->clear();
        return;
    }
    // The state is read on a worker: systemctl may take its time.
    ServiceControl* servico = &contexto_.servico;
    // The worker gets just the service pointer and touches no widget; the label is set in the
    // second function.
    EmSegundoPlano<int>(this, [servico] { return servico->Estado(); }, [this, leitura](int estado) {
        if (leitura != leituraServico_) return;  // the status changed again meanwhile
        if (const char* aviso = AvisoServico(estado)) ui_->LabelServico->setText(QString::fromUtf8(aviso));
    }, AoSair::Abandona);
}

}  // namespace zel
