#pragma once
// What the configuration program's tests share: the Qt application, scripted dialogs, an installation with its two databases in a temporary folder, and row helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controle_servico.h"
#include "shared/data_module.h"
#include "shared/settings.h"
#include "shared_qt/dialogos.h"
#include "support/installation.h"
#include "support/servico_falso.h"
#include "support/temp_folder.h"

namespace zel::teste {

// Runs once just before the application is created (a screenshot program starts its X server there).
std::function<void()>& AntesDaAplicacao();
// For the screenshot programs: an Xvfb of their own started just before the application (its log in pasta), the
// application on it. Call at static initialisation: `const bool kTela = UsaTelaVirtual(pasta);`.
bool UsaTelaVirtual(const std::string& pasta);
// The application of the test process (created on first use).
QApplication& AplicacaoTeste();

// A window closes without waiting for its background works: a test waits for them at its end (TearDown), before
// the objects they use (the installation, the fake service, the seams) go.
void EsperaTrabalhosDasJanelas();

// Processes events until the condition holds or the time runs out; returns the condition.
bool EsperaAte(const std::function<bool()>& condicao, int milissegundos = 10000);

// While a window's work runs under its wait panel: Tab from the focus reaches `cancelar` without the focus entering
// `coberto` (the part under the panel), and a click where the button shows (what lies there is the button) presses it.
void TabEClicaCancelar(QWidget& janela, QWidget* coberto, QWidget* cancelar);

// Dialogs that answer from a script and keep what they were asked.
class DialogosRoteiro : public Dialogos {
public:
    DialogosRoteiro() { DefineDialogos(this); }
    ~DialogosRoteiro() override { DefineDialogos(nullptr); }

    void Mensagem(QWidget*, const std::string& texto, TipoDialogo) override { mensagens.push_back(texto); }
    bool Pergunta(QWidget*, const std::string& texto) override {
        perguntas.push_back(texto);
        if (respostas.empty()) return false;
        const bool r = respostas.front();
        respostas.pop_front();
        return r;
    }
    void Erro(QWidget*, const std::string& formulario, const std::string& titulo, const std::string& mensagem,
              bool) override {
        erros.push_back(formulario + " | " + titulo + " | " + mensagem);
    }

    std::vector<std::string> mensagens, perguntas, erros;
    std::deque<bool> respostas;
};

// Two fresh databases in a temporary folder and a data module over them with a fixed computer id.
class InstalacaoTeste {
public:
    static constexpr const char* kId = "424242";
    InstalacaoTeste();
    const std::string& Pasta() const { return pasta_.Caminho(); }
    TDMConexao& Modulo() { return *modulo_; }
    // The settings the windows receive: no vendor service.
    AjustesInstalacao Ajustes() const { return ConfiguracaoSemServidor().Ajustes(); }
    Conexao& Principal();  // an open connection of its own to the main database
    Conexao& Log();

    // Rows (return the new ids).
    void InsereOpcoes(const std::string& id = kId, const std::string& usuario = "", const std::string& senha = "");
    int InsereTarefa(const std::string& nome, const std::string& status = "A", const std::string& id = kId);
    int InsereLog(int id_tarefa, const std::string& tarefa, int erros, const std::string& dataHora = "2024-03-05 14:07:09");

private:
    PastaTemporaria pasta_;
    std::unique_ptr<TDMConexao> modulo_;
    Conexao principal_, log_;
};

}  // namespace zel::teste
