/*
 * Gives the window tests one Qt application per process, waits that keep the event loop turning,
 * and installations with databases of their own. A hook stored during static initialisation runs
 * once, just before the application is created, so that a virtual display can be in place by then.
 * The databases are made once as a model and copied for each installation, which opens them
 * through the data module and through separate connections used to insert rows and check results.
 */
#include "apoio_config.h"

#include <QDir>
#include <filesystem>

#include "shared/repositorio_tarefas.h"
#include "shared/settings.h"
#include "shared_qt/em_segundo_plano.h"
#include "support/virtual_display.h"

namespace zel::teste {

std::function<void()>& AntesDaAplicacao() {
    // Local to the function so that it exists whenever it is first used, including from the static
    // initialisers of other source files.
    static std::function<void()> funcao;
    return funcao;
}

bool UsaTelaVirtual(const std::string& pasta) {
    // The folder is captured by copy because the function runs later, after the caller's string
    // may be gone.
    AntesDaAplicacao() = [pasta] {
        // Static so that the display outlives this function and stays up for the application that
        // uses it.
        static std::unique_ptr<TelaVirtual> tela;
        QDir().mkpath(QString::fromStdString(pasta));
        tela = std::make_unique<TelaVirtual>(pasta + "/xvfb.log");
        ::setenv("DISPLAY", tela->Nome().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    };
    return true;
}

QApplication& AplicacaoTeste() {
    // Qt keeps references to argc and argv for as long as the application lives, so they cannot be
    // ordinary locals.
    static int argc = 1;
    static char nome[] = "test_config_app";
    static char* argv[] = {nome, nullptr};
    static QApplication* aplicacao = [] {
        // The hook comes first: Qt reads DISPLAY and QT_QPA_PLATFORM while the application is
        // being constructed, and setting them later has no effect.
        if (AntesDaAplicacao()) AntesDaAplicacao()();
        auto* a = new QApplication(argc, argv);
        TTraducao::ChangeValues();
        return a;
    }();
    return *aplicacao;
}

void EsperaTrabalhosDasJanelas() {
    EXPECT_TRUE(EsperaTodosOsTrabalhos(std::chrono::seconds(60))) << "a background work still runs";
}

bool EsperaAte(const std::function<bool()>& condicao, int milissegundos) {
    QElapsedTimer relogio;
    relogio.start();
    // The condition is tested before the clock, so one that already holds returns true at once,
    // even with a limit of 0.
    while (!condicao()) {
        if (relogio.elapsed() > milissegundos) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void TabEClicaCancelar(QWidget& janela, QWidget* coberto, QWidget* cancelar) {
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_TRUE(coberto && cancelar);
    // Ten tabs at most, so a focus chain that never reaches the button ends in a failure and not
    // in an endless loop.
    for (int i = 0; i < 10 && QApplication::focusWidget() != cancelar; ++i) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* foco = QApplication::focusWidget();
        EXPECT_FALSE(foco == coberto || coberto->isAncestorOf(foco)) << "Tab into " << foco->objectName().toStdString();
    }
    ASSERT_EQ(QApplication::focusWidget(), cancelar) << "Tab does not reach it";
    const QPoint centro = cancelar->mapTo(&janela, cancelar->rect().center());
    // Asks the window which child lies at the button's centre. A panel on top of the button would
    // be returned in its place, which a click sent straight to the button would not reveal.
    QWidget* sobCursor = janela.childAt(centro);
    ASSERT_EQ(sobCursor, cancelar) << "covered by " << (sobCursor ? sobCursor->objectName().toStdString() : "");
    QTest::mouseClick(sobCursor, Qt::LeftButton, {}, sobCursor->mapFrom(&janela, centro));
}

namespace {
// The updater makes the two databases once per test program; each installation copies them.
const PastaTemporaria& BancosModelo() {
    static const PastaTemporaria modelo("zel_config_modelo_");
    // The initialiser of a static runs once, so the databases are created on the first call, after
    // the folder that holds them.
    [[maybe_unused]] static const bool criados = (CriaBancos(modelo.Raiz()), true);
    return modelo;
}
}  // namespace

InstalacaoTeste::InstalacaoTeste() : pasta_("zel_config_") {
    // Both files must be in place before the module and the two connections below open them.
    for (const char* arquivo : {"zelbackup.db3", "zelbackup_log.db3"})
        std::filesystem::copy_file(BancosModelo() / arquivo, pasta_ / arquivo);
    modulo_ = std::make_unique<TDMConexao>(pasta_.Raiz(), kSenhaTeste, std::string(kId));
    principal_.Abre(pasta_ / "zelbackup.db3", kSenhaTeste);
    log_.Abre(pasta_ / "zelbackup_log.db3", kSenhaTeste);
}

Conexao& InstalacaoTeste::Principal() { return principal_; }
Conexao& InstalacaoTeste::Log() { return log_; }

// An empty user or password is stored as NULL, not as an empty string.
void InstalacaoTeste::InsereOpcoes(const std::string& id, const std::string& usuario, const std::string& senha) {
    principal_.Executa(
        "insert into tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
        "proxy_porta, verificarversaoauto, audio, validade_logs, usuario, senha) "
        "values (?, '/tmp', 'S', 5, 'N', 80, 'X', 'S', 90, ?, ?)",
        {Valor(id), usuario.empty() ? Valor() : Valor(usuario), senha.empty() ? Valor() : Valor(senha)});
}

int InstalacaoTeste::InsereTarefa(const std::string& nome, const std::string& status, const std::string& id) {
    DadosTarefa dados;
    dados.tarefa.nome = nome;
    dados.tarefa.status = status;
    RepositorioTarefas(principal_, id).Grava(dados);
    // Grava writes the new id into the structure it was given, so it is read from there.
    return dados.tarefa.id_tarefa;
}

int InstalacaoTeste::InsereLog(int id_tarefa, const std::string& tarefa, int erros, const std::string& dataHora) {
    log_.Executa(
        "insert into tb_tarefas_log (id_computador, id_tarefa, tarefa, data_hora, log, erros) values (?, ?, ?, ?, ?, ?)",
        {Valor(kId), Valor(id_tarefa), Valor(tarefa), Valor(dataHora), Valor("linha 1\nlinha 2"), Valor(erros)});
    // Read on the connection that made the insertion, since the last id belongs to a connection
    // and not to the file.
    return static_cast<int>(log_.UltimoId());
}

}  // namespace zel::teste
