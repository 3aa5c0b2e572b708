#pragma once
// The runner window in tests: a program folder with its settings and databases, and a task loop that the test
// steers. Inline: only the window test programs include it.
#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shared/data_module.h"
#include "shared_qt/aplicacao_qt.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "task_runner/form_principal_runner.h"

namespace zel::teste {

// The settings file with this escala_esperas (0: no waits), the two databases, the folder logs, and the
// program's data module over them.
class AmbienteJanela {
public:
    explicit AmbienteJanela(const std::string& escalaEsperas = "0") {
        pasta.EscreveConfiguracao({{"escala_esperas", escalaEsperas}});
        CriaBancos(pasta.Caminho());
        std::filesystem::create_directories(pasta.Arquivo("logs"));
        DefineDMConexao(std::make_unique<TDMConexao>(pasta.Caminho(), kSenhaTeste, std::string("4242")));
    }
    ~AmbienteJanela() { DefineDMConexao(nullptr); }

    static AplicacaoQt& Aplicacao() { return static_cast<AplicacaoQt&>(*QCoreApplication::instance()); }
    std::string Raiz() const { return pasta.Arquivo("temp/ZelBackup"); }

    PastaProgramaTeste pasta;
};

// A task loop for the window's worker: runs inicio, then waits until the test calls Libera, then runs fim.
class ExecucaoControlada {
public:
    using Passo = std::function<void(ContextoExecucao&, ListaArquivosTemp&)>;
    Passo inicio;
    Passo fim;

    ExecutorTarefas Executor() {
        return [this](ContextoExecucao& contexto, ListaArquivosTemp& temp,
                      const std::function<void(const std::string&)>& mostraTarefa) {
            mostraTarefa_ = mostraTarefa;
            if (inicio) inicio(contexto, temp);
            iniciada_ = true;
            std::unique_lock<std::mutex> trava(mutex_);
            liberacao_.wait(trava, [this] { return liberada_; });
            trava.unlock();
            if (fim) fim(contexto, temp);
            terminada_ = true;
            return 0;
        };
    }
    // The window's callback for the task's name (valid inside inicio and fim).
    void MostraTarefa(const std::string& nome) const { mostraTarefa_(nome); }
    bool Iniciada() const { return iniciada_; }
    bool Terminada() const { return terminada_; }
    void Libera() {
        {
            std::lock_guard<std::mutex> trava(mutex_);
            liberada_ = true;
        }
        liberacao_.notify_all();
    }
    ~ExecucaoControlada() { Libera(); }

private:
    std::function<void(const std::string&)> mostraTarefa_;
    std::atomic<bool> iniciada_{false};
    std::atomic<bool> terminada_{false};
    std::mutex mutex_;
    std::condition_variable liberacao_;
    bool liberada_ = false;
};

}  // namespace zel::teste
