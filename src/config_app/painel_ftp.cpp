/*
 * Moves FTP server data between the widgets of a page and plain values, and starts browsing and
 * testing from them. Limpa or Preenche loads the panel, and Dados reads it back. Both loaders also
 * set senhaGravada_, which Dados needs to resolve the password field, so field and stored password
 * must change together.
 */
#include "config_app/painel_ftp.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "config_app/form_selecionar_diretorio_ftp.h"
#include "config_app/pagina_tarefa.h"
#include "shared_qt/campo_senha.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"

namespace zel {

namespace {

constexpr int kLarguraLoginSenha = 100;  // VARCHAR(100) of both FTP tables

}  // namespace

PainelFtp::PainelFtp(const CamposFtp& campos) : c_(campos) {
    c_.login->setMaxLength(kLarguraLoginSenha);
    c_.senha->setMaxLength(kLarguraLoginSenha);
    c_.senha->setEchoMode(QLineEdit::Password);
    c_.porta->setRange(0, 65535);
}

void PainelFtp::Limpa(const QString& pasta) {
    c_.host->clear();
    c_.porta->setValue(21);
    c_.passivo->setChecked(true);
    c_.login->clear();
    c_.senha->clear();
    c_.pasta->setText(pasta);
    // Forgets the password of the row shown before, so it cannot carry over into a new item.
    senhaGravada_.clear();
}

void PainelFtp::Preenche(const std::string& host, int porta, const std::string& passivo, const std::string& login,
                         const std::string& senhaGravada, const std::string& pasta) {
    c_.host->setText(ParaQString(host));
    c_.porta->setValue(porta);
    // Any value other than exactly "S" leaves passive mode unchecked.
    c_.passivo->setChecked(passivo == "S");
    c_.login->setText(ParaQString(login));
    senhaGravada_ = senhaGravada;
    MostraSenhaGravada(c_.senha, !senhaGravada.empty());
    c_.pasta->setText(ParaQString(pasta));
}

DadosFtp PainelFtp::Dados() const {
    DadosFtp d;
    d.host = ParaString(c_.host->text());
    d.porta = c_.porta->value();
    // The port's text travels beside its number because VerificaServidorFtp checks the text.
    d.portaTexto = ParaString(c_.porta->cleanText());
    d.passivo = c_.passivo->isChecked();
    d.login = ParaString(c_.login->text());
    d.senha = SenhaDaLinha(c_.senha, senhaGravada_);
    d.pasta = ParaString(c_.pasta->text());
    return d;
}

// "backup" becomes "backup/", "backup/" stays as it is, and an empty folder stays empty rather
// than turning into the root "/".
std::string PainelFtp::PastaComBarra() {
    std::string pasta = ParaString(c_.pasta->text());
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    c_.pasta->setText(ParaQString(pasta));
    return pasta;
}

// A refused check shows its message and ends here, before any picker opens.
void PainelFtp::Procura(QWidget* janela, ContextoEditor& contexto, bool arquivos) {
    const DadosFtp d = Dados();
    const std::string recusa = VerificaServidorFtp(d.host, d.portaTexto, d.login, d.senha);
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(janela, recusa);
        return;
    }
    const ConfiguracaoFtp configuracao =
        ConfiguracaoFtpEditor(d.host, d.porta, d.login, d.senha, d.passivo, contexto.opcoes.proxy);
    std::string escolhido;
    if (escolhe) {
        escolhido = escolhe(configuracao, arquivos);
    } else {
        TForm_SelecionarDiretorioFtp picker(janela, d.host, d.porta, d.passivo, d.login, d.senha, arquivos,
                                            contexto.opcoes.proxy);
        picker.exec();
        escolhido = picker.diretorio;
    }
    // An empty result keeps the folder already in the field.
    if (!escolhido.empty()) c_.pasta->setText(ParaQString(escolhido));
}

// The caller does its own checks and passes the outcome as recusa; a non-empty text is shown and
// no test starts.
void PainelFtp::Testa(QWidget* pagina, ContextoEditor& contexto, const std::string& recusa, Teste teste) {
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(pagina->window(), recusa);
        return;
    }
    // The widgets are read here, before the work goes to the background. The lambda carries a copy
    // of the finished configuration, so later typing does not affect a running test.
    const DadosFtp d = Dados();
    const ConfiguracaoFtp configuracao =
        ConfiguracaoFtpEditor(d.host, d.porta, d.login, d.senha, d.passivo, contexto.opcoes.proxy);
    TestaNaPagina(pagina, contexto.aguarde, "Aguarde. . .",
                  [teste, configuracao](const PassoTeste& passo) { return teste(configuracao, passo); });
}

}  // namespace zel
