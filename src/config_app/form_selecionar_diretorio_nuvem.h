#pragma once
// The cloud folder pickers TForm_SelecionarDiretorioDropbox, TForm_SelecionarDiretorioGDrive and
// TForm_SelecionarDiretorioOneDrive (one class, told apart by the cloud): they browse the folders of one stored
// account, each listing on a worker under the window's wait panel, and give the chosen folder's path and, for
// Google Drive and OneDrive, its id. ".." goes up one level: every line keeps its folder's path and id together.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "cloud/provedor_nuvem.h"
#include "shared/settings.h"

class QListWidgetItem;

namespace Ui {
class TForm_SelecionarDiretorioNuvem;
}

namespace zel {

class PainelAguarde;
class ProvedorDaConta;
class TDMConexao;

class TForm_SelecionarDiretorioNuvem : public QDialog {
public:
    // fabrica: the tests' own providers, or null for the real ones (it must outlive the window).
    TForm_SelecionarDiretorioNuvem(TDMConexao& modulo, const AjustesInstalacao& ajustes,
                                   const std::string& pastaPrograma, Nuvem nuvem, int idConta, QWidget* pai = nullptr,
                                   const FabricaNuvem* fabrica = nullptr);
    ~TForm_SelecionarDiretorioNuvem() override;

    Ui::TForm_SelecionarDiretorioNuvem* ui() const { return ui_.get(); }
    // A listing is under way.
    bool Ocupado() const { return listando_; }

    // The result after Ok: the folder's path (Dropbox: without accents, ending in "/") and its id (Google Drive,
    // OneDrive; empty for the root); both empty after Cancelar.
    std::string Diretorio;
    std::string folderId;

    // Lists the folder (path and id as its line keeps them; the root is "/" with an empty id).
    void ListaDiretorios(const std::string& caminho, const std::string& id);
    void SpeedButtonOkClick();
    void SpeedButtonCancelarClick();

protected:
    void showEvent(QShowEvent* evento) override;
    void reject() override;

private:
    struct Pasta {
        std::string caminho;
        std::string id;
    };
    struct Resultado;
    void Mostra(const Pasta& pasta, const ListagemPastas& listagem);
    // A listing that did not work, told as each cloud tells it.
    void Falha(const Resultado& resultado);
    void Escolhe(const Pasta& pasta);
    void Clique(QListWidgetItem* item);
    void DuploClique(QListWidgetItem* item);

    std::unique_ptr<Ui::TForm_SelecionarDiretorioNuvem> ui_;
    std::shared_ptr<ProvedorDaConta> conta_;
    PainelAguarde* aguarde_;
    Nuvem nuvem_;
    std::vector<Pasta> abertas_;  // the folders from the root down to the one shown
    Pasta escolhida_;
    bool escolheu_ = false;
    bool listando_ = false;
    bool mostrado_ = false;
};

}  // namespace zel
