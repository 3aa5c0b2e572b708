#pragma once
// TFormAmazonContas: this computer's Amazon S3 accounts (key pair, region and a bucket the keys can see).
#include <QDialog>
#include <memory>

#include "config_app/contas_amazon.h"

namespace Ui {
class TFormAmazonContas;
}

namespace zel {

class PainelAguarde;
class TDMConexao;

class TFormAmazonContas : public QDialog {
    Q_OBJECT
public:
    // listaBuckets: the bucket listing (the library's, unless a test gives another).
    TFormAmazonContas(TDMConexao& modulo, QWidget* pai = nullptr, ListaBucketsS3 listaBuckets = ListaBucketsDaBiblioteca());
    ~TFormAmazonContas() override;
    Ui::TFormAmazonContas* ui() const { return ui_.get(); }

    int ContaSelecionadaId() const { return selecionada_; }
    bool Ocupado() const { return ocupado_; }

    void ListaContas();
    // Handlers (public so tests can drive them like a click).
    void SpeedButtonIncluirClick();
    void SpeedButtonCancelarClick();
    void SpeedButtonDestinoAmazonBuscarClick();
    void SpeedButtonGravarClick();
    void SpeedButtonExcluirClick();

    // Escape and the close box close the entry panel first (also during a bucket search), then the window.
    void reject() override;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void MostraPainel(bool mostra);

    std::unique_ptr<Ui::TFormAmazonContas> ui_;
    TDMConexao& modulo_;
    ListaBucketsS3 listaBuckets_;
    PainelAguarde* aguarde_ = nullptr;
    int selecionada_ = 0;
    bool ocupado_ = false;  // a bucket search runs
    int busca_ = 0;         // the search whose result the entry waits for
    bool mostrado_ = false;
};

}  // namespace zel
