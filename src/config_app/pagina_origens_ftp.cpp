/*
 * Connects the FTP sources tab to the shared item editor and the shared FTP panel. The constructor
 * supplies the editor with callbacks that read and change copia_->origensFtp in place, so list,
 * panel and saved rows work on the same vector. Mostra must set copia_ before rows are shown or
 * saved. On saving, Verifica checks the panel and normalises its folder, and the save callback
 * then reads the panel again. Browsing and testing go through painel_ and leave the rows alone.
 */
#include "config_app/pagina_origens_ftp.h"

#include "config_app/caminhos_editor.h"
#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_origens_ftp.h"

namespace zel {

namespace {

CamposFtp Campos(Ui::PaginaOrigensFtp& ui) {
    return {ui.EditOrigensFtpHost, ui.NumberBoxOrigensFtpPorta, ui.CheckBoxOrigensFtpPassivo,
            ui.EditOrigensFtpLogin, ui.EditOrigensFtpSenha, ui.EditOrigensFtpOrigem};
}

}  // namespace

// The comma expression runs setupUi before Campos reads the widget pointers, which are not set
// until then. This also relies on ui_ being declared before painel_ in the class, since members
// are initialised in declaration order.
PaginaOrigensFtp::PaginaOrigensFtp(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaOrigensFtp>()),
      painel_((ui_->setupUi(this), Campos(*ui_))) {
    EditorItens::Controles c;
    c.lista = ui_->ListBoxOrigensFtp;
    c.incluir = ui_->SpeedButtonOrigensFtpIncluir;
    c.alterar = ui_->SpeedButtonOrigensFtpEditar;
    c.excluir = ui_->SpeedButtonOrigensFtpRemover;
    c.gravar = ui_->SpeedButtonOrigensFtpGravar;
    c.cancelar = ui_->SpeedButtonOrigensFtpCancelar;
    c.painel = ui_->PanelOrigensFtp;
    EditorItens::Regras r;
    r.semSelecao = "Selecione uma origem!";
    // Counts zero while copia_ is still null, because the editor is built before Mostra hands over
    // the working copy.
    r.contagem = [this] { return copia_ ? static_cast<int>(copia_->origensFtp.size()) : 0; };
    r.texto = [this](int k) {
        const LinhaOrigemFtp& l = copia_->origensFtp[static_cast<size_t>(k)];
        return ParaQString(l.host + l.origem);
    };
    r.limpa = [this] { painel_.Limpa(QString()); };
    r.preenche = [this](int k) {
        const LinhaOrigemFtp& l = copia_->origensFtp[static_cast<size_t>(k)];
        painel_.Preenche(l.host, l.porta, l.passivo, l.login, l.senha, l.origem);
    };
    r.verifica = [this](char modo, int k) { return Verifica(modo, k); };
    // Reads the panel afresh, so the closing "/" that Verifica wrote into the field is what gets
    // stored. Mode 'I' appends a row with id -1 and fills that; otherwise row k is overwritten and
    // keeps its id.
    r.grava = [this](char modo, int k) {
        const DadosFtp d = painel_.Dados();
        LinhaOrigemFtp nova;
        nova.id_tarefa_origem_ftp = -1;
        LinhaOrigemFtp& l = modo == 'I' ? (copia_->origensFtp.push_back(nova), copia_->origensFtp.back())
                                        : copia_->origensFtp[static_cast<size_t>(k)];
        l.id_tarefa = copia_->tarefa.id_tarefa;
        GravaDadosFtp(d, l, &LinhaOrigemFtp::origem);
    };
    r.exclui = [this](int k) { copia_->origensFtp.erase(copia_->origensFtp.begin() + k); };
    editor_ = new EditorItens(c, r, this);
    modelo_ = editor_->Modelo();
    connect(ui_->SpeedButtonOrigensFtpBuscar, &QAbstractButton::clicked, this,
            [this] { painel_.Procura(window(), contexto_, true); });
    // Checks less than Verifica does: an empty folder or one with "*" does not stop the test here.
    // The folder is captured by value, so the test does not go back to the widget.
    connect(ui_->SpeedButtonOrigensFtpTestar, &QAbstractButton::clicked, this, [this] {
        const DadosFtp d = painel_.Dados();
        std::string recusa = VerificaServidorFtp(d.host, d.portaTexto, d.login, d.senha);
        if (recusa.empty() && TemCaractereDeControle(d.pasta)) recusa = kCaracteresInvalidosFtp;
        painel_.Testa(this, contexto_, recusa, [pasta = d.pasta](const ConfiguracaoFtp& configuracao, const PassoTeste& passo) {
            return TestaOrigemFtp(configuracao, pasta, passo);
        });
    });
}

// Defined here because the unique_ptr needs the complete Ui class, which the header just declares.
PaginaOrigensFtp::~PaginaOrigensFtp() = default;

void PaginaOrigensFtp::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    editor_->Lista();
}

bool PaginaOrigensFtp::Editando() const { return editor_->Editando(); }

// Returns the refusal text, or an empty string when the item may be saved.
std::string PaginaOrigensFtp::Verifica(char modo, int k) {
    DadosFtp d = painel_.Dados();
    std::string recusa = VerificaServidorFtp(d.host, d.portaTexto, d.login, d.senha);
    if (!recusa.empty()) return recusa;
    if (d.pasta.empty()) return "Informe a Origem!";
    if (d.pasta.find('*') != std::string::npos) return "Origem Inválida!";
    if (TemCaractereDeControle(d.pasta)) return kCaracteresInvalidosFtp;
    // Host and folder are joined as in the rows, e.g. "srv" and "/dados" give "srv/dados/". The
    // field keeps the added slash even if a check below refuses.
    const std::string linha = d.host + painel_.PastaComBarra();
    for (size_t i = 0; i < copia_->origensFtp.size(); ++i) {
        const LinhaOrigemFtp& o = copia_->origensFtp[i];
        // In mode 'E' row k is skipped, or an unchanged item would clash with itself.
        if (!(modo == 'E' && static_cast<int>(i) == k) && MesmoCaminho(o.host + o.origem, linha))
            return "O local selecionado já está cadastrado como Orígem FTP!";
    }
    for (const LinhaDestinoFtp& f : copia_->destinosFtp)
        if (MesmoCaminho(f.host + f.diretorio, linha)) return "O local selecionado já está cadastrado como Destino FTP!";
    return "";
}

}  // namespace zel
