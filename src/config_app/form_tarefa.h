#pragma once
// "Informações da Tarefa" (TForm_Tarefa): the modal task editor. It loads one task (mode 2), a copy of it (mode 3)
// or nothing (mode 1) into its working copy, one DadosTarefa, which its pages show and edit; OK checks the copy and
// saves it through the task repository in one transaction. Loading, saving and the pages' long steps run on a worker
// under the wait panel, which covers the page: "Cancelar", Escape and the close box close the window at once then,
// except during a save, which the window waits for.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "config_app/pagina_tarefa.h"
#include "shared/settings.h"
#include "shared/task_model.h"

namespace Ui {
class TForm_Tarefa;
}

namespace zel {

class ServiceControl;
class TDMConexao;

class TForm_Tarefa : public QDialog {
public:
    // modo: 1 new task (id_tarefa 0), 2 edit the task id_tarefa, 3 duplicate it. pastaPrograma ends in "/".
    TForm_Tarefa(TDMConexao& modulo, ServiceControl& servico, std::string pastaPrograma, int modo, int id_tarefa,
                 QWidget* pai = nullptr, AjustesInstalacao ajustes = {});
    ~TForm_Tarefa() override;

    int ModoAbertura() const { return contexto_.modo; }
    // The task shown: 0 for a new task or a duplicate until it is saved, then the saved task's id.
    int IdTarefa() const { return id_tarefa_; }
    // Loading or saving is under way.
    bool Ocupado() const { return trabalhos_ > 0; }
    // The working copy is shown and nothing is under way.
    bool Pronto() const { return mostrada_ && !Ocupado(); }

    // OK: the checks in their order, then the save; the window closes (Accepted) only after a save that worked.
    void SpeedButtonGravarClick();

    void setVisible(bool visivel) override;

protected:
    void showEvent(QShowEvent* evento) override;
    void reject() override;
    void done(int resultado) override;

private:
    void ObtemTarefa();
    void ObtemOpcoes();
    void GravaTarefa();
    void MostraCopia();
    void Termina();  // a worker ended

    std::unique_ptr<Ui::TForm_Tarefa> ui_;
    ContextoEditor contexto_;
    int id_tarefa_;
    DadosTarefa copia_;
    std::vector<PaginaTarefa*> paginas_;
    int trabalhos_ = 0;
    bool mostrado_ = false;
    bool mostrada_ = false;  // the copy reached the pages
    bool gravando_ = false;
    bool fechaPendente_ = false;  // closed during the save: the window goes once it ended
};

}  // namespace zel
