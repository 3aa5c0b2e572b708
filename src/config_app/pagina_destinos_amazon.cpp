/*
 * Edits the Amazon S3 destinations of a task, which share the list destinosNuvem with other
 * clouds. EditorItens drives the list through callbacks that see a filtered view of it. The
 * bucket, region and account id come from an account picked with Buscar; the last two have no
 * field, so they wait in regiao_ and id_conta_ until the entry is saved. Testar tries the values
 * on screen in the background, without saving them.
 */
#include "config_app/pagina_destinos_amazon.h"

#include "config_app/editor_itens.h"
#include "config_app/pagina_destinos_conta.h"
#include "cloud/provedor_nuvem.h"
#include "config_app/form_seleciona_conta.h"
#include "config_app/provedor_da_conta.h"
#include "config_app/teste_nuvem.h"
#include "shared/caminhos.h"
#include "shared/contas_nuvem.h"
#include "shared/data_module.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_amazon.h"

namespace zel {

PaginaDestinosAmazon::PaginaDestinosAmazon(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosAmazon>()) {
    ui_->setupUi(this);
    // Asked for afresh in each callback, because the pointers lead into destinosNuvem and adding
    // or erasing an entry can invalidate them. The index k counts in this filtered view, not in
    // destinosNuvem.
    const auto linhas = [this] { return LinhasDaNuvem(copia_, Nuvem::AmazonS3); };
    EditorItens::Controles controles;
    controles.lista = ui_->ListBoxDestinoAmazon;
    controles.incluir = ui_->SpeedButtonDestinoAmazonIncluir;
    controles.alterar = ui_->SpeedButtonDestinoAmazonEditar;
    controles.excluir = ui_->SpeedButtonDestinoAmazonExcluir;
    controles.gravar = ui_->SpeedButtonDestinoAmazonGravar;
    controles.cancelar = ui_->SpeedButtonDestinoAmazonCancelar;
    controles.painel = ui_->PanelDestinoAmazon;
    EditorItens::Regras regras;
    regras.semSelecao = "Selecione um destino!";
    regras.contagem = [linhas] { return static_cast<int>(linhas().size()); };
    // The two parts are joined without a separator: bucket "copias" and folder "/diario" show as
    // "copias/diario".
    regras.texto = [linhas](int k) {
        const LinhaDestinoNuvem& n = *linhas()[static_cast<size_t>(k)];
        return ParaQString(n.bucket + n.destino);
    };
    regras.limpa = [this] { LimpaDetalhesDestinosAmazon(); };
    // The account and region are loaded along with the visible fields; otherwise saving a changed
    // folder would write back those of another entry.
    regras.preenche = [this, linhas](int k) {
        const LinhaDestinoNuvem& n = *linhas()[static_cast<size_t>(k)];
        id_conta_ = n.id_amazons3_conta;
        regiao_ = n.region;
        ui_->EditDestinoAmazonBucket->setText(ParaQString(n.bucket));
        ui_->EditDestinoAmazonDestino->setText(ParaQString(n.destino));
    };
    regras.verifica = [this](char, int) -> std::string {
        if (ui_->EditDestinoAmazonBucket->text().isEmpty()) return "Selecione o bucket!";
        if (ui_->EditDestinoAmazonDestino->text().isEmpty()) return "Selecione o destino!";
        return "";
    };
    // The folder is put into its stored form first and shown again in the field, so the user sees
    // what was kept.
    regras.grava = [this, linhas](char modo, int k) {
        const std::string pasta = PastaDestinoNuvem(Nuvem::AmazonS3, ParaString(ui_->EditDestinoAmazonDestino->text()));
        ui_->EditDestinoAmazonDestino->setText(ParaQString(pasta));
        LinhaDestinoNuvem* n = nullptr;
        // A new entry is appended with id -1; a changed one is edited in place and keeps its id.
        // The pointer is good until the vector next changes, so it is not kept beyond this call.
        if (modo == 'I') {
            n = &copia_->destinosNuvem.emplace_back();
            n->id_tarefa_destino_nuvem = -1;
        } else {
            n = linhas()[static_cast<size_t>(k)];
        }
        n->id_tarefa = copia_->tarefa.id_tarefa;
        n->id_nuvem = IdDaNuvem(Nuvem::AmazonS3);
        n->destino = pasta;
        n->id_amazons3_conta = id_conta_;
        n->region = regiao_;
        n->bucket = ParaString(ui_->EditDestinoAmazonBucket->text());
        n->contaEncontrada = true;
    };
    // The entry's place in the full list comes from its address: if alvo points at entry 2 of
    // destinosNuvem, the offset is 2, whatever k was.
    regras.exclui = [this, linhas](int k) {
        const LinhaDestinoNuvem* alvo = linhas()[static_cast<size_t>(k)];
        auto& todas = copia_->destinosNuvem;
        todas.erase(todas.begin() + (alvo - todas.data()));
    };
    lista_ = new EditorItens(controles, regras, this);

    // Held in a member so that the choice of account can be replaced; Buscar treats an unset
    // function like a cancelled choice.
    escolheConta = [this] {
        TForm_TarefaSelecionaConta seletor(contexto_.modulo, contexto_.ajustes, Nuvem::AmazonS3, window());
        seletor.exec();
        return seletor.id_conta;
    };
    // The bucket is read from its start, however long.
    connect(ui_->EditDestinoAmazonBucket, &QLineEdit::textChanged, this,
            [this] { ui_->EditDestinoAmazonBucket->setCursorPosition(0); });
    ui_->EditDestinoAmazonBucket->setToolTip("Escolhido em \"Selecionar Bucket\"");
    connect(ui_->SpeedButtonDestinoAmazonBuscar, &QToolButton::clicked, this,
            &PaginaDestinosAmazon::SpeedButtonDestinoAmazonBuscarClick);
    connect(ui_->SpeedButtonDestinoAmazonTestar, &QToolButton::clicked, this,
            &PaginaDestinosAmazon::SpeedButtonDestinoAmazonTestarClick);
    // Gives the fields their start values, since no entry has been loaded yet.
    LimpaDetalhesDestinosAmazon();
}

PaginaDestinosAmazon::~PaginaDestinosAmazon() = default;

// The base class goes first: listing calls the callbacks, and they read copia_.
void PaginaDestinosAmazon::Mostra(DadosTarefa& copia) {
    PaginaTarefa::Mostra(copia);
    lista_->Lista();
}

bool PaginaDestinosAmazon::Editando() const { return lista_->Editando(); }

// Account and region are reset along with the fields, so a new entry does not inherit them from
// the one edited before.
void PaginaDestinosAmazon::LimpaDetalhesDestinosAmazon() {
    id_conta_ = 0;
    regiao_.clear();
    ui_->EditDestinoAmazonBucket->clear();
    ui_->EditDestinoAmazonDestino->setText("/");
}

void PaginaDestinosAmazon::SpeedButtonDestinoAmazonBuscarClick() {
    try {
        const int escolhida = escolheConta ? escolheConta() : 0;
        if (escolhida == 0) return;  // cancelled: the account already chosen stays
        // Reads through a new connection of its own, which closes when the block ends, also on an
        // exception.
        const std::unique_ptr<Conexao> banco = contexto_.modulo.FDConnection.NovaConexao();
        // The chosen id is looked up again among this computer's accounts. If it is not found
        // there, the fields and members stay as they were.
        for (const ContaLocal& conta : ContasDoComputador(*banco, Nuvem::AmazonS3, contexto_.modulo.IdComputador())) {
            if (conta.id != escolhida) continue;
            // Id, region and bucket are replaced together, as they must belong to the same
            // account; the account's name serves as the bucket.
            id_conta_ = conta.id;
            regiao_ = conta.regiao;
            ui_->EditDestinoAmazonBucket->setText(ParaQString(conta.nome));
        }
    } catch (const std::exception&) {
        // The task's edits stay: the editor remains open.
        DialogosAtuais().Mensagem(this, kFalhaAoObterConta);
    }
}

// Repeats the two checks of verifica, because a test does not pass through the editor's save.
void PaginaDestinosAmazon::SpeedButtonDestinoAmazonTestarClick() {
    if (ui_->EditDestinoAmazonBucket->text().isEmpty()) return DialogosAtuais().Mensagem(this, "Selecione o bucket!");
    if (ui_->EditDestinoAmazonDestino->text().isEmpty()) return DialogosAtuais().Mensagem(this, "Selecione o destino!");
    // Starts from the same PastaDestinoNuvem call as saving, so the test aims at the folder that
    // would be stored.
    const std::string prefixo =
        NormalizaDestinoS3(PastaDestinoNuvem(Nuvem::AmazonS3, ParaString(ui_->EditDestinoAmazonDestino->text())));
    // The account's keys are read by its key on the worker.
    auto conta = std::make_shared<ProvedorDaConta>(contexto_.modulo, contexto_.ajustes, contexto_.pastaPrograma,
                                                   Nuvem::AmazonS3, id_conta_, fabricaNuvem);
    // The worker function captures copies and a shared pointer, never the page or its fields, so
    // later edits do not affect a running test.
    TestaNaPagina(this, contexto_.aguarde, "Aguarde.",
                  [conta, prefixo, dirtemp = contexto_.opcoes.dirtemp,
                   escala = contexto_.ajustes.escalaEsperas](const PassoTeste& passo) -> std::vector<std::string> {
                      // A failure becomes a result line, so it is reported like any other outcome
                      // of the test.
                      try {
                          EsperaReal espera(escala);
                          return TestaDestinoNuvem(conta->Provedor(), prefixo, dirtemp, espera, passo, true);
                      } catch (const std::exception& e) {
                          return {std::string("Erro no teste! ") + e.what()};
                      }
                  });
}

}  // namespace zel
