#pragma once
// The database phase against the real servers of the program: a work folder, a run context with the build's
// archiver, source rows, and the archive unpacked for the checks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/data_module.h"
#include "shared/task_model.h"
#include "support/servidores_banco.h"
#include "support/temp_folder.h"
#include "support/test_doubles.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

class BancosTeste : public ::testing::Test {
protected:
    static constexpr const char* kDataHora = "16/12/2025 09:30:00";
    static constexpr int kSqlServer = 3;

    void SetUp() override;
    void TearDown() override;

    ServidorPostgreSQL& Pg() { return *Servidores().postgresql; }
    ServidorMariaDB& My() { return *Servidores().mariadb; }
    ServidorFirebird& Fb() { return *Servidores().firebird; }

    // Source rows (every database listed in banco, or all when banco is empty).
    LinhaOrigemBanco OrigemPg(const std::string& banco, const std::string& schema = "");
    LinhaOrigemBanco OrigemMy(const std::string& banco, bool comSenha);
    LinhaOrigemBanco OrigemFb(const std::string& banco, bool testeRestore);

    // Runs the phase over these sources into the work folder; returns the error count.
    int Executa(const std::vector<LinhaOrigemBanco>& origens);

    // The work folder (the work name) and its path inside the archive (no leading "/").
    const std::string& Trabalho() const { return trabalho_; }
    std::string TrabalhoNoArquivo() const { return trabalho_.substr(1); }
    std::string Arquivo() const { return trabalho_ + ".rar"; }
    std::vector<std::string> NomesNoArquivo() const;
    // Unpacks the archive into a new folder; returns the path of that folder (trailing "/").
    std::string Desempacota();

    const std::vector<std::string>& Linhas() const { return painel_.Linhas(); }
    static std::string LinhaFase(const std::string& texto) { return std::string("     ") + kDataHora + " - " + texto; }
    // Lines from the first that starts with inicio, n of them.
    std::vector<std::string> LinhasDesde(const std::string& inicio, size_t n) const;
    bool TemLinha(const std::string& trecho) const;
    std::string Log() const { return painel_.TextoLog(); }

    // A folder with scripts named like the tools that log their arguments and the variables named, then run the
    // real program (or the program given); the log: one line per argument, "--" between runs.
    std::string PastaEspia(const std::map<std::string, std::string>& programas,
                           const std::vector<std::string>& variaveis);
    std::string LogEspia() const;

    PastaTemporaria pasta_{"zel_bancos_"};
    std::string trabalho_;
    RelogioTeste relogio_{HoraLocal(2025, 12, 16, 9, 30, 0)};
    EsperaGravada espera_;
    PainelExecucao painel_{&relogio_};
    std::unique_ptr<TDMConexao> dm_;
    std::unique_ptr<ContextoExecucao> contexto_;
    int desempacotados_ = 0;
};

}  // namespace zel::teste
