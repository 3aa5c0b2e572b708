/*
 * Gives each service test a fresh installation: a temporary folder with new databases, options
 * rows for two computers, and a service built on demand around the test's own clock and launcher.
 * Tests seed tasks and agenda rows through banco_, and the service works on the same folder
 * through dm_, so the database is what links them. SetUp configures web access without a server; a
 * test that needs another calls UsaApi before Servico, which hands api_ over when it builds the
 * service.
 */
#pragma once
// Fixtures of the service tests: fresh databases in a temporary program folder, recording process launchers and
// the service object wired to them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "service/data_module_service.h"
#include "service/trabalhos_segundo_plano.h"
#include "service/servico.h"
#include "shared/database.h"
#include "support/installation.h"
#include "support/ports.h"
#include "support/semeador_tarefas.h"
#include "support/temp_folder.h"
#include "support/test_doubles.h"
#include "support/vendor_server.h"

namespace zel::teste {

inline const std::string kSenha = kSenhaTeste;
// dm_ is opened for this computer, so rows stored under the other one are there to be ignored.
inline const std::string kMinhaMaquina = "111";
inline const std::string kOutraMaquina = "222";

class ServicoTeste : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = pastaTemporaria_.Caminho();
        CriaBancos(pasta_);
        banco_ = std::make_unique<Conexao>();
        banco_->Abre(pasta_ + "zelbackup.db3", kSenha);
        Opcoes(kMinhaMaquina, pasta_ + "temp", "N");
        Opcoes(kOutraMaquina, pasta_ + "temp_outra", "N");
        UsaApi(ConfiguracaoSemServidor());
        dm_ = std::make_unique<TDMService>(pasta_, [] { return kSenha; }, kMinhaMaquina);
    }

    void TearDown() override {
        // Background work may still use the service's objects, so it is awaited first. The service
        // then goes before dm_, on which it was built.
        segundoPlano_.AguardaTodos(std::chrono::seconds(60));
        servico_.reset();
        dm_.reset();
        banco_.reset();
    }

    void Opcoes(const std::string& maquina, const std::string& dirtemp, const std::string& atualizacao,
                const std::string& email = "ana@exemplo.com.br") {
        banco_->Executa(
            "INSERT INTO tb_opcoes (id_computador, nome_computador, dirtemp, emailsomenteerros, "
            "compactacao_compressao, app_versao_email, proxy, proxy_porta, verificarversaoauto, audio) "
            "VALUES (?, ?, ?, 'N', 5, ?, 'N', 80, ?, 'S')",
            {maquina, "pc " + maquina, dirtemp, email, atualizacao});
    }

    int64_t Tarefa(const std::string& nome, const std::string& status = "A",
                   const std::string& maquina = kMinhaMaquina, int tipo = 0) {
        return SemeadorTarefas(*banco_, maquina).Tarefa(nome).Status(status).Manter(3).Tipo(tipo).Grava();
    }

    // dias: seven letters 'S'/'N' from Sunday to Saturday.
    void Agenda(int64_t tarefa, const std::string& horario, const std::string& dias) {
        // "NSNNNNN" becomes seven one-letter values after the task and the time, filling the nine
        // placeholders. Fewer or more letters would no longer match the columns.
        std::vector<Valor> valores{tarefa, horario};
        for (char c : dias) valores.emplace_back(std::string(1, c));
        banco_->Executa(
            "INSERT INTO tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            valores);
    }

    // Each call replaces the service before it, so a reference returned earlier must not be used
    // afterwards. The default runner check answers that none is running.
    TZelBackup3& Servico(const Relogio& relogio, LancadorProcessos& lancador, const std::string& executavel = "",
                         std::function<bool()> runner = [] { return false; }) {
        servico_ = std::make_unique<TZelBackup3>(DependenciasServico{
            *dm_, relogio, lancador, segundoPlano_, pasta_, executavel, 0.0, std::move(runner), api_});
        return *servico_;
    }

    // The vendor service as the program takes it from its settings at start-up (its own calls and the reports).
    void UsaApi(const Configuracao& configuracao) {
        api_ = AcessoApiDe(configuracao.Ajustes());
        DefineAcessoExcecoes(api_);
    }

    // Only names the path; a test that needs a file there has to create it.
    std::string Runner() const { return pasta_ + "ZelBackupTask"; }

    // Declared first and therefore destroyed last, after the members that work inside the folder.
    PastaTemporaria pastaTemporaria_{"zel_servico_"};
    // File names are appended without a separator, so it has to end with a slash.
    std::string pasta_;
    std::unique_ptr<Conexao> banco_;
    std::unique_ptr<TDMService> dm_;
    TrabalhosSegundoPlano segundoPlano_;
    std::unique_ptr<TZelBackup3> servico_;
    AcessoApi api_;
};

}  // namespace zel::teste
