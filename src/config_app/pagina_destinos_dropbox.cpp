/*
 * Fills the shared account page with the Dropbox tab's widgets and adds an account check before
 * the folder picker and the connection test. Both build a ProvedorDaConta for the account being
 * edited and call VerificaConta first, so an unreachable account gives the same help text in
 * either place. The picker itself stays with the base class, which this one calls once the check
 * passes.
 */
#include "config_app/pagina_destinos_dropbox.h"

#include <QLineEdit>
#include <memory>

#include "config_app/provedor_da_conta.h"
#include "config_app/teste_nuvem.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "ui_pagina_destinos_dropbox.h"

namespace zel {

namespace {

// The account could not be reached: what the folder button and the connection test show.
std::string FalhaDaConta(const std::string& erro) {
    return "Erro ao obter as informações da conta!\n\nAcesse o menu \"Ferramentas/Dropbox\" e verifique se o Zel "
           "Backup está vinculado ao DropBox.\nDetalhes do erro: " +
           erro;
}

}  // namespace

PaginaDestinosDropbox::PaginaDestinosDropbox(ContextoEditor& contexto, QWidget* pai)
    : PaginaDestinosConta(contexto, pai, Nuvem::Dropbox), ui_(std::make_unique<Ui::PaginaDestinosDropbox>()) {
    // setupUi creates the widgets, so it comes before their pointers are copied into c.
    ui_->setupUi(this);
    Controles c;
    c.lista.lista = ui_->ListBoxTarefaDestinoNuvem;
    c.lista.incluir = ui_->SpeedButtonDestinosNuvemIncluir;
    c.lista.alterar = ui_->SpeedButtonDestinosNuvemEditar;
    c.lista.excluir = ui_->SpeedButtonDestinosNuvemExcluir;
    c.lista.gravar = ui_->SpeedButtonDestinosNuvemGravar;
    c.lista.cancelar = ui_->SpeedButtonDestinosNuvemCancelar;
    c.lista.painel = ui_->PanelDestinosNuvem;
    c.conta = ui_->EditDropboxContaEmail;
    c.botaoConta = ui_->SpeedButtonSelecionarDestinoConta;
    c.pasta = ui_->EditDestinosNuvemDiretorio;
    c.botaoPasta = ui_->SpeedButtonDestinosNuvemProcurar;
    // Monta connects the buttons and clears the fields at once, so c must be complete by now.
    Monta(c);
    connect(ui_->SpeedButtonDestinosNuvemTestar, &QAbstractButton::clicked, this,
            &PaginaDestinosDropbox::SpeedButtonDestinosNuvemTestarClick);
}

PaginaDestinosDropbox::~PaginaDestinosDropbox() = default;

// Tests what the panel holds now, saved or not. A refusal for a missing account or folder comes
// before any provider is built.
void PaginaDestinosDropbox::SpeedButtonDestinosNuvemTestarClick() {
    if (IdConta() == 0) return DialogosAtuais().Mensagem(this, "Conecte-se ao serviço!");
    if (ui_->EditDestinosNuvemDiretorio->text().isEmpty())
        return DialogosAtuais().Mensagem(this, "Informe um diretório!");
    // The folder the destination stores: the runner sends there and removes old copies from there.
    const std::string pasta = PastaNormalizada();
    // Shared because the lambda below keeps its own reference, which holds the provider after this
    // method has returned.
    auto conta = std::make_shared<ProvedorDaConta>(contexto_.modulo, contexto_.ajustes, contexto_.pastaPrograma,
                                                   Nuvem::Dropbox, IdConta(), fabricaNuvem);
    TestaNaPagina(this, contexto_.aguarde, "Aguarde.",
                  [conta, pasta, dirtemp = contexto_.opcoes.dirtemp,
                   escala = contexto_.ajustes.escalaEsperas](const PassoTeste& passo) -> std::vector<std::string> {
                      try {
                          ProvedorNuvem& provedor = conta->Provedor();
                          // An account that does not answer ends the test here with the help text
                          // and no file is sent; an exception is reported as a test error instead.
                          const ResultadoNuvem r = provedor.VerificaConta();
                          if (!r.ok) return {FalhaDaConta(r.erro)};
                          EsperaReal espera(escala);
                          return TestaDestinoNuvem(provedor, pasta, dirtemp, espera, passo, false);
                      } catch (const std::exception& e) {
                          return {std::string("Erro no teste! ") + e.what()};
                      }
                  });
}

// The base connects the folder button to its virtual method, so a click arrives here. The calls
// back to the base are qualified by class name; a plain call would enter this override again and
// repeat the check without end.
void PaginaDestinosDropbox::ProcuraPasta() {
    PainelAguarde* aguarde = contexto_.aguarde;
    // Without an account the base asks for one.
    if (IdConta() == 0) return PaginaDestinosConta::ProcuraPasta();
    auto conta = std::make_shared<ProvedorDaConta>(contexto_.modulo, contexto_.ajustes, contexto_.pastaPrograma,
                                                   Nuvem::Dropbox, IdConta(), fabricaNuvem);
    if (aguarde) aguarde->Mostra("Aguarde. . .");
    // The worker's string is the whole answer: empty means the account replied, anything else is
    // the message to show. Exceptions are turned into such a message too.
    EmSegundoPlano<std::string>(
        this,
        [conta]() -> std::string {
            try {
                const ResultadoNuvem r = conta->Provedor().VerificaConta();
                return r.ok ? std::string() : FalhaDaConta(r.erro);
            } catch (const std::exception& e) {
                return FalhaDaConta(e.what());
            }
        },
        [this, aguarde](std::string falha) {
            // The panel is hidden before a message or the picker opens, so it does not stay up
            // behind them.
            if (aguarde) aguarde->Esconde();
            if (!falha.empty()) return DialogosAtuais().Mensagem(this, falha);
            PaginaDestinosConta::ProcuraPasta();
        },
        AoSair::Abandona);
}

}  // namespace zel
