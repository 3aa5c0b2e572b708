/*
 * Lets the user link and unlink cloud accounts in the browser and keeps the shown list in step
 * with the site. One window class serves three clouds, and ProvedorDe supplies the texts and pages
 * that differ. Add and remove only open a page and start the timer; the rows change later, in
 * Sincroniza, which the timer and the refresh button share. Sincroniza works on a background
 * thread with its own database connection, and its completion step reloads the list from the
 * stored rows.
 */
#include "config_app/form_contas_nuvem.h"

#include <memory>

#include "config_app/form_amazon_contas.h"
#include "config_app/lista_contas.h"
#include "platform/seams.h"
#include "shared/contas_nuvem.h"
#include "shared/data_module.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/item_views.h"
#include "shared_qt/navegador.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "ui_form_contas_nuvem.h"

namespace zel {
namespace {

struct Provedor {
    const char* janela;
    const char* titulo;
    const char* nome;       // in the two messages
    const char* pagina;     // the vendor site's page that links an account
    const char* retirada;   // the provider's page where the access is withdrawn
};

// The entries are function statics, so the returned reference stays valid for callers that keep
// it. A cloud without an entry, such as AmazonS3, throws; GerenciaContas sends that one to its own
// window before it gets here.
const Provedor& ProvedorDe(Nuvem nuvem) {
    static const Provedor dropbox{"TFormDropboxContas", "Dropbox - Gerenciar Contas", "Dropbox", "dropboxoauth2",
                                  "https://www.dropbox.com/account/connected_apps"};
    static const Provedor google{"TFormGoogleContas", "Google Drive - Gerenciar Contas", "Google", "gdriveoauth2",
                                 "https://myaccount.google.com/security-checkup/3"};
    static const Provedor onedrive{"TFormOneDriveContas", "OneDrive - Gerenciar Contas", "OneDrive", "onedriveoauth",
                                   "https://account.live.com/consent/Manage"};
    switch (nuvem) {
        case Nuvem::Dropbox: return dropbox;
        case Nuvem::GoogleDrive: return google;
        case Nuvem::OneDrive: return onedrive;
        default: throw std::invalid_argument("nuvem sem janela de contas");
    }
}

// Drops every trailing slash of the site and puts exactly one back: "host//" with "gdriveoauth2"
// gives "host/gdriveoauth2". An empty site gives "/gdriveoauth2".
std::string PaginaDoSite(const std::string& site, const std::string& pagina) {
    std::string base = site;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + pagina;
}

}  // namespace

TFormContasNuvem::TFormContasNuvem(TDMConexao& modulo, AjustesInstalacao ajustes, Nuvem nuvem, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TFormContasNuvem>()), modulo_(modulo), ajustes_(std::move(ajustes)),
      nuvem_(nuvem) {
    ui_->setupUi(this);
    const Provedor& p = ProvedorDe(nuvem_);
    // The same form serves three clouds, so the object name is what tells their windows apart.
    setObjectName(p.janela);
    setWindowTitle(p.titulo);
    EntradasNaLarguraDaLista(ui_->ListBox);
    DicaParaTextoCortado(ui_->ListBox);
    ui_->ListBox->setSpacing(2);
    aguarde_ = new PainelAguarde(ui_->ListBox);

    TimerSincroniza = new QTimer(this);
    TimerSincroniza->setObjectName("TimerSincroniza");
    TimerSincroniza->setInterval(60000);
    connect(TimerSincroniza, &QTimer::timeout, this, &TFormContasNuvem::TimerSincronizaTimer);
    connect(ui_->SpeedButtonIncluir, &QPushButton::clicked, this, &TFormContasNuvem::SpeedButtonIncluirClick);
    connect(ui_->SpeedButtonExcluir, &QPushButton::clicked, this, &TFormContasNuvem::SpeedButtonExcluirClick);
    connect(ui_->SpeedButtonRefresh, &QPushButton::clicked, this, &TFormContasNuvem::SpeedButtonRefreshClick);
    // Delete on the list removes, as the button does.
    ui_->SpeedButtonExcluir->setShortcut(QKeySequence::Delete);
}

TFormContasNuvem::~TFormContasNuvem() = default;

void GerenciaContas(TDMConexao& modulo, const AjustesInstalacao& ajustes, Nuvem nuvem, QWidget* pai) {
    if (nuvem == Nuvem::AmazonS3) {
        TFormAmazonContas janela(modulo, pai);
        janela.exec();
    } else {
        TFormContasNuvem janela(modulo, ajustes, nuvem, pai);
        janela.exec();
    }
}

void TFormContasNuvem::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Qt sends a show event each time the window is shown; the flag limits the first fill to the
    // first one. That fill reads the stored rows only and starts no sync.
    if (mostrado_) return;
    mostrado_ = true;
    ListaContas();
    ui_->ListBox->setFocus();
}

void TFormContasNuvem::ListaContas() {
    PreencheListaContas(ui_->ListBox, nuvem_, ContasGravadas(modulo_, nuvem_), true);
}

void TFormContasNuvem::SpeedButtonIncluirClick() {
    const Provedor& p = ProvedorDe(nuvem_);
    DialogosAtuais().Mensagem(this, std::string("Você será redirecionado para o site de autenticação do ") + p.nome +
                                        " em seu navegador de internet.\n\nApós autorizar o aplicativo, a nova conta "
                                        "irá aparecer automaticamente em alguns instantes.");
    // start() on a running timer restarts its interval, so the first sync comes a full minute
    // after the latest click.
    TimerSincroniza->start();
    AbreNoNavegador(PaginaDoSite(ajustes_.siteFornecedor, p.pagina));
}

void TFormContasNuvem::SpeedButtonExcluirClick() {
    // An id of 0 stands for no selection. The selection only opens the way: the id is not handed
    // on, as the access is withdrawn on the provider's page and no row is deleted here.
    if (ContaSelecionada(ui_->ListBox) == 0) {
        DialogosAtuais().Mensagem(this, "Selecione uma conta!");
        return;
    }
    if (!DialogosAtuais().Pergunta(this, "Confirma Exclusão?")) return;
    const Provedor& p = ProvedorDe(nuvem_);
    DialogosAtuais().Mensagem(this, std::string("Você será redirecionado para o site de autenticação do ") + p.nome +
                                        " em seu navegador de internet.\n\nApós remover o aplicativo, a conta irá "
                                        "desaparecer automaticamente em alguns instantes.");
    TimerSincroniza->start();
    AbreNoNavegador(p.retirada);
}

void TFormContasNuvem::SpeedButtonRefreshClick() {
    // A manual sync ends the periodic ones; they begin again with the next add or removal.
    TimerSincroniza->stop();
    Sincroniza(true);
}

void TFormContasNuvem::TimerSincronizaTimer() { Sincroniza(false); }

void TFormContasNuvem::Sincroniza(bool mostra) {
    // Recorded before the check for a running sync. If a timer tick has started a silent sync and
    // the user then asks for one, the flag turns the silent one into one that ends with its
    // message.
    if (mostra) {
        mostraResultado_ = true;
        aguarde_->Mostra("Sincronizando contas...");
    }
    // One sync at a time: asked while one runs, the window shows that one's result.
    if (sincronizando_) return;
    // The worker gets a connection of its own instead of sharing the window's. If opening it
    // fails, the pointer stays null and the worker returns a text, so failure ends through the
    // same completion step as success.
    std::shared_ptr<Conexao> banco;
    try {
        banco = modulo_.FDConnection.NovaConexao();
    } catch (const std::exception&) {
    }
    sincronizando_ = true;
    EmSegundoPlano<std::string>(
        this,
        [banco, ajustes = ajustes_, nuvem = nuvem_, id = modulo_.IdComputador()] {
            if (!banco) return TextoSemConexao(nuvem);
            EsperaReal espera(ajustes.escalaEsperas);
            // Left at the program's end while it asks the site; waited for once it changes rows.
            MudancaEmCurso gravacao;
            return SincronizaContas(nuvem, ajustes, espera, *banco, id, [&gravacao] { return gravacao.Comeca(); });
        },
        [this](std::string texto) {
            // Both flags are reset before the message box, because a modal box can let timer ticks
            // through: a tick arriving then may start a new sync, whose state must not be
            // overwritten afterwards.
            sincronizando_ = false;
            const bool mostraTexto = mostraResultado_;
            mostraResultado_ = false;
            if (!texto.empty()) ui_->LabelInfo->setText(ParaQString(texto));
            ListaContas();
            aguarde_->Esconde();
            if (mostraTexto && !texto.empty()) DialogosAtuais().Mensagem(this, texto);
        },
        AoSair::Abandona);
}

}  // namespace zel
