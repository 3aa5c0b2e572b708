/*
 * Shows and saves the program's options, and controls the scheduler service, tests the e-mail
 * settings and checks for updates from the same page. The first show starts a background read of
 * the service state and fills the page through ListaOpcoes; GravaOpcoes collects the fields,
 * writes them, restarts an installed service and closes. Slow work runs through EmSegundoPlano
 * with copies of the inputs, and its completion step updates the widgets. trabalhos_ counts the
 * works under way: it goes up before each start and down first thing in each completion step.
 */
#include "config_app/form_opcoes.h"

#include <QFileDialog>
#include <optional>
#include <tuple>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>

#include "config_app/form_alterar_senha.h"
#include "config_app/form_atualizar_fmx.h"
#include "config_app/form_instala_servico.h"
#include "config_app/opcoes_app.h"
#include "config_app/status_servico.h"
#include "config_app/testa_email.h"
#include "platform/seams.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared_qt/campo_senha.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/estilo.h"
#include "shared_qt/input_guards.h"
#include "shared_qt/window_placement.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/em_segundo_plano.h"
#include "ui_form_opcoes.h"

namespace zel {

TForm_Opcoes::TForm_Opcoes(TDMConexao& modulo, ServiceControl& servico, const AjustesInstalacao& ajustes,
                           QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_Opcoes>()), modulo_(modulo), servico_(servico), ajustes_(ajustes) {
    ui_->setupUi(this);
    ui_->ComboBoxAtualizacaoVerificarAuto->addItems({"Automática (instala atualizações automaticamente)",
                                                     "Notificar (exibe alerta de nova versão)",
                                                     "Desativado (não verificar)"});
    ui_->ComboBoxAudio->addItems(
        {"Para todas as notificações", "Somente para notificações de erros", "Desativado"});
    ui_->ComboBoxAtualizacaoVerificarAuto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The choices are read whole: the page is never narrower than its longest item (the page scrolls up and down).
    for (QComboBox* c : {ui_->ComboBoxAtualizacaoVerificarAuto, ui_->ComboBoxAudio}) c->setMinimumWidth(c->sizeHint().width());
    // The method is loaded and saved as text, not as an index, so these entries must match the
    // stored spellings.
    for (const auto& m : MetodosSsl()) ui_->ComboBoxOpcoesEmailSSL->addItem(ParaQString(m));
    // Stays disabled until showEvent has loaded the options.
    ui_->GroupBoxEmail->setEnabled(false);
    // Which of these buttons apply depends on the service state, so they stay hidden until
    // ObtemStatusSVC has read it.
    for (QPushButton* b : {ui_->SpeedButtonInstalaServico, ui_->SpeedButtonServicoIniciar, ui_->SpeedButtonServicoParar,
                           ui_->SpeedButtonServicoRemover})
        b->setVisible(false);

    // The panel covers the page only: "Cancelar" stays reachable while a work runs.
    aguarde_ = new PainelAguarde(ui_->ScrollBoxOpcoes);
    Destaca(ui_->LabelTituloOpcoes, 1.3);

    ui_->ImageInfoServico->setToolTip(
        "Serviço não instalado: as tarefas não são executadas nos horários agendados.\n"
        "Parado: o serviço está instalado, mas não executa as tarefas agendadas.\n"
        "Executando: as tarefas são executadas nos horários agendados.\n"
        "Executando com acesso limitado: o serviço usa a conta do sistema; pastas de rede podem não estar acessíveis.");

    // Saving is explicit ("Gravar", Alt+G or Ctrl+S; Escape cancels) and the wheel scrolls the page, not the settings.
    TeclasDeGravacao(this, ui_->SpeedButtonGravar, ui_->SpeedButtonCancelar);
    ProtegeRodaDoMouse(ui_->ConteudoOpcoes);
    connect(ui_->SpeedButtonGravar, &QPushButton::clicked, this, &TForm_Opcoes::GravaOpcoes);
    connect(ui_->SpeedButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->SpeedButtonEmailTestar, &QPushButton::clicked, this, &TForm_Opcoes::SpeedButtonEmailTestarClick);
    connect(ui_->SpeedButtonEmailLimpar, &QPushButton::clicked, this, &TForm_Opcoes::SpeedButtonEmailLimparClick);
    connect(ui_->SpeedButtonServicoIniciar, &QPushButton::clicked, this, [this] { ComandoServico("start"); });
    connect(ui_->SpeedButtonServicoParar, &QPushButton::clicked, this, [this] { ComandoServico("stop"); });
    // Removal is the one service command that asks first; start and stop run at once.
    connect(ui_->SpeedButtonServicoRemover, &QPushButton::clicked, this, [this] {
        if (DialogosAtuais().Pergunta(this, "Remover Serviço?")) ComandoServico("delete");
    });
    connect(ui_->SpeedButtonInstalaServico, &QPushButton::clicked, this, [this] {
        TForm_InstalaServico janela(servico_, this);
        janela.exec();
        // Read again even if the installation was cancelled, as the result of exec() is not looked
        // at.
        ObtemStatusSVC();
    });
    versaoPropria = VerificaVersaoArquivo(CaminhoExecutavel());
    abreDownload = [this](const OfertaAtualizacao& oferta) {
        // Static because the update window keeps only a reference to the launcher; one instance
        // serves every opening.
        static LancadorReal lancador;
        TFormAtualizarFMX janela(oferta, ajustes_, lancador, ProcessExists, this);
        janela.exec();
    };
    connect(ui_->SpeedButtonAtualizacaoVerificar, &QPushButton::clicked, this,
            &TForm_Opcoes::SpeedButtonAtualizacaoVerificarClick);
    abreAlterarSenha = [this] {
        TForm_AlterarSenha janela(modulo_, this);
        janela.exec();
        return janela.alterou;
    };
    connect(ui_->SpeedButtonAlterarSenha, &QPushButton::clicked, this, [this] {
        // A changed password closes this window as well, without running GravaOpcoes. If the
        // password window reports no change, the page stays open as it was.
        if (abreAlterarSenha && abreAlterarSenha()) accept();
    });
    connect(ui_->EditOpcoesDirTemp, &QLineEdit::textChanged, this, [this](const QString& texto) {
        // An empty field is not marked. A path that does not exist turns red while it is typed, so
        // "/tm" is red on the way to an existing "/tmp". It is only a hint and blocks nothing
        // here.
        const bool vermelho = !texto.isEmpty() && !PastaExiste(ParaString(texto));
        ColoreTexto(ui_->EditOpcoesDirTemp, vermelho ? QColor(0xc0, 0, 0) : QColor());
    });
    connect(ui_->SpeedButtonCompressaoDiretorio, &QPushButton::clicked, this, [this] {
        const QString pasta = QFileDialog::getExistingDirectory(this, "Diretório Temporário", ui_->EditOpcoesDirTemp->text());
        if (pasta.isEmpty()) return;
        // A read-only choice also drops the previous path. Both branches change the text through
        // the widget, so the colour check above follows by itself.
        if (DiretorioSomenteLeitura(ParaString(pasta))) {
            DialogosAtuais().Mensagem(this, "Diretório somente leitura! Selecione outro local.");
            ui_->EditOpcoesDirTemp->clear();
        } else {
            ui_->EditOpcoesDirTemp->setText(pasta);
        }
    });
}

TForm_Opcoes::~TForm_Opcoes() = default;

void TForm_Opcoes::setVisible(bool visivel) {
    // Sizing happens before the first show so that the window appears in its final place and size.
    // mostrado_ is still false here because showEvent sets it, and that runs inside
    // QDialog::setVisible below.
    if (visivel && !mostrado_) {
        PaginaRolaNaVertical(ui_->ScrollBoxOpcoes);
        // Activating the layout brings minimumSize() up to date for the next line. expandedTo
        // takes the larger value per side: 400x300 with a minimum of 520x250 becomes 520x300.
        // Fitting to the screen comes last, as it needs the final size.
        layout()->activate();
        resize(size().expandedTo(minimumSize()));
        CabeNaTela(this);
    }
    QDialog::setVisible(visivel);
}

void TForm_Opcoes::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    // Only starts the read; its result arrives later, so the options below are loaded without
    // waiting for the service.
    ObtemStatusSVC();
    // A fallback for ListaOpcoes: in a combo box that is not editable, setCurrentText changes
    // nothing when no entry matches, and the first method then stays selected.
    ui_->ComboBoxOpcoesEmailSSL->setCurrentIndex(0);
    ListaOpcoes();
    ui_->GroupBoxEmail->setEnabled(true);
}

void TForm_Opcoes::MostraAguarde(const QString& texto) { aguarde_->Mostra(texto); }

void TForm_Opcoes::EscondeAguarde() {
    // Hides the panel only at a count of zero, so a caller must lower trabalhos_ before it calls
    // this.
    if (trabalhos_ == 0) aguarde_->Esconde();
}

void TForm_Opcoes::ListaOpcoes() {
    try {
        const auto dados = CarregaOpcoes(modulo_);
        if (!dados) {
            DialogosAtuais().Mensagem(this, "Erro ao obter as opções. Por favor tente novamente.");
            // ListaOpcoes runs inside the show event, before exec() has entered its event loop.
            // The queued call closes the window once that loop runs; a direct reject() would come
            // too early to end it.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        const DadosOpcoes& d = *dados;
        ui_->ComboBoxAtualizacaoVerificarAuto->setCurrentIndex(d.atualizacao);
        ui_->ComboBoxAudio->setCurrentIndex(d.audio);
        ui_->NumberBoxLogs->setValue(d.validadeLogs);
        ui_->EditOpcoesSegUsu->setText(ParaQString(d.usuario));
        // Without a stored user, name and password can be entered here. With one, these three
        // fields are locked and the password changes only through its own window. GravaOpcoes
        // passes on the enabled state of the user field to tell the two cases apart.
        const bool semUsuario = d.usuario.empty();
        ui_->EditOpcoesSegUsu->setEnabled(semUsuario);
        ui_->EditOpcoesSegSen->setEnabled(semUsuario);
        ui_->EditOpcoesSegConf->setEnabled(semUsuario);
        ui_->SpeedButtonAlterarSenha->setEnabled(!semUsuario);
        ui_->EditOpcoesEmailServidor->setText(ParaQString(d.emailHost));
        ui_->NumberBoxOpcoesEmailPorta->setValue(d.emailPorta);
        ui_->ComboBoxOpcoesEmailSSL->setCurrentText(ParaQString(d.emailSsl));
        ui_->EditOpcoesEmailLogin->setText(ParaQString(d.emailLogin));
        // The page is told only whether each password exists; MostraSenhaGravada marks the field
        // accordingly. The three flags are kept because SenhaDoCampo needs them when saving.
        temEmailSenha_ = d.temEmailSenha;
        temCompactacaoSenha_ = d.temCompactacaoSenha;
        temProxySenha_ = d.temProxySenha;
        MostraSenhaGravada(ui_->EditOpcoesEmailSenha, d.temEmailSenha);
        ui_->EditOpcoesEmailDestinatario->setText(ParaQString(d.emailDestinatarios));
        ui_->CheckBoxOpcoesEmailSomenteErros->setChecked(d.emailSomenteErros);
        MostraSenhaGravada(ui_->EditOpcoesCompressaoS, d.temCompactacaoSenha);
        ui_->SpinBoxOpcoesCompressaoN->setValue(d.compactacaoNivel);
        ui_->EditOpcoesDirTemp->setText(ParaQString(d.dirTemp));
        ui_->CheckBoxProxyAtivar->setChecked(d.proxy);
        ui_->EditProxyHost->setText(ParaQString(d.proxyHost));
        ui_->NumberBoxProxyPorta->setValue(d.proxyPorta);
        ui_->EditProxyUsuario->setText(ParaQString(d.proxyUsuario));
        MostraSenhaGravada(ui_->EditProxySenha, d.temProxySenha);
    } catch (const std::exception& e) {
        DialogosAtuais().Erro(this, "Form_Opcoes", kTituloErroInesperado, e.what(), true);
    }
}

void TForm_Opcoes::GravaOpcoes() {
    // The page is not read under a work (the service would be restarted while a command of it runs).
    if (aguarde_->Mostrando()) return;
    DadosOpcoes d;
    d.atualizacao = ui_->ComboBoxAtualizacaoVerificarAuto->currentIndex();
    d.audio = ui_->ComboBoxAudio->currentIndex();
    d.validadeLogs = ui_->NumberBoxLogs->value();
    d.emailHost = ParaString(ui_->EditOpcoesEmailServidor->text().trimmed());
    d.emailPorta = ui_->NumberBoxOpcoesEmailPorta->value();
    d.emailSsl = ParaString(ui_->ComboBoxOpcoesEmailSSL->currentText());
    d.emailLogin = ParaString(ui_->EditOpcoesEmailLogin->text().trimmed());
    // SenhaDoCampo gives two values, the password and a flag to clear the stored one, because an
    // empty string alone could not tell "unchanged" from "remove it". The same holds for the
    // compression and proxy passwords.
    std::tie(d.emailSenha, d.limpaEmailSenha) = SenhaDoCampo(ui_->EditOpcoesEmailSenha, temEmailSenha_);
    d.emailDestinatarios = ParaString(ui_->EditOpcoesEmailDestinatario->text().trimmed());
    d.emailSomenteErros = ui_->CheckBoxOpcoesEmailSomenteErros->isChecked();
    std::tie(d.compactacaoSenha, d.limpaCompactacaoSenha) =
        SenhaDoCampo(ui_->EditOpcoesCompressaoS, temCompactacaoSenha_);
    d.compactacaoNivel = ui_->SpinBoxOpcoesCompressaoN->value();
    d.dirTemp = ParaString(ui_->EditOpcoesDirTemp->text().trimmed());
    d.proxy = ui_->CheckBoxProxyAtivar->isChecked();
    d.proxyHost = ParaString(ui_->EditProxyHost->text().trimmed());
    d.proxyPorta = ui_->NumberBoxProxyPorta->value();
    d.proxyUsuario = ParaString(ui_->EditProxyUsuario->text().trimmed());
    std::tie(d.proxySenha, d.limpaProxySenha) = SenhaDoCampo(ui_->EditProxySenha, temProxySenha_);
    // The user name is trimmed but the two passwords are not, since a space may be part of a
    // password.
    LoginOpcoes login{ParaString(ui_->EditOpcoesSegUsu->text().trimmed()), ParaString(ui_->EditOpcoesSegSen->text()),
                      ParaString(ui_->EditOpcoesSegConf->text()), ui_->EditOpcoesSegUsu->isEnabled()};
    // Prevents a second save during this one, including the restart that follows. Each way out
    // must enable the button again: the refusal, the exception and Termina.
    ui_->SpeedButtonGravar->setEnabled(false);
    try {
        // The zel:: prefix is required: inside the class, the member GravaOpcoes hides the free
        // function of the same name.
        const ResultadoGravacao r = zel::GravaOpcoes(modulo_, d, login);
        if (!r.ok) {
            ui_->SpeedButtonGravar->setEnabled(true);
            DialogosAtuais().Mensagem(this, r.mensagem);
            return;
        }
    } catch (const std::exception& e) {
        ui_->SpeedButtonGravar->setEnabled(true);
        DialogosAtuais().Erro(this, "Form_Opcoes", kTituloErroInesperado, e.what(), true);
        return;
    }
    // The service reads the options at its start: an installed one is restarted, whatever its state. The state is
    // read afresh, as the display may not have it yet or show a pending state.
    MostraAguarde("Reiniciando serviço");
    ++trabalhos_;
    // An empty result means there was no installed service to restart. A failed restart is
    // reported, but the window still closes through Termina, because the options have already been
    // written by then.
    EmSegundoPlano<std::optional<ResultadoServico>>(
        this, [servico = &servico_] { return ReiniciaSeInstalado(*servico); },
        [this](std::optional<ResultadoServico> r) {
            --trabalhos_;
            EscondeAguarde();
            if (r && !r->ok) DialogosAtuais().Mensagem(this, r->mensagem, TipoDialogo::Erro);
            Termina();
        });
}

void TForm_Opcoes::Termina() {
    ui_->SpeedButtonGravar->setEnabled(true);
    accept();
}

void TForm_Opcoes::ObtemStatusSVC() {
    ++trabalhos_;
    // Copied before the worker starts, so that the cache itself is used only in this method and
    // the completion step, not in the worker.
    const std::string conhecida = ContaServicoCache();
    EmSegundoPlano<LeituraServico>(this, [servico = &servico_, conhecida] { return LeServico(*servico, conhecida); },
                                   [this](LeituraServico l) {
        --trabalhos_;
        // The account is cached only from a stopped or running service and only while the cache is
        // empty, so the first one found is kept and later reads do not replace it.
        if ((l.estado == kServicoParado || l.estado == kServicoExecutando) && ContaServicoCache().empty())
            ContaServicoCache() = l.conta;
        const ExibicaoServico e = ExibicaoOpcoes(l.estado, ContaServicoCache());
        // Leaves text, buttons and estado_ as they are when the state read calls for no change in
        // the display. The count has been lowered above, before this exit.
        if (!e.muda) return;
        estado_ = l.estado;
        ui_->SpeedButtonServicoParar->setVisible(e.parar);
        ui_->SpeedButtonServicoIniciar->setVisible(e.iniciar);
        ui_->SpeedButtonServicoRemover->setVisible(e.remover);
        ui_->SpeedButtonInstalaServico->setVisible(e.instalar);
        ui_->LabelServicoStatus->setText(ParaQString(e.texto));
    }, AoSair::Abandona);
}

void TForm_Opcoes::ComandoServico(const std::string& comando) {
    MostraAguarde("Aguarde");
    ++trabalhos_;
    EmSegundoPlano<ResultadoServico>(this, [servico = &servico_, comando] {
        // Everything except "start" and "stop" ends in Remove(), including the "delete" sent by
        // the remove button. A new command needs its own branch before that last line, or it would
        // remove the service.
        if (comando == "start") return servico->Inicia();
        if (comando == "stop") return servico->Para();
        return servico->Remove();
    }, [this](ResultadoServico r) {
        --trabalhos_;
        EscondeAguarde();
        if (!r.ok) DialogosAtuais().Mensagem(this, "Falha no comando do serviço:\n" + r.mensagem, TipoDialogo::Erro);
        // Read again after failure too, since a command that reports an error may still have
        // changed the state.
        ObtemStatusSVC();
    });
}

void TForm_Opcoes::SpeedButtonEmailLimparClick() {
    // Clears the fields only; the stored settings stay until the page is saved. The port goes back
    // to 25, the standard SMTP port, and the method to the first entry.
    ui_->EditOpcoesEmailServidor->clear();
    ui_->EditOpcoesEmailLogin->clear();
    ui_->EditOpcoesEmailSenha->clear();
    ui_->EditOpcoesEmailDestinatario->clear();
    ui_->NumberBoxOpcoesEmailPorta->setValue(25);
    ui_->ComboBoxOpcoesEmailSSL->setCurrentIndex(0);
}

void TForm_Opcoes::SpeedButtonEmailTestarClick() {
    // A status read counts as work too, so a click during one does nothing, even though that read
    // shows no wait panel.
    if (trabalhos_ > 0) return;
    const std::string servidor = ParaString(ui_->EditOpcoesEmailServidor->text().trimmed());
    const std::string porta = ParaString(ui_->NumberBoxOpcoesEmailPorta->text());
    const std::string login = ParaString(ui_->EditOpcoesEmailLogin->text().trimmed());
    // The field still holds the marker for a stored password, so the user has typed none. The
    // marker must not be sent as a password: senhaDigitada stays empty and the stored one is
    // fetched further down.
    const bool usaGravada = ui_->EditOpcoesEmailSenha->text() == kSenhaGravada;
    const std::string senhaDigitada = usaGravada ? "" : ParaString(ui_->EditOpcoesEmailSenha->text());
    const std::string metodo = ParaString(ui_->ComboBoxOpcoesEmailSSL->currentText());
    const std::string destinatarios = ParaString(ui_->EditOpcoesEmailDestinatario->text().trimmed());
    // Typed or stored, either password satisfies the check. A non-empty result is the message for
    // the user, and nothing is sent.
    const std::string falta =
        ValidaTesteEmail(servidor, porta, login, !senhaDigitada.empty() || usaGravada, metodo, destinatarios);
    if (!falta.empty()) {
        DialogosAtuais().Mensagem(this, falta);
        return;
    }
    std::string senha = senhaDigitada;
    // Read on this side, before the worker starts, so the worker gets a finished string and does
    // not use the window's connection. With a typed password the database is not touched.
    if (usaGravada) {
        try {
            modulo_.FDConnection.Open();
            senha = modulo_.FDConnection
                        .Escalar("select emailsenha from tb_opcoes where id_computador = ?",
                                 {Valor(modulo_.IdComputador())})
                        .AsString();
            modulo_.FDConnection.Close();
        } catch (const std::exception& e) {
            DialogosAtuais().Erro(this, "Form_Opcoes", kTituloErroInesperado, e.what(), true);
            return;
        }
    }
    const int numeroPorta = ui_->NumberBoxOpcoesEmailPorta->value();
    MostraAguarde("Aguarde");
    ++trabalhos_;
    ui_->SpeedButtonEmailTestar->setEnabled(false);
    // Every input is captured by value, so edits to the fields during the test do not affect it.
    EmSegundoPlano<std::string>(this, [servidor, numeroPorta, login, senha, destinatarios, metodo,
                                       ca = ajustes_.caCertificados, site = ajustes_.siteFornecedor] {
        std::string resultado;
        TestaEmail(ca, site, servidor, numeroPorta, login, senha, destinatarios, metodo, resultado);
        return resultado;
    }, [this](std::string resultado) {
        --trabalhos_;
        EscondeAguarde();
        ui_->SpeedButtonEmailTestar->setEnabled(true);
        DialogosAtuais().Mensagem(this, resultado);
    }, AoSair::Abandona);
}

void TForm_Opcoes::SpeedButtonAtualizacaoVerificarClick() {
    if (trabalhos_ > 0) return;
    MostraAguarde("Aguarde");
    ++trabalhos_;
    using R = VerificacaoAtualizacao::Resultado;
    EmSegundoPlano<VerificacaoAtualizacao>(this, [api = AcessoApiDe(ajustes_), chaves = ajustes_.editorChavePublica,
                                                  versao = versaoPropria, escala = ajustes_.escalaEsperas] {
        // A standard exception is turned into an ordinary result with its text, so the completion
        // step lowers the count and hides the panel on this path as on the others.
        try {
            EsperaReal espera(escala);
            return VerificaAtualizacaoDisponivel(api, chaves, versao, espera);
        } catch (const std::exception& e) {
            return VerificacaoAtualizacao{R::Mensagem, std::string("Erro ao verificar a versão\n") + e.what(), {}};
        }
    }, [this](VerificacaoAtualizacao v) {
        --trabalhos_;
        EscondeAguarde();
        // Three outcomes: an offer leads to the question and then the download window, Nada ends
        // silently, and the rest show their message.
        if (v.resultado == R::Disponivel) {
            // For an offer of version 2.1 the user reads "Versão 2.1 Disponível! Iniciar
            // Download?". The hook is tested after the answer, so the question appears even when
            // no hook is set.
            if (DialogosAtuais().Pergunta(this, "Versão " + v.oferta.versao + " Disponível! Iniciar Download?") &&
                abreDownload) {
                try {
                    abreDownload(v.oferta);
                } catch (...) {
                }
            }
        } else if (v.resultado != R::Nada) {
            DialogosAtuais().Mensagem(this, v.mensagem);
        }
    }, AoSair::Abandona);
}

}  // namespace zel
