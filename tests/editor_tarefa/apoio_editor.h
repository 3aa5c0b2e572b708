#pragma once
// What the task editor's tests share: an installation with the options row, the editor opened in a mode and
// waited for, widgets reached by their names, and tasks stored and read through the task repository.
#include <QAbstractButton>
#include <QListView>
#include <filesystem>
#include <memory>
#include <string>

#include "apoio_config.h"
#include "config_app/form_tarefa.h"
#include "config_app/pagina_destinos_locais.h"
#include "config_app/pagina_origens_arquivos.h"
#include "shared/repositorio_tarefas.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/temp_folder.h"

namespace zel::teste {

// A widget of the window by its object name.
template <typename T = QWidget>
inline T* W(QWidget& janela, const char* nome) {
    T* w = janela.findChild<T*>(nome);
    EXPECT_TRUE(w) << nome;
    return w;
}
// A click as the button's own (hidden buttons do nothing, as for a user).
inline void Clica(QWidget& janela, const char* botao) {
    QAbstractButton* b = W<QAbstractButton>(janela, botao);
    ASSERT_TRUE(b->isVisible()) << botao;
    b->click();
}
// The lines a list shows.
inline std::vector<std::string> Linhas(QWidget& janela, const char* lista) {
    std::vector<std::string> linhas;
    QAbstractItemModel* modelo = W<QListView>(janela, lista)->model();
    for (int i = 0; i < modelo->rowCount(); ++i) linhas.push_back(modelo->index(i, 0).data().toString().toStdString());
    return linhas;
}
// Selects a line of a list, as a click does.
inline void Seleciona(QWidget& janela, const char* lista, int linha) {
    QListView* v = W<QListView>(janela, lista);
    v->setCurrentIndex(v->model()->index(linha, 0));
}
// OK, then the save (when the checks let it run) waited for.
inline void Ok(TForm_Tarefa& editor) {
    Clica(editor, "SpeedButtonGravar");
    EXPECT_TRUE(EsperaAte([&] { return !editor.Ocupado(); }));
}

// A folder that exists for the whole test program (a local destination must exist), with its name below it.
inline std::string DestinoExistente(const std::string& nome = "bkp") {
    static PastaTemporaria pastas("zel_destinos_");
    const std::string pasta = pastas / nome;
    std::filesystem::create_directories(pasta);
    return pasta;
}

// A folder source (the folder with "/*.*", through "Incluir Pasta") and a local destination (an existing folder),
// added through their pages.
inline void IncluiOrigemEDestino(QWidget& editor, const QString& pasta, const QString& destino) {
    auto* origens = dynamic_cast<PaginaOrigensArquivos*>(editor.findChild<QWidget*>("PaginaOrigensArquivos"));
    origens->escolhePasta = [pasta](const QString&) { return pasta + "/*.*"; };
    origens->IncluirPasta();
    dynamic_cast<PaginaDestinosLocais*>(editor.findChild<QWidget*>("PaginaDestinosLocais"))->escolheDestino =
        [destino](const QString&) { return destino; };
    Clica(editor, "SpeedButtonDestinosLocaisPasta");
}

// A program folder with the built programs (ZelBackupUpdate, ZelBackupTask, rar), its databases made and the options
// row's temporary root dirtemp; dirtemp and the log folder exist.
inline void PreparaPastaPrograma(PastaProgramaTeste& pasta, const std::string& dirtemp) {
    pasta.EscreveConfiguracao();
    const ResultadoProcesso y = pasta.Executa("ZelBackupUpdate", {"Y"});
    ASSERT_EQ(y.codigoSaida, 0) << y.saida;
    std::filesystem::create_directories(dirtemp);
    std::filesystem::create_directories(pasta.Arquivo("logs"));
    Conexao banco;
    banco.Abre(pasta.Arquivo("zelbackup.db3"), kSenhaTeste);
    SemeadorTarefas(banco, pasta.IdComputador()).Opcoes(dirtemp);
}

// The task run by the folder's runner as a manual run, killed after segundos.
inline ResultadoProcesso ExecutaNoRunner(PastaProgramaTeste& pasta, int id, int segundos) {
    OpcoesProcesso opcoes;
    opcoes.ambiente["QT_QPA_PLATFORM"] = "offscreen";
    opcoes.pastaTrabalho = pasta.Caminho();
    return ExecutaAguardando({"timeout", "-s", "KILL", std::to_string(segundos), pasta.Arquivo("ZelBackupTask"),
                              std::to_string(id), "M"},
                             opcoes);
}

// The first value of a query; the id of an insert.
inline int64_t Conta(Conexao& banco, const std::string& sql, const std::vector<Valor>& parametros = {}) {
    return banco.Escalar(sql, parametros).AsInteger();
}
inline int64_t Insere(Conexao& banco, const std::string& sql, const std::vector<Valor>& parametros) {
    banco.Executa(sql, parametros);
    return banco.UltimoId();
}

class EditorTeste : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        inst_.InsereOpcoes();
    }
    void TearDown() override { EsperaTrabalhosDasJanelas(); }

    // The editor shown and loaded (a load that fails closes it: then it is no longer visible).
    std::unique_ptr<TForm_Tarefa> Abre(int modo, int id = 0) {
        auto editor = std::make_unique<TForm_Tarefa>(inst_.Modulo(), servico_, inst_.Pasta(), modo, id);
        editor->show();
        EXPECT_TRUE(EsperaAte([&] { return editor->Pronto() || (!editor->isVisible() && !editor->Ocupado()); }));
        return editor;
    }

    RepositorioTarefas Repositorio() { return RepositorioTarefas(inst_.Principal(), InstalacaoTeste::kId); }
    int Semeia(DadosTarefa dados) {
        Repositorio().Grava(dados);
        return dados.tarefa.id_tarefa;
    }
    DadosTarefa Gravada(int id) {
        std::optional<DadosTarefa> dados = Repositorio().Carrega(id);
        EXPECT_TRUE(dados) << id;
        return dados ? *dados : DadosTarefa{};
    }

    InstalacaoTeste inst_;
    ServicoFalso servico_;
    DialogosRoteiro dialogos_;
};

// A stored task that passes every check of OK: inactive, "Completo", one file source and one local folder.
DadosTarefa TarefaValida(const std::string& nome = "Base");

}  // namespace zel::teste
