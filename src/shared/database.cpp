/*
 * Wraps SQLite with SQLCipher encryption behind Conexao and the value type Valor. Abre obtains a
 * handle through AbreArquivo, first with a raw key from the process-wide Chaves cache and, failing
 * that, with the password itself. Executa, Consulta and Escalar each run one short-lived Comando,
 * which compiles, binds and steps a statement and turns SQLite errors into ErroBanco. Transactions
 * are built on Executa and roll back on any exception. PreparaChaves can start derivations in the
 * background; a later Abre with the same password and salt then waits for that result instead of
 * deriving again.
 */
#include "shared/database.h"
#include "shared/pbkdf2_sha1.h"

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

namespace zel {
namespace {

// How long a statement waits for another connection's lock before it fails as busy.
constexpr int kEsperaOcupadoMs = 10000;

std::string Mensagem(sqlite3* db, const std::string& contexto = "") {
    std::string msg = db ? sqlite3_errmsg(db) : "sem conexão";
    return contexto.empty() ? msg : contexto + ": " + msg;
}

class Comando {
public:
    // Only the first statement in sql is compiled. The value count must match exactly, because
    // SQLite would silently treat an unbound parameter as null.
    Comando(sqlite3* db, const std::string& sql, const std::vector<Valor>& parametros) : db_(db) {
        if (!db) throw ErroBanco("Banco de dados não conectado.");
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            throw ErroBanco(Mensagem(db));
        if (static_cast<int>(parametros.size()) != sqlite3_bind_parameter_count(stmt_))
            throw ErroBanco("Número de parâmetros incorreto para: " + sql);
        // SQLite numbers parameters from 1, the vector from 0.
        for (size_t i = 0; i < parametros.size(); ++i) Liga(static_cast<int>(i + 1), parametros[i]);
    }
    ~Comando() { sqlite3_finalize(stmt_); }

    bool Passo() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ErroBanco(Mensagem(db_));
    }
    sqlite3_stmt* stmt() const { return stmt_; }

private:
    void Liga(int indice, const Valor& v) {
        int rc = SQLITE_OK;
        const auto& bruto = v.Bruto();
        if (v.Nulo()) rc = sqlite3_bind_null(stmt_, indice);
        else if (v.Inteiro()) rc = sqlite3_bind_int64(stmt_, indice, std::get<int64_t>(bruto));
        else if (v.Real()) rc = sqlite3_bind_double(stmt_, indice, std::get<double>(bruto));
        else {
            const auto& s = std::get<std::string>(bruto);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on
            // the caller's string staying alive.
            rc = sqlite3_bind_text(stmt_, indice, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw ErroBanco(Mensagem(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

Valor LeColuna(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return Valor(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT: return Valor(sqlite3_column_double(stmt, i));
        // Text and blobs both become strings. The length comes from SQLite, not from a terminator,
        // so embedded zero bytes survive.
        default: {
            const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return Valor(std::string(texto ? texto : "", sqlite3_column_bytes(stmt, i)));
        }
    }
}

}  // namespace

std::string Valor::AsString() const {
    if (Nulo()) return "";
    if (Inteiro()) return std::to_string(std::get<int64_t>(v_));
    if (Real()) {
        // std::to_string writes six decimals, and the loop trims them: 2.500000 becomes "2.5" and
        // 10.000000 becomes "10". Trimming stops at the point, which protects the zero of 10.
        // Values too small for six decimals come out as zero.
        std::string s = std::to_string(std::get<double>(v_));
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
            const bool ponto = s.back() == '.';
            s.pop_back();
            if (ponto) break;
        }
        return s;
    }
    return std::get<std::string>(v_);
}

// Reals are truncated towards zero, so 2.9 gives 2. Text is read up to the first character that
// does not fit: "12abc" gives 12, while "abc" or an out-of-range number gives 0.
int64_t Valor::AsInteger() const {
    if (Nulo()) return 0;
    if (Inteiro()) return std::get<int64_t>(v_);
    if (Real()) return static_cast<int64_t>(std::get<double>(v_));
    try {
        return std::stoll(std::get<std::string>(v_));
    } catch (const std::exception&) {
        return 0;
    }
}

double Valor::AsFloat() const {
    if (Nulo()) return 0;
    if (Inteiro()) return static_cast<double>(std::get<int64_t>(v_));
    if (Real()) return std::get<double>(v_);
    try {
        return std::stod(std::get<std::string>(v_));
    } catch (const std::exception&) {
        return 0;
    }
}

// The match is case-sensitive, the first of two equal names wins, and -1 means not found.
int ResultadoConsulta::Coluna(const std::string& nome) const {
    for (size_t i = 0; i < colunas.size(); ++i)
        if (colunas[i] == nome) return static_cast<int>(i);
    return -1;
}

Conexao::~Conexao() { Fecha(); }

namespace {

// Opens the file and proves the key by reading the catalogue; a wrong key or a damaged file fails here.
sqlite3* AbreArquivo(const std::string& caminho, int flags, const std::string& chave) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(caminho.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; the message is copied out
        // before that handle is closed.
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw ErroBanco(msg + " (" + caminho + ")");
    }
    try {
        // The key has to be set before the first read. Setting it does not test it, which is why
        // the catalogue is read next. The foreign key setting belongs to the connection, so it is
        // repeated on each opening.
        if (!chave.empty() && sqlite3_key(db, chave.data(), static_cast<int>(chave.size())) != SQLITE_OK)
            throw ErroBanco(Mensagem(db));
        sqlite3_busy_timeout(db, kEsperaOcupadoMs);
        char* erro = nullptr;
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA foreign_keys = ON;", nullptr, nullptr,
                         &erro) != SQLITE_OK) {
            std::string msg = erro ? erro : Mensagem(db);
            sqlite3_free(erro);
            throw ErroBanco(msg);
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// The library derives the page key from the password and the file's salt (its first 16 bytes) with
// PBKDF2-HMAC-SHA1, 64000 rounds, on every open. A process opens the same files many times: each key is derived
// once per password and salt, and the files are opened with the raw key.
class Chaves {
public:
    static Chaves& Instancia() {
        static Chaves chaves;
        return chaves;
    }

    // The raw key ("x'...'") of the file under senha; empty when the file has no salt yet. Waits for a derivation
    // of the same key already under way.
    std::string Da(const std::string& caminho, const std::string& senha) {
        std::string sal;
        if (!Sal(caminho, sal)) return "";
        std::shared_future<std::string> chave;
        std::promise<std::string> minha;
        bool deriva = false;
        {
            // The lock covers only the lookup and the registration. The slow derivation runs
            // outside it, so other keys are not held up, and a second caller finds the future
            // already registered and waits on it.
            std::lock_guard lock(mutex_);
            const auto indice = std::make_pair(senha, sal);
            if (const auto it = chaves_.find(indice); it != chaves_.end()) {
                chave = it->second;
            } else {
                chave = minha.get_future().share();
                chaves_.emplace(indice, chave);
                ++derivacoes_;
                deriva = true;
            }
        }
        if (deriva) minha.set_value(Deriva(senha, sal));
        return chave.get();
    }

    void Prepara(const std::vector<std::string>& caminhos, const std::string& senha) {
        // The tasks started here need this same mutex in Da, so they proceed once it is released.
        // Their futures are kept because destroying one returned by std::async would block until
        // its task ends.
        std::lock_guard lock(mutex_);
        try {
            for (const std::string& caminho : caminhos)
                preparos_.push_back(std::async(std::launch::async, [this, caminho, senha] { Da(caminho, senha); }));
        } catch (const std::system_error&) {
            // No thread to spare: the key is derived when the file is first opened.
        }
    }

    // Counts a derivation that the library does itself, outside the cache.
    void ContaDerivacao() {
        std::lock_guard lock(mutex_);
        ++derivacoes_;
    }

    int derivacoes() {
        std::lock_guard lock(mutex_);
        return derivacoes_;
    }

private:
    static bool Sal(const std::string& caminho, std::string& sal) {
        std::ifstream in(caminho, std::ios::binary);
        char bytes[16];
        in.read(bytes, sizeof bytes);
        // Fewer than 16 bytes, as in a missing or new file, gives no salt. An unencrypted database
        // starts with a fixed header instead, whose 16 bytes include the terminating zero.
        if (in.gcount() != sizeof bytes || std::memcmp(bytes, "SQLite format 3", 16) == 0) return false;
        sal.assign(bytes, sizeof bytes);
        return true;
    }

    static std::string Deriva(const std::string& senha, const std::string& sal) {
        unsigned char chave[32];
        Pbkdf2HmacSha1(senha, sal, 64000, chave, sizeof chave);
        static const char* hex = "0123456789ABCDEF";
        std::string texto = "x'";
        // Each byte becomes two hex digits, high half first, so 32 bytes give 64 digits between
        // the quotes.
        for (unsigned char b : chave) {
            texto += hex[b >> 4];
            texto += hex[b & 15];
        }
        texto += "'";
        OPENSSL_cleanse(chave, sizeof chave);
        return texto;
    }

    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::shared_future<std::string>> chaves_;
    int derivacoes_ = 0;
    // Declared last, so they are waited for before the keys go.
    std::vector<std::future<void>> preparos_;
};

}  // namespace

// The previous connection is closed first, and db_ is set only after success, so a failed opening
// leaves the object disconnected.
void Conexao::Abre(const std::string& caminho, const std::string& senha, Modo modo) {
    Fecha();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (modo == Modo::Cria) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    if (!senha.empty()) {
        if (const std::string chave = Chaves::Instancia().Da(caminho, senha); !chave.empty()) {
            try {
                db = AbreArquivo(caminho, flags, chave);
            } catch (const ErroBanco&) {
                // Another key derivation, a wrong password or a damaged file: the password itself decides below.
            }
        }
    }
    // Reached with an empty password, with a file that has no salt yet, or after the raw key
    // failed. An error from this attempt is the one the caller sees.
    if (!db) {
        // The library derives the key from the password itself.
        if (!senha.empty()) Chaves::Instancia().ContaDerivacao();
        db = AbreArquivo(caminho, flags, senha);
    }
    db_ = db;
    caminho_ = caminho;
}

void Conexao::Fecha() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Conexao::Executa(const std::string& sql, const std::vector<Valor>& parametros) {
    Comando c(db_, sql, parametros);
    while (c.Passo()) {
    }
}

ResultadoConsulta Conexao::Consulta(const std::string& sql, const std::vector<Valor>& parametros) {
    Comando c(db_, sql, parametros);
    ResultadoConsulta r;
    const int n = sqlite3_column_count(c.stmt());
    // Column names are filled in before stepping, so an empty result still has them.
    for (int i = 0; i < n; ++i) r.colunas.emplace_back(sqlite3_column_name(c.stmt(), i));
    while (c.Passo()) {
        std::vector<Valor> linha;
        linha.reserve(n);
        for (int i = 0; i < n; ++i) linha.push_back(LeColuna(c.stmt(), i));
        r.linhas.push_back(std::move(linha));
    }
    return r;
}

// Reads only the first row. No row and a null value both return a null Valor.
Valor Conexao::Escalar(const std::string& sql, const std::vector<Valor>& parametros) {
    Comando c(db_, sql, parametros);
    if (!c.Passo() || sqlite3_column_count(c.stmt()) == 0) return {};
    return LeColuna(c.stmt(), 0);
}

int64_t Conexao::UltimoId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Conexao::LinhasAlteradas() const { return db_ ? sqlite3_changes(db_) : 0; }

void Conexao::EmTransacao(const char* inicio, const std::function<void()>& trabalho) {
    // Stays outside the try: if BEGIN fails, for instance inside an open transaction, there is
    // nothing of ours to roll back.
    Executa(inicio);
    try {
        trabalho();
        Executa("COMMIT");
    } catch (...) {
        // SQLite may already have rolled back after some errors, which autocommit reveals. The
        // rollback's own result is ignored so that the original exception reaches the caller.
        if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void PreparaChaves(const std::vector<std::string>& caminhos, const std::string& senha) {
    if (!senha.empty()) Chaves::Instancia().Prepara(caminhos, senha);
}

int DerivacoesDeChave() { return Chaves::Instancia().derivacoes(); }

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens before
// trabalho runs, not midway.
void Conexao::Transacao(const std::function<void()>& trabalho) { EmTransacao("BEGIN IMMEDIATE", trabalho); }

// A plain BEGIN takes no write lock; the reads inside trabalho see one consistent state.
void Conexao::Leitura(const std::function<void()>& trabalho) { EmTransacao("BEGIN", trabalho); }

// Null, real and out-of-range values return false and leave saida untouched. The limits must
// themselves fit in an int for the final cast to hold.
bool InteiroNoIntervalo(const Valor& valor, int64_t minimo, int64_t maximo, int& saida) {
    int64_t numero = 0;
    if (valor.Inteiro()) {
        numero = valor.AsInteger();
    } else if (valor.Texto()) {
        const std::string texto = valor.AsString();
        // One sign is allowed, then 1 to 10 digits and nothing else: "+15" passes, "-", " 5" and
        // "1.0" do not. Ten digits fit in 64 bits, so stoll cannot overflow.
        const size_t inicio = !texto.empty() && (texto[0] == '-' || texto[0] == '+') ? 1 : 0;
        if (texto.size() == inicio || texto.size() - inicio > 10 ||
            !std::all_of(texto.begin() + static_cast<std::ptrdiff_t>(inicio), texto.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        numero = std::stoll(texto);
    } else {
        return false;
    }
    if (numero < minimo || numero > maximo) return false;
    saida = static_cast<int>(numero);
    return true;
}

bool ArquivoSemCriptografia(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    char cabecalho[16] = {};
    in.read(cabecalho, sizeof cabecalho);
    // A missing file or one shorter than 16 bytes also gives false, so false alone does not prove
    // encryption.
    return in.gcount() == 16 && std::memcmp(cabecalho, "SQLite format 3", 16) == 0;
}

}  // namespace zel
