#pragma once
// One page of the task editor TForm_Tarefa: an area of the window or one tab of the sources or destinations. Each
// page is a Designer .ui with its own class, shows its part of the working copy (one DadosTarefa the window owns)
// and edits it; nothing reaches the database before the window's OK.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "config_app/ftp_editor.h"
#include "shared/settings.h"
#include "shared/task_model.h"

namespace zel {

class ModeloLista;
class PainelAguarde;
class ServiceControl;
class TDMConexao;

// What the pages share with their window.
struct ContextoEditor {
    int modo = 1;              // 1 new task, 2 edit, 3 duplicate
    TDMConexao& modulo;        // the main database (open it only on a worker, through NovaConexao)
    ServiceControl& servico;   // the scheduler service's state
    std::string pastaPrograma;  // ends in "/"
    PainelAguarde* aguarde = nullptr;  // the window's wait panel, for long steps of a page
    OpcoesFtpEditor opcoes;  // the options row's temporary root and FTP proxy, read when the window opens
    AjustesInstalacao ajustes;  // the vendor service and the cloud addresses
};

// A connection test of a page on a worker under the window's wait panel (texto first, then each step's text);
// its messages are shown in order over the window at the end.
using TesteConexao = std::function<std::vector<std::string>(const PassoTeste& passo)>;
void TestaNaPagina(QWidget* pagina, PainelAguarde* aguarde, const QString& texto, TesteConexao teste);

class PaginaTarefa : public QWidget {
public:
    PaginaTarefa(ContextoEditor& contexto, QWidget* pai) : QWidget(pai), contexto_(contexto) {}

    // The working copy was loaded: show it. The page keeps the reference and edits the copy directly.
    virtual void Mostra(DadosTarefa& copia);
    // Writes into the copy what the page keeps in its own fields (only pages with fields outside their lists).
    virtual void Recolhe(DadosTarefa& copia) { (void)copia; }
    // An item of one of the page's lists is being entered or changed (the OK button waits for it).
    virtual bool Editando() const { return false; }

protected:
    ContextoEditor& contexto_;
    DadosTarefa* copia_ = nullptr;
    ModeloLista* modelo_ = nullptr;  // the page's list, refilled by Mostra (pages with one list)
};

}  // namespace zel
