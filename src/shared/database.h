#pragma once
// One SQLite (SQLCipher) connection: bound parameters only, busy time-out, foreign keys on.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace zel {

class ErroBanco : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A column value: NULL, integer, real or text.
class Valor {
public:
    Valor() = default;
    Valor(std::nullptr_t) {}
    Valor(int v) : v_(static_cast<int64_t>(v)) {}
    Valor(int64_t v) : v_(v) {}
    Valor(double v) : v_(v) {}
    Valor(const char* v) : v_(std::string(v)) {}
    Valor(std::string v) : v_(std::move(v)) {}

    bool Nulo() const { return std::holds_alternative<std::monostate>(v_); }
    bool Inteiro() const { return std::holds_alternative<int64_t>(v_); }
    bool Real() const { return std::holds_alternative<double>(v_); }
    bool Texto() const { return std::holds_alternative<std::string>(v_); }
    // Conversions as a dataset field gives them: NULL is "" or 0.
    std::string AsString() const;
    int64_t AsInteger() const;
    double AsFloat() const;

    bool operator==(const Valor& outro) const = default;
    const std::variant<std::monostate, int64_t, double, std::string>& Bruto() const { return v_; }

private:
    std::variant<std::monostate, int64_t, double, std::string> v_;
};

// The integer a column holds (an integer, or text of decimal digits with an optional sign) within minimo..maximo.
bool InteiroNoIntervalo(const Valor& valor, int64_t minimo, int64_t maximo, int& saida);

struct ResultadoConsulta {
    std::vector<std::string> colunas;
    std::vector<std::vector<Valor>> linhas;
    int Coluna(const std::string& nome) const;  // -1 when absent
};

class Conexao {
public:
    enum class Modo { LeituraEscrita, Cria };

    Conexao() = default;
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    // Opens the file with the password (empty: no key). Throws ErroBanco with the driver's message when the file
    // is missing (LeituraEscrita), cannot be created, or is not a database under that password.
    void Abre(const std::string& caminho, const std::string& senha, Modo modo = Modo::LeituraEscrita);
    void Fecha();
    bool Conectada() const { return db_ != nullptr; }
    const std::string& Caminho() const { return caminho_; }

    void Executa(const std::string& sql, const std::vector<Valor>& parametros = {});
    ResultadoConsulta Consulta(const std::string& sql, const std::vector<Valor>& parametros = {});
    // First column of the first row, or NULL.
    Valor Escalar(const std::string& sql, const std::vector<Valor>& parametros = {});
    int64_t UltimoId() const;
    int LinhasAlteradas() const;

    // Runs trabalho inside BEGIN IMMEDIATE .. COMMIT; rolls back and rethrows on any exception.
    void Transacao(const std::function<void()>& trabalho);
    // Reads inside one deferred transaction, so every statement sees the same state of the file.
    void Leitura(const std::function<void()>& trabalho);

    sqlite3* Handle() const { return db_; }

private:
    // Runs trabalho between the statement inicio and COMMIT; rolls back and rethrows on any exception.
    void EmTransacao(const char* inicio, const std::function<void()>& trabalho);

    sqlite3* db_ = nullptr;
    std::string caminho_;
};

// Derives, each on a thread of its own, the keys of these database files under the password, so that the program's
// start-up goes on meanwhile and the first opening of each file finds its key ready. A file without a salt yet
// (missing, or not encrypted) is passed over.
void PreparaChaves(const std::vector<std::string>& caminhos, const std::string& senha);
// How many times this process derived a database key from a password: here (once per password and file salt) or
// inside the library (a file opened with the password itself: a new file, or one the derived key did not open).
int DerivacoesDeChave();

// True when the file starts with SQLite's plain header (so it is not encrypted).
bool ArquivoSemCriptografia(const std::string& caminho);

}  // namespace zel
