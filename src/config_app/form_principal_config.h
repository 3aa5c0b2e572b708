#pragma once
// The main window "Zel Backup 3": the task list, the detail report and history of the selected task, and the
// control of the scheduler service. Logic lives in the library's other files; the window draws and forwards.
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_app/detalhes_tarefa.h"
#include "config_app/historico.h"
#include "config_app/leituras_por_tarefa.h"
#include "platform/controle_servico.h"
#include "shared/settings.h"
#include "shared/task_model.h"

namespace Ui {
class TForm_ZelBackupPrincipal;
}

namespace zel {

class Conexao;
class ModeloTarefas;
class PainelAguarde;
class TDMConexao;

class TForm_ZelBackupPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // ajustes: the installation settings the program read at start-up (the vendor's site, the e-mail test).
    TForm_ZelBackupPrincipal(TDMConexao& modulo, ServiceControl& servico, std::string pastaPrograma,
                             AjustesInstalacao ajustes, QWidget* pai = nullptr);
    ~TForm_ZelBackupPrincipal() override;

    Ui::TForm_ZelBackupPrincipal* ui() const { return ui_.get(); }
    // The tasks that ListBoxTarefas shows.
    ModeloTarefas* ModeloListaTarefas() const { return modeloTarefas_; }
    QMenu* PopupMenuServico = nullptr;
    QMenu* PopupMenuTarefas = nullptr;
    QAction* MenuItemIniciar = nullptr;
    QAction* MenuItemParar = nullptr;
    QAction* MenuItemReiniciar = nullptr;
    QAction* MenuItemInstalar = nullptr;

    // Seams: the login (returns the user, empty when cancelled), the task editor (TForm_Tarefa; true when it saved), the
    // options window, the task summary post (none until the program sets it: it runs on a connection of its own).
    std::function<std::string()> loginUsuario;
    std::function<bool(int modo, int id_tarefa)> abreEditor;
    std::function<void()> abreOpcoes;
    // The account window of a cloud (TFormDropboxContas, TFormGoogleContas, TFormOneDriveContas, TFormAmazonContas).
    std::function<void(Nuvem)> abreContas;
    std::function<void()> sincronizaTarefas;
    // A runner process exists (RunnerEmExecucao unless replaced).
    std::function<bool()> runnerEmExecucao;
    // Ends the program when the login is cancelled (QCoreApplication::exit unless replaced: a test program goes on).
    std::function<void()> encerraPrograma;
    // The reads of the selected task, run on a worker with a connection of their own (to the main database for the
    // report, to the log database for the history). Each throws on a failure, keeping what it read before.
    std::function<void(Conexao&, int id_tarefa, const std::string& contaServico, std::vector<LinhaRelatorio>&)>
        leDetalhes;
    std::function<void(Conexao&, int id_tarefa, std::vector<ItemHistorico>&)> leHistorico;

    void FormShow();
    void ObtemInfo();
    void HabilitaBotoes();
    void ObtemStatusSVC();
    void ListaTarefas();
    // Both read on a worker under the wait panel; the list fills when the read returns. While a task's read is
    // still under way, a later call for the same task waits for it rather than start another.
    void ObtemDetalhesTarefa(int id_tarefa);
    void ListaHistoricoTarefa(int id_tarefa);
    void OnException(const std::string& mensagem);
    // A close asked from outside (the tray's "Sair"): as a user's close, it reaches the window in front first (the
    // task editor may ask about unsaved edits and stay open), and this window closes only when nothing stayed.
    void FechaComoUsuario();

    int TarefaSelecionada() const;  // 0: none
    bool Ocupado() const { return trabalhos_ > 0; }
    bool Encerrado() const { return encerrado_; }
    const std::string& UsuarioLogado() const { return usuarioLogado_; }

    // Handlers (public so tests can drive them like a click).
    void SpeedButtonTarefaDetalheExcluirClick();
    void SpeedButtonTarefaDetalheExecutarClick();
    void SpeedButtonTarefasAtualizarClick();
    void SpeedButtonTarefaHistoricoLimparClick();
    void ListBoxTarefaHistoricoItemClick(int id_tarefa_log);
    void ComandoServico(const char* comando);  // "start", "stop", "restart"

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void AbreEditor(int modo);
    void MostraAguarde(const QString& texto);
    void EscondeAguarde();
    // The wait panel follows the latest read of the selected task only: a read that a later one replaced, or that
    // an emptied list left, neither keeps nor hides it when it returns.
    int ComecaLeitura(const QString& texto);
    void TerminaLeitura(int leitura);
    void SoltaLeitura();
    // A task's read returned: true when the list waits for its result. One that the data changed under is done
    // again (releitura) when the list still waits for that task.
    bool ResultadoEsperado(LeiturasPorTarefa& leituras, int id_tarefa, int pedidoAtual,
                           void (TForm_ZelBackupPrincipal::*releitura)(int));
    // While a service command runs no other starts: the status-bar button and the options are disabled.
    void ComandoServicoEmCurso(bool emCurso);
    void MostraTarefaSelecionada();
    // Empty the lists; a read still under way for them is dropped when it returns.
    void LimpaDetalhes();
    void LimpaHistorico();
    void MostraTotais(const TotaisHistorico& totais);
    // No task shown: both lists empty and the history totals back to zero.
    void LimpaTarefaMostrada();
    void AbreOpcoesPadrao();
    // The folders of connection tests that an earlier run of the program left behind, in the options row's
    // temporary root and the system's.
    void RemoveTestesDeixados();

    std::unique_ptr<Ui::TForm_ZelBackupPrincipal> ui_;
    ModeloTarefas* modeloTarefas_ = nullptr;
    PainelAguarde* aguarde_ = nullptr;
    TDMConexao& modulo_;
    ServiceControl& servico_;
    std::string pasta_;
    AjustesInstalacao ajustes_;
    std::string usuarioLogado_;
    int trabalhos_ = 0;
    int paineis_ = 0;  // works under way that show the wait panel (the latest read counts once)
    int leituras_ = 0, leituraNoPainel_ = 0;  // the reads started; the one that holds the panel (0: none)
    bool comandoServico_ = false;
    int pedidoDetalhes_ = 0, pedidoHistorico_ = 0;  // the latest read of each list
    LeiturasPorTarefa leiturasDetalhes_, leiturasHistorico_;  // the reads under way, one per task
    bool mostrado_ = false;
    bool encerrado_ = false;
};

}  // namespace zel
