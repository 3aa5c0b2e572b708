/*
 * Shows the program's messages, questions and error windows, with standard captions replaced from
 * one table. Titles are looked up in that table directly, while button captions reach it through a
 * translator that Qt asks for its own dialog texts, which works once ChangeValues has run. Callers
 * reach the dialogs through one replaceable pointer that falls back to a default object, so a
 * replacement must stay alive until it is withdrawn.
 */
#include "shared_qt/dialogos.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <utility>

#include "shared_qt/form_mensagem_erro.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/qt_translations.h"
#include "shared_qt/window_placement.h"

namespace zel {
namespace {

// The standard captions in the order they are replaced; a caption replaced twice keeps the later text.
const std::pair<const char*, const char*> kTrocas[] = {
    {"&Yes", "Sim"},          {"Warning", "Atenção"},       {"Error", "Erro"},
    {"Information", "Information"}, {"Confirm", "Confirm"}, {"&Yes", "&Sim"},
    {"&No", "&Não"},          {"OK", "OK"},                 {"Cancel", "Cancelar"},
    {"&Help", "&Ajuda"},      {"Help", "Ajuda"},            {"&Abort", "&Abortar"},
    {"&Retry", "&Repetir"},   {"&Ignore", "&Ignorar"},      {"&All", "&Tudo"},
    {"N&o to All", "N&ao para Tudo"}, {"Yes to &All", "Sim para &Tudo"}, {"&Close", "&Fechar"},
    {"Confirm", "Confirmação"}, {"Warning", "Alerta"},      {"Error", "Erro"},
    {"Information", "Informação"},
};

// Qt names some standard buttons without the access key ("Yes", "Close"): they get the same caption.
class TradutorLegendas : public QTranslator {
public:
    QString translate(const char* contexto, const char* texto, const char*, int) const override {
        const QString ctx = QString::fromLatin1(contexto);
        // Texts from other contexts get a null string, which sends Qt on to the next translator,
        // so the same word elsewhere is left alone.
        if (ctx != "QPlatformTheme" && ctx != "QDialogButtonBox" && ctx != "QMessageBox") return {};
        QString legenda = QString::fromUtf8(texto);
        QString traduzida = TTraducao::Traduz(legenda);
        // "Close" has no entry of its own, so "&Close" is looked up and gives "&Fechar".
        if (traduzida == legenda && !legenda.contains('&')) traduzida = TTraducao::Traduz("&" + legenda);
        // A caption without a real replacement must come back null, not as itself: "OK" stays
        // "OK", the second try gives "&OK", and the last test catches it.
        return traduzida == legenda || traduzida == "&" + legenda ? QString() : traduzida;
    }
};

Dialogos*& Definidos() {
    static Dialogos* dialogos = nullptr;
    return dialogos;
}

QMessageBox::Icon Icone(TipoDialogo tipo) {
    switch (tipo) {
        case TipoDialogo::Alerta: return QMessageBox::Warning;
        case TipoDialogo::Erro: return QMessageBox::Critical;
        case TipoDialogo::Confirmacao: return QMessageBox::Question;
        default: return QMessageBox::Information;
    }
}

}  // namespace

QString TTraducao::Traduz(const QString& legenda) {
    QString resultado = legenda;
    // Compares the original caption, not the running result, and runs to the end of the table, so
    // "&Yes" first gives "Sim" and finishes as "&Sim".
    for (const auto& [de, para] : kTrocas)
        if (legenda == QString::fromUtf8(de)) resultado = QString::fromUtf8(para);
    return resultado;
}

void TTraducao::ChangeValues() {
    static TradutorLegendas* tradutor = nullptr;
    // Later calls do nothing, so the translator is installed once.
    if (tradutor) return;
    // Qt's own Portuguese first: the translator installed last is asked first, so these captions win.
    CarregaTraducoesQt();
    tradutor = new TradutorLegendas;
    QCoreApplication::installTranslator(tradutor);
}

QString TituloDialogo(TipoDialogo tipo) {
    switch (tipo) {
        case TipoDialogo::Alerta: return TTraducao::Traduz("Warning");
        case TipoDialogo::Erro: return TTraducao::Traduz("Error");
        case TipoDialogo::Confirmacao: return TTraducao::Traduz("Confirm");
        default: return TTraducao::Traduz("Information");
    }
}

void DialogosQt::Mensagem(QWidget* pai, const std::string& texto, TipoDialogo tipo) {
    QMessageBox caixa(Icone(tipo), TituloDialogo(tipo), ParaQString(texto), QMessageBox::Ok, JanelaDona(pai));
    caixa.exec();
}

bool DialogosQt::Pergunta(QWidget* pai, const std::string& texto) {
    QMessageBox caixa(QMessageBox::Question, TituloDialogo(TipoDialogo::Confirmacao), ParaQString(texto),
                      QMessageBox::Yes | QMessageBox::No, JanelaDona(pai));
    // Enter pressed without choosing answers No, and a result other than Yes counts as a refusal.
    caixa.setDefaultButton(QMessageBox::No);
    return caixa.exec() == QMessageBox::Yes;
}

void DialogosQt::Erro(QWidget* pai, const std::string& formulario, const std::string& titulo,
                      const std::string& mensagem, bool mostraEnvio) {
    MensagemErro(api_, JanelaDona(pai), formulario, titulo, mensagem, mostraEnvio);
}

Dialogos& DialogosAtuais() {
    static DialogosQt padrao;
    // The pointer is read at each call: a replacement shows at the next call, while a reference
    // kept from before still names the old object.
    return Definidos() ? *Definidos() : padrao;
}

void DefineDialogos(Dialogos* dialogos) { Definidos() = dialogos; }

}  // namespace zel
