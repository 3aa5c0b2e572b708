#pragma once
// "Selecionar Diretório FTP": browses a folder of an FTP server and gives the chosen folder (ending in "/") or, when
// files are listed, a file. Connecting and listing run on a worker under a wait panel over the list; the window
// closes at once meanwhile, and the client goes with the work.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "shared/ftp_client.h"

class QListWidgetItem;

namespace Ui {
class TForm_SelecionarDiretorioFtp;
}

namespace zel {

class PainelAguarde;

class TForm_SelecionarDiretorioFtp : public QDialog {
public:
    // proxy: the options row's FTP proxy.
    TForm_SelecionarDiretorioFtp(QWidget* pai, const std::string& host, int port, bool passive,
                                 const std::string& login, const std::string& password, bool listararquivos,
                                 const ProxyFtp& proxy = {});
    ~TForm_SelecionarDiretorioFtp() override;

    Ui::TForm_SelecionarDiretorioFtp* ui() const { return ui_.get(); }
    // A connection or a listing is under way.
    bool Ocupado() const { return trabalhos_ > 0; }

    std::string servidor;
    int porta;
    bool passivo;
    std::string usuario;
    std::string senha;
    bool mostrar_arquivos;
    // The chosen folder or file after "Ok"; empty otherwise.
    std::string diretorio;
    // Seam: how the window's client connects (on its worker).
    std::function<void(ClienteFtp&)> conecta = [](ClienteFtp& cliente) { cliente.Conecta(); };

    // Lists a folder of the server (".." lists the parent of the current one).
    void ListaDiretorios(const std::string& pasta);
    void SpeedButtonOkClick();
    void SpeedButtonCancelarClick();

protected:
    void showEvent(QShowEvent* evento) override;
    void reject() override;

private:
    struct Listagem;
    void Conecta();
    void Mostra(const Listagem& listagem);
    void Clique(QListWidgetItem* item);
    void DuploClique(QListWidgetItem* item);
    void Desconecta();
    // A worker ended (its result comes only while the window is open).
    void Termina();

    std::unique_ptr<Ui::TForm_SelecionarDiretorioFtp> ui_;
    std::shared_ptr<ClienteFtp> cliente_;
    PainelAguarde* aguarde_;
    std::string selecao_;
    std::string pastaAtual_;  // the folder listed, ending in "/"
    bool conectado_ = false;
    bool mostrado_ = false;
    int trabalhos_ = 0;
};

}  // namespace zel
