/*
 * Prepares one run of the database copy phase against live servers and gives the tests ways to
 * inspect its log, its archive and the command lines of its tools. SetUp builds the work folder
 * and run context, the source row helpers describe what to copy, and Executa hands them to
 * CopiaBancos, which reports into painel_. The log and archive checks read what that call left, so
 * they belong after it. PastaEspia has to come before Executa, with its folder put in the row's
 * tool path, and LogEspia then reads what the scripts recorded.
 */
#include "bancos_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/process.h"
#include "shared/ferramentas_banco.h"
#include "support/archives.h"
#include "support/test_files.h"
#include "support/installation.h"
#include "task_runner/fases.h"

namespace zel::teste {

namespace {

namespace fs = std::filesystem;

// Started once for the whole program, stopped when it ends.
ServidoresBanco* const kServidores =
    static_cast<ServidoresBanco*>(::testing::AddGlobalTestEnvironment(new ServidoresBanco));

// Quotes text for the shell scripts written by PastaEspia. Nothing can be escaped inside single
// quotes, so a quote closes the string, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'.
std::string EntreAspasSimples(const std::string& texto) {
    std::string saida = "'";
    for (const char c : texto) {
        if (c == '\'') {
            saida += "'\\''";
        } else {
            saida += c;
        }
    }
    return saida + "'";
}

}  // namespace

void BancosTeste::SetUp() {
    ASSERT_NE(kServidores, nullptr);
    ASSERT_TRUE(Servidores().postgresql && Servidores().mariadb && Servidores().firebird);
    // TrabalhoNoArquivo drops the first character of this path to get the name inside the archive,
    // so the path has to start with "/".
    trabalho_ = pasta_ / "ZelBackup/Tarefa_16122025093000";
    fs::create_directories(trabalho_);
    dm_ = std::make_unique<TDMConexao>(pasta_.Raiz(), kSenhaTeste, std::string("1"));
    contexto_ = std::unique_ptr<ContextoExecucao>(
        new ContextoExecucao{painel_, *dm_, espera_, relogio_, std::string(ZEL_PROGRAM_DIR) + "/", kSenhaTeste, {}});
    // A missing archiver stops the test here, before its body runs, instead of showing up later as
    // an unexplained error count.
    ASSERT_EQ(access((contexto_->pastaPrograma + "rar").c_str(), X_OK), 0) << "build the target rar";
}

void BancosTeste::TearDown() {
    // The context was built over *dm_, so it is released first.
    contexto_.reset();
    dm_.reset();
}

LinhaOrigemBanco BancosTeste::OrigemPg(const std::string& banco, const std::string& schema) {
    LinhaOrigemBanco o;
    o.banco_sgbd = 1;
    o.banco_path_sgdb = Pg().PgDump();
    o.banco_host = "127.0.0.1";
    o.banco_porta = Pg().Porta();
    o.banco_login = ServidorPostgreSQL::kUsuario;
    o.banco_senha = ServidorPostgreSQL::kSenha;
    o.banco_banco = banco;
    o.banco_schema = schema;
    o.banco_teste_restore = "N";
    o.banco_backup_todos = banco.empty() ? "S" : "N";
    return o;
}

LinhaOrigemBanco BancosTeste::OrigemMy(const std::string& banco, bool comSenha) {
    LinhaOrigemBanco o;
    o.banco_sgbd = 2;
    o.banco_path_sgdb = "/usr/bin/mysqldump";
    o.banco_host = "127.0.0.1";
    o.banco_porta = My().Porta();
    o.banco_login = comSenha ? ServidorMariaDB::kUsuario : "root";
    o.banco_senha = comSenha ? ServidorMariaDB::kSenha : "";
    o.banco_banco = banco;
    o.banco_teste_restore = "N";
    o.banco_backup_todos = banco.empty() ? "S" : "N";
    return o;
}

// For Firebird, banco is a path. The all-databases switch stays "N" even for a folder, so a test
// that wants the whole folder sets it to "S" itself.
LinhaOrigemBanco BancosTeste::OrigemFb(const std::string& banco, bool testeRestore) {
    LinhaOrigemBanco o;
    o.banco_sgbd = 0;
    o.banco_path_sgdb = "/usr/bin/gbak";
    o.banco_host = "localhost";
    o.banco_porta = Fb().Porta();
    o.banco_login = "SYSDBA";
    o.banco_senha = Fb().Senha();
    o.banco_banco = banco;
    o.banco_teste_restore = testeRestore ? "S" : "N";
    o.banco_backup_todos = "N";
    return o;
}

int BancosTeste::Executa(const std::vector<LinhaOrigemBanco>& origens) {
    DadosTarefa dados;
    dados.origensBanco = origens;
    dados.opcoes.compactacao_compressao = 1;
    return CopiaBancos(*contexto_, dados, trabalho_);
}

std::vector<std::string> BancosTeste::NomesNoArquivo() const {
    return NomesNoZip(Arquivo());
}

std::string BancosTeste::Desempacota() {
    // The counter gives each call its own folder, desempacotado1/ then desempacotado2/, so files
    // of an earlier unpacking can't satisfy a later check.
    const std::string destino = pasta_ / ("desempacotado" + std::to_string(++desempacotados_) + "/");
    fs::create_directories(destino);
    OpcoesProcesso opcoes;
    const ResultadoProcesso r = ExecutaAguardando({"unzip", "-q", "-o", Arquivo(), "-d", destino}, opcoes);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(r.codigoSaida, 0) << r.saida;
    return destino;
}

std::vector<std::string> BancosTeste::LinhasDesde(const std::string& inicio, size_t n) const {
    const auto& linhas = painel_.Linhas();
    for (size_t i = 0; i < linhas.size(); ++i) {
        // rfind with position 0 matches at the start of the line only. The end is clipped to the
        // log: with 10 lines, a match at index 8 and n = 4 give 2 lines, so callers check the size
        // before indexing.
        if (linhas[i].rfind(inicio, 0) != 0) continue;
        return std::vector<std::string>(linhas.begin() + static_cast<std::ptrdiff_t>(i),
                                        linhas.begin() + static_cast<std::ptrdiff_t>(std::min(linhas.size(), i + n)));
    }
    return {};
}

bool BancosTeste::TemLinha(const std::string& trecho) const {
    for (const auto& linha : painel_.Linhas())
        if (linha.find(trecho) != std::string::npos) return true;
    return false;
}

std::string BancosTeste::PastaEspia(const std::map<std::string, std::string>& programas,
                                    const std::vector<std::string>& variaveis) {
    const std::string pasta = pasta_ / "espia/";
    fs::create_directories(pasta);
    const std::string log = pasta + "espia.log";
    for (const auto& [nome, real] : programas) {
        std::string script = "#!/bin/sh\n{\n  echo --\n  echo \"programa=" + nome + "\"\n";
        script += "  for a in \"$@\"; do echo \"arg=$a\"; done\n";
        // The +x form tells a variable that is set but empty (logged as NAME=) from one that is
        // not set (logged as ausente).
        for (const std::string& v : variaveis)
            script += "  if [ \"${" + v + "+x}\" = x ]; then echo \"" + v + "=$" + v + "\"; else echo \"" + v +
                      " ausente\"; fi\n";
        // exec replaces the shell with the real tool, so its output and exit code reach the phase
        // unchanged.
        script += "} >> " + EntreAspasSimples(log) + "\nexec " + EntreAspasSimples(real) + " \"$@\"\n";
        EscreveArquivo(pasta + nome, script);
        chmod((pasta + nome).c_str(), 0700);
    }
    return pasta;
}

std::string BancosTeste::LogEspia() const {
    return LeArquivo(pasta_ / "espia/espia.log");
}

}  // namespace zel::teste
