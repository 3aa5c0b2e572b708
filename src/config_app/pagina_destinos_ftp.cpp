/*
 * Edits the FTP destinations of a task, joining the item editor, which runs the list and its
 * buttons, with the FTP panel, which holds the fields. The editor's rules move data between the
 * panel and copia_->destinosFtp, and Verifica decides whether a row may be saved. The connection
 * test takes its data from the panel, so it also works on a row not yet saved.
 */
#include "config_app/pagina_destinos_ftp.h"

#include "config_app/caminhos_editor.h"
#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_ftp.h"

namespace zel {

namespace {

// The widgets are matched to CamposFtp by position: host, port, passive mode, login, password,
// folder.
CamposFtp Campos(Ui::PaginaDestinosFtp& ui) {
    return {ui.EditTarefaSelecionarDestinoFTPHost,  ui.NumberBoxTarefaSelecionarDestinoFTPPorta,
            ui.CheckBoxTarefaSelecionarDestinoFTPPassivo, ui.EditTarefaSelecionarDestinoFTPLogin,
            ui.EditTarefaSelecionarDestinoFTPSenha, ui.EditTarefaSelecionarDestinoFTPDiretorio};
}

}  // namespace

// painel_ needs widgets that exist, so the comma expression runs setupUi first and then collects
// them. This rests on ui_ being declared before painel_ in the class, since members are
// initialised in declaration order.
PaginaDestinosFtp::PaginaDestinosFtp(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosFtp>()),
      painel_((ui_->setupUi(this), Campos(*ui_))) {
    EditorItens::Controles c;
    c.lista = ui_->ListBoxTarefaDetalheFTP;
    c.incluir = ui_->SpeedButtonDestinosFTPIncluir;
    c.alterar = ui_->SpeedButtonDestinosFTPAlterar;
    c.excluir = ui_->SpeedButtonDestinosFTPExcluir;
    c.gravar = ui_->SpeedButtonDestinosFTPGravar;
    c.cancelar = ui_->SpeedButtonDestinosFTPCancelar;
    c.painel = ui_->PanelIncluirFTP;
    EditorItens::Regras r;
    r.semSelecao = "Selecione um destino!";
    // Before Mostra there is no copy and the list counts as empty.
    r.contagem = [this] { return copia_ ? static_cast<int>(copia_->destinosFtp.size()) : 0; };
    r.texto = [this](int k) {
        const LinhaDestinoFtp& l = copia_->destinosFtp[static_cast<size_t>(k)];
        return ParaQString(l.host + l.diretorio);
    };
    r.limpa = [this] { painel_.Limpa("/"); };
    r.preenche = [this](int k) {
        const LinhaDestinoFtp& l = copia_->destinosFtp[static_cast<size_t>(k)];
        painel_.Preenche(l.host, l.porta, l.passivo, l.login, l.senha, l.diretorio);
    };
    r.verifica = [this](char modo, int k) { return Verifica(modo, k); };
    r.grava = [this](char modo, int k) {
        const DadosFtp d = painel_.Dados();
        LinhaDestinoFtp nova;
        nova.id_tarefa_destino_ftp = -1;
        // A new row is pushed with key -1 and then referred to in place; an edited row is
        // overwritten but keeps its key. The vector does not grow again while l is in use.
        LinhaDestinoFtp& l = modo == 'I' ? (copia_->destinosFtp.push_back(nova), copia_->destinosFtp.back())
                                         : copia_->destinosFtp[static_cast<size_t>(k)];
        l.id_tarefa = copia_->tarefa.id_tarefa;
        GravaDadosFtp(d, l, &LinhaDestinoFtp::diretorio);
        // The runner uses its own attempts and interval.
        l.tentativas = 0;
        l.intervalo_tentativas = 0;
    };
    // The vector holds FTP destinations only, so the list's index is the vector's index.
    r.exclui = [this](int k) { copia_->destinosFtp.erase(copia_->destinosFtp.begin() + k); };
    editor_ = new EditorItens(c, r, this);
    modelo_ = editor_->Modelo();
    connect(ui_->SpeedButtonDestinosFTPBuscar, &QAbstractButton::clicked, this,
            [this] { painel_.Procura(window(), contexto_, false); });
    // Only the field checks apply here, not the duplicate checks of Verifica, so a folder already
    // in the list can be tested. The folder and dirtemp are copied into the lambda, as the locals
    // end with this handler.
    connect(ui_->SpeedButtonDestinosFtpTestar, &QAbstractButton::clicked, this, [this] {
        const DadosFtp d = painel_.Dados();
        const std::string dirtemp = contexto_.opcoes.dirtemp;
        painel_.Testa(this, contexto_, VerificaCampos(),
                      [pasta = d.pasta, dirtemp](const ConfiguracaoFtp& configuracao, const PassoTeste& passo) {
                          return TestaDestinoFtp(configuracao, pasta, dirtemp, passo);
                      });
    });
}

PaginaDestinosFtp::~PaginaDestinosFtp() = default;

void PaginaDestinosFtp::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    editor_->Lista();
}

bool PaginaDestinosFtp::Editando() const { return editor_->Editando(); }

// The first refusal wins: server data, then an empty folder, then control characters. FTP commands
// end at a line break, so one inside the path could split a command.
std::string PaginaDestinosFtp::VerificaCampos() const {
    const DadosFtp d = painel_.Dados();
    const std::string recusa = VerificaServidorFtp(d.host, d.portaTexto, d.login, d.senha);
    if (!recusa.empty()) return recusa;
    if (d.pasta.empty()) return "Informe o Diretório!";
    if (TemCaractereDeControle(d.pasta)) return kCaracteresInvalidosFtp;
    return "";
}

// Needs a shown copy. Host and folder are compared as one text, first with the FTP origins and
// then with the other destinations.
std::string PaginaDestinosFtp::Verifica(char modo, int k) {
    const std::string recusa = VerificaCampos();
    if (!recusa.empty()) return recusa;
    const std::string linha = painel_.Dados().host + painel_.PastaComBarra();
    for (const LinhaOrigemFtp& o : copia_->origensFtp)
        if (MesmoCaminho(o.host + o.origem, linha)) return "O local selecionado já está cadastrado como Orígem FTP!";
    for (size_t i = 0; i < copia_->destinosFtp.size(); ++i) {
        const LinhaDestinoFtp& f = copia_->destinosFtp[i];
        // An edited row is not compared with itself: saving row 1 unchanged in mode 'E' skips i =
        // 1, while adding the same place in mode 'I' is refused.
        if (!(modo == 'E' && static_cast<int>(i) == k) && MesmoCaminho(f.host + f.diretorio, linha))
            return "O local selecionado já está cadastrado como Destino FTP!";
    }
    return "";
}

}  // namespace zel
