// The main window opens the task editor from "Nova", "Editar" and "Duplicar" (modes 1, 2 and 3) and posts the
// task summary after an editor that saved; a cancelled editor posts nothing. Both refresh the task list.
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "apoio_editor.h"
#include "config_app/form_principal_config.h"

namespace zel::teste {
namespace {

class AberturaEditorTeste : public EditorTeste {
protected:
    std::unique_ptr<TForm_ZelBackupPrincipal> Principal() {
        auto janela = std::make_unique<TForm_ZelBackupPrincipal>(inst_.Modulo(), servico_, inst_.Pasta(),
                                                                 inst_.Ajustes());
        janela->loginUsuario = [] { return std::string(); };
        janela->sincronizaTarefas = [this] { ++sincronizacoes_; };
        janela->show();
        EXPECT_TRUE(EsperaAte([&] { return W(*janela, "PanelTarefas")->isVisible() && !janela->Ocupado(); }));
        return janela;
    }

    // Clicks the button; when the editor is up and loaded, `naJanela` works in it (OK or cancel).
    void ComEditor(QAbstractButton* botao, const std::function<void(TForm_Tarefa&)>& naJanela) {
        QTimer espera;
        bool visto = false;
        QObject::connect(&espera, &QTimer::timeout, [&] {
            auto* editor = dynamic_cast<TForm_Tarefa*>(QApplication::activeModalWidget());
            if (visto || !editor || !editor->Pronto()) return;
            visto = true;
            modos_.push_back(editor->ModoAbertura());
            naJanela(*editor);
        });
        espera.start(20);
        // After an editor the window reads the task's details again under its wait panel, which disables the button.
        EXPECT_TRUE(EsperaAte([&] { return botao->isEnabled(); }));
        botao->click();  // returns when the editor has closed
        espera.stop();
        EXPECT_TRUE(visto);
    }

    // The task names the main list shows.
    static QStringList Itens(QWidget& janela) {
        QStringList textos;
        for (const std::string& linha : Linhas(janela, "ListBoxTarefas"))
            textos << QString::fromStdString(linha).section('\n', 0, 0);
        return textos;
    }

    int sincronizacoes_ = 0;
    std::vector<int> modos_;
};

TEST_F(AberturaEditorTeste, NovaEditarEDuplicarAbremOEditorEPostamOResumoSoQuandoGrava) {
    const int id = Semeia(TarefaValida("Fiscal"));
    auto janela = Principal();
    const auto botao = [&](const char* nome) { return W<QAbstractButton>(*janela, nome); };
    sincronizacoes_ = 0;

    // Editar, then cancel: nothing saved, no summary.
    ComEditor(botao("SpeedButtonTarefaDetalheEditar"), [](TForm_Tarefa& e) {
        W<QLineEdit>(e, "EditTarefaDetalheNome")->setText("Nao gravado");
        Clica(e, "SpeedButtonCancelar");
    });
    EXPECT_EQ(sincronizacoes_, 0);
    EXPECT_EQ(Gravada(id).tarefa.nome, "Fiscal");

    // Editar, then OK.
    ComEditor(botao("SpeedButtonTarefaDetalheEditar"), [](TForm_Tarefa& e) {
        W<QLineEdit>(e, "EditTarefaDetalheNome")->setText("Fiscal mensal");
        Clica(e, "SpeedButtonGravar");
    });
    EXPECT_EQ(sincronizacoes_, 1);
    EXPECT_EQ(Gravada(id).tarefa.nome, "Fiscal mensal");
    EXPECT_EQ(Itens(*janela), QStringList{"Fiscal mensal"});

    // Duplicar, then OK: a second task.
    ComEditor(botao("SpeedButtonClonar"), [](TForm_Tarefa& e) { Clica(e, "SpeedButtonGravar"); });
    EXPECT_EQ(sincronizacoes_, 2);
    EXPECT_EQ(Itens(*janela), (QStringList{"Copia de Fiscal mensal", "Fiscal mensal"}));

    // Nova, made through the fields.
    ComEditor(botao("SpeedButtonTarefasNova"), [](TForm_Tarefa& e) {
        W<QLineEdit>(e, "EditTarefaDetalheNome")->setText("Arquivo morto");
        W<QComboBox>(e, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
        IncluiOrigemEDestino(e, "/srv/arquivo", QString::fromStdString(DestinoExistente()));
        Clica(e, "SpeedButtonGravar");
    });
    EXPECT_EQ(sincronizacoes_, 3);
    EXPECT_EQ(Itens(*janela), (QStringList{"Arquivo morto", "Copia de Fiscal mensal", "Fiscal mensal"}));
    EXPECT_EQ(modos_, (std::vector<int>{2, 2, 3, 1}));
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
}

}  // namespace
}  // namespace zel::teste
