#pragma once
// Real database servers for the tests: PostgreSQL, MariaDB and Firebird 3, each in a temporary folder on a free
// loopback port, started once per test program (all three at once) and stopped when the program ends.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace zel::teste {

// A server process started as another user (when this one is root), its output in a log file. It gets SIGTERM when
// the test program dies, so no server outlives a crashed test.
class ProcessoServidorBanco {
public:
    ProcessoServidorBanco() = default;
    ~ProcessoServidorBanco() { Para(); }
    ProcessoServidorBanco(const ProcessoServidorBanco&) = delete;
    ProcessoServidorBanco& operator=(const ProcessoServidorBanco&) = delete;

    // Throws std::runtime_error when it cannot start.
    void Inicia(const std::vector<std::string>& argv, const std::string& usuario, const std::string& pasta,
                const std::string& log, const std::map<std::string, std::string>& ambiente = {});
    bool Vivo();
    // SIGTERM, SIGKILL after 30 s.
    void Para();

private:
    pid_t pid_ = -1;
};

// Runs argv as usuario (when this process is root) and waits; output and errors together. Throws with the output
// when it does not end with status 0.
std::string ExecutaComo(const std::vector<std::string>& argv, const std::string& usuario,
                        const std::map<std::string, std::string>& ambiente = {});
// Runs argv (as this user) and waits; throws with the output when it does not end with status 0.
std::string ExecutaOuFalha(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& ambiente = {});

class ServidorPostgreSQL {
public:
    static constexpr const char* kUsuario = "zel_pg";  // superuser, with a password
    static constexpr const char* kSenha = "senha pg 'ç\"";

    // The data folder (slow: may run on another thread), then the server (on the thread that lives longest).
    void Prepara();
    void Inicia();
    int Porta() const { return porta_; }
    // pg_dump of the newest installed version, with psql and pg_restore beside it.
    const std::string& PgDump() const { return pgDump_; }
    std::string Programa(const std::string& nome) const;
    // psql -A -t on a database as the superuser: the output.
    std::string Sql(const std::string& banco, const std::string& sql) const;
    std::map<std::string, std::string> Credenciais() const;

private:
    std::unique_ptr<PastaTemporaria> pasta_;
    ProcessoServidorBanco processo_;
    int porta_ = 0;
    std::string pgDump_;
};

class ServidorMariaDB {
public:
    static constexpr const char* kUsuario = "zel_my";  // with a password; root has none
    static constexpr const char* kSenha = "senha my 'ç\"";

    void Prepara();
    void Inicia();
    int Porta() const { return porta_; }
    // mysql -N -B as root (no password): the output.
    std::string Sql(const std::string& sql) const;

private:
    std::unique_ptr<PastaTemporaria> pasta_;
    ProcessoServidorBanco processo_;
    int porta_ = 0;
};

class ServidorFirebird {
public:
    void Inicia();
    int Porta() const { return porta_; }
    // The folder the server writes its databases into (owned by the server's user), with a trailing "/".
    const std::string& PastaBancos() const { return pastaBancos_; }
    // A new folder of the server's folder that the server can write, with a trailing "/".
    std::string NovaPasta(const std::string& nome) const;
    const std::string& Senha() const { return senha_; }  // SYSDBA's, from the package's file
    std::map<std::string, std::string> Credenciais() const;
    // isql-fb on the database (a path on the server) with this script: the output.
    std::string Sql(const std::string& banco, const std::string& script) const;
    // Creates the database with the statements given.
    void CriaBanco(const std::string& banco, const std::string& script) const;
    std::string Conexao(const std::string& banco) const { return "localhost/" + std::to_string(porta_) + ":" + banco; }

private:
    std::unique_ptr<PastaTemporaria> pasta_;
    ProcessoServidorBanco processo_;
    int porta_ = 0;
    std::string pastaBancos_;
    std::string senha_;
};

// The three servers of a test program. Register once with ::testing::AddGlobalTestEnvironment (the test's main or a
// static registration); tests reach them through Servidores().
class ServidoresBanco : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<ServidorPostgreSQL> postgresql;
    std::unique_ptr<ServidorMariaDB> mariadb;
    std::unique_ptr<ServidorFirebird> firebird;
};
ServidoresBanco& Servidores();

}  // namespace zel::teste
