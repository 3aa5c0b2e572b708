#pragma once
// The area "Agendamento" of the task editor: the task's status with the scheduler service's warning, and the
// schedule (tab "Horários"): times and weekdays, edited through the item-editor pattern.
#include <QCheckBox>
#include <array>
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaAgenda;
}

namespace zel {

class EditorItens;

class PaginaAgenda : public PaginaTarefa {
public:
    PaginaAgenda(ContextoEditor& contexto, QWidget* pai);
    ~PaginaAgenda() override;

    void Mostra(DadosTarefa& copia) override;
    void Recolhe(DadosTarefa& copia) override;  // the status
    bool Editando() const override;

private:
    void ComboBoxTarefaDetalheStatusChange(int indice);
    void LimpaDetalheAgenda();
    std::array<QCheckBox*, 7> Dias() const;

    std::unique_ptr<Ui::PaginaAgenda> ui_;
    EditorItens* agenda_ = nullptr;
    int leituraServico_ = 0;  // the latest state read asked for; older answers are dropped
};

// The warning beside the status "Ativo" for a state of the service; nullptr leaves the label as it is.
const char* AvisoServico(int estado);

}  // namespace zel
