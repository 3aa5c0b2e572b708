// A task made only through the editor's widgets, no script, then run by the built runner: the archive reaches the
// destination with the source's files, and the event after the backup runs.
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>

#include "apoio_editor.h"
#include "support/archives.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Runs the whole path from widgets to archive: the editor stores a task, its id is handed to the
// runner as a separate process, and the result is judged only by the files left on disk.
TEST(EditorExecucao, TarefaFeitaSoPeloEditorRodaNoRunnerEGeraOArquivo) {
    // Qt needs the application object before the first widget is built.
    AplicacaoTeste();
    DialogosRoteiro dialogos;
    ServicoFalso servico;
    PastaProgramaTeste pasta{{"ZelBackupUpdate", "ZelBackupTask", "rar"}};
    const std::string dirtemp = pasta.Arquivo("temp"), dados = pasta.Arquivo("dados");
    const std::string destino = pasta.Arquivo("destino"), marca = pasta.Arquivo("evento-rodou");
    // Fatal assertions inside a helper only leave the helper, so this wrapper is what stops the
    // test when the preparation fails.
    ASSERT_NO_FATAL_FAILURE(PreparaPastaPrograma(pasta, dirtemp));
    fs::create_directories(destino);
    EscreveArquivo(dados + "/a.txt", "conteúdo a");
    // A file in a subfolder, to show that the backup goes below the top level.
    EscreveArquivo(dados + "/sub/b.txt", "conteúdo b");

    // Declared outside the block because it outlives the editor: the block's end destroys the
    // editor and its database module before the runner works on the same folder.
    int id = 0;
    {
        TDMConexao modulo(pasta.Caminho(), kSenhaTeste, pasta.IdComputador());
        TForm_Tarefa editor(modulo, servico, pasta.Caminho(), 1, 0);
        editor.show();
        ASSERT_TRUE(EsperaAte([&] { return editor.Pronto(); }));
        W<QLineEdit>(editor, "EditTarefaDetalheNome")->setText("Pelo Editor");
        W<QComboBox>(editor, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
        IncluiOrigemEDestino(editor, QString::fromStdString(dados), QString::fromStdString(destino));
        W<QTabWidget>(editor, "TabControlEventos")->setCurrentIndex(1);
        Clica(editor, "SpeedButtonTarefaEventosDepoisIncluir");
        // touch creates the file named by its parameter, so the file's existence later proves that
        // the event ran.
        W<QLineEdit>(editor, "EditTarefaEventoDepoisEvento")->setText("/usr/bin/touch");
        W<QLineEdit>(editor, "EditTarefaEventoDepoisParametros")->setText(QString::fromStdString(marca));
        Clica(editor, "SpeedButtonTarefaEventosDepoisGravar");
        Ok(editor);
        ASSERT_EQ(editor.result(), QDialog::Accepted) << (dialogos.mensagens.empty() ? "" : dialogos.mensagens[0]);
        id = editor.IdTarefa();
    }

    const ResultadoProcesso execucao = ExecutaNoRunner(pasta, id, 120);
    ASSERT_EQ(execucao.codigoSaida, 0) << execucao.saida;

    std::vector<std::string> arquivos;
    for (const auto& e : fs::directory_iterator(destino)) arquivos.push_back(e.path().string());
    ASSERT_EQ(arquivos.size(), 1u);
    // rfind with position 0 can match only at the start, so 0 means that the file name begins with
    // the task's name and an underscore.
    EXPECT_EQ(fs::path(arquivos[0]).filename().string().rfind("Pelo Editor_", 0), 0u) << arquivos[0];
    std::vector<std::string> entradas;
    // Entries ending in a slash are folders; dropping them leaves the two source files to count.
    for (const auto& nome : NomesNoZip(arquivos[0]))
        if (nome.back() != '/') entradas.push_back(nome);
    // Sorting makes the indexes below independent of the archive's order: "dados/a.txt" comes
    // before "dados/sub/b.txt".
    std::sort(entradas.begin(), entradas.end());
    ASSERT_EQ(entradas.size(), 2u);
    // Searches for the tail of the path, so whatever precedes the source folder's name in the
    // entry does not matter.
    EXPECT_NE(entradas[0].find("dados/a.txt"), std::string::npos) << entradas[0];
    EXPECT_NE(entradas[1].find("dados/sub/b.txt"), std::string::npos) << entradas[1];
    EXPECT_TRUE(fs::exists(marca)) << "the event after the backup ran";
}

}  // namespace
}  // namespace zel::teste
