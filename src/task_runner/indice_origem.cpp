/*
 * Records in an SQLite file which files a backup cycle saved, so that a later run can skip the
 * unchanged ones. Abre checks the file, rebuilds it if damaged and prepares the statements; the
 * lookups then read the cycle's rows, while the Registra methods insert rows under the negated run
 * id. ConfirmaIndice and DescartaPendentes settle those rows afterwards through a connection of
 * their own. The run's transaction must therefore be committed first, by ConcluiTransacao or
 * Fecha: until then its rows are invisible to them and its write lock is in their way.
 */
#include "task_runner/indice_origem.h"

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/acesso_grupo.h"

namespace zel {

namespace {

// Used just for the existence check in AbreUmaVez; the SQL texts below spell the table name out,
// so a change of name must reach them too.
constexpr const char* kTabela = "tb_tarefas_backups_arq";

// Both source columns allow NULL because an inserted row fills one of them, the folder or the FTP
// one. id_tarefa_backup holds the cycle's full row id, or a negative run id while the row is
// pending.
constexpr const char* kCriaTabela =
    "CREATE TABLE tb_tarefas_backups_arq (id_tarefa_backup_arq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "id_tarefa_backup INTEGER NOT NULL, id_tarefa_origem INTEGER, id_tarefa_origem_ftp INTEGER, arquivo TEXT NOT "
    "NULL, data_modificacao DATETIME NOT NULL, md5 VARCHAR (32), acao INTEGER NOT NULL, sucesso_copia CHAR (1) NOT "
    "NULL);";
// Created together with the table, so an existing table is not given these again; kIndiceBusca is
// applied at every opening.
constexpr const char* kIndices[] = {
    "CREATE INDEX tb_tarefas_backups_aq_idx_a ON tb_tarefas_backups_arq (arquivo ASC);",
    "CREATE INDEX tb_tarefas_backups_aq_idx_b ON tb_tarefas_backups_arq (id_tarefa_backup ASC);",
    "CREATE INDEX tb_tarefas_backups_aq_idx_o ON tb_tarefas_backups_arq (id_tarefa_origem ASC);",
};
// Every lookup names the cycle and the path: this index answers it without walking the cycle's rows.
constexpr const char* kIndiceBusca =
    "CREATE INDEX IF NOT EXISTS tb_tarefas_backups_aq_idx_c ON tb_tarefas_backups_arq (id_tarefa_backup, arquivo);";

// The file is not a sound index: it is replaced.
class IndiceDanificado : public ErroBanco {
public:
    using ErroBanco::ErroBanco;
};

// SQLite's extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
// 267 & 0xFF gives 11, SQLITE_CORRUPT.
bool Danificado(int codigo) {
    codigo &= 0xFF;
    return codigo == SQLITE_CORRUPT || codigo == SQLITE_NOTADB;
}

// Recognises damage by SQLite's own wording, for errors caught as ErroBanco where the message is
// all that is examined. It depends on that message still containing SQLite's text.
bool MensagemDeDano(const std::string& mensagem) {
    return mensagem.find(sqlite3_errstr(SQLITE_CORRUPT)) != std::string::npos ||
           mensagem.find(sqlite3_errstr(SQLITE_NOTADB)) != std::string::npos;
}

// The pages a run reads and writes in an index of a whole tree: lookups are answered from memory (CarregaSalvos),
// and confirming a cycle's full run moves every row of it in the indexes.
void CacheDoIndice(sqlite3* db) { sqlite3_exec(db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr); }

// True for regular files only, so a directory at the path counts as missing. When the result is
// false, tamanho keeps its earlier value.
bool ArquivoExiste(const std::string& caminho, off_t* tamanho = nullptr) {
    struct stat info {};
    if (stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (tamanho) *tamanho = info.st_size;
    return true;
}

// A statement prepared once and run many times.
class Preparado {
public:
    Preparado(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            // Code and message are copied before the next SQLite call can replace them. The
            // finalize is done here because a constructor that throws never reaches its
            // destructor.
            const int codigo = sqlite3_errcode(db);
            const std::string mensagem = sqlite3_errmsg(db);
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            // A table without the expected columns is a damaged index too.
            if ((codigo & 0xFF) == SQLITE_ERROR || Danificado(codigo)) throw IndiceDanificado(mensagem);
            throw ErroBanco(mensagem);
        }
    }
    // Must run before the connection closes; IndiceOrigem::Fecha keeps that order for the
    // statements in Comandos.
    ~Preparado() { sqlite3_finalize(stmt_); }
    Preparado(const Preparado&) = delete;
    Preparado& operator=(const Preparado&) = delete;

    // Binds without copying: the values must stay alive until the statement has run.
    Preparado& Inteiro(int indice, int64_t valor) {
        // Parameters count from 1. SQLite refuses to bind on a statement that has been stepped and
        // not reset, which is why the methods that run it reset it.
        if (sqlite3_bind_int64(stmt_, indice, valor) != SQLITE_OK) throw ErroBanco(sqlite3_errmsg(db_));
        return *this;
    }
    Preparado& Texto(int indice, std::string_view valor) {
        // The length is given, so the text needs no closing NUL. A view whose data pointer is null
        // binds NULL, whereas "" binds an empty text.
        if (sqlite3_bind_text(stmt_, indice, valor.data(), static_cast<int>(valor.size()), SQLITE_STATIC) != SQLITE_OK)
            throw ErroBanco(sqlite3_errmsg(db_));
        return *this;
    }
    // NULL when valor is null.
    Preparado& TextoOuNulo(int indice, const char* valor) {
        if (valor != nullptr) return Texto(indice, valor);
        if (sqlite3_bind_null(stmt_, indice) != SQLITE_OK) throw ErroBanco(sqlite3_errmsg(db_));
        return *this;
    }

    // True when the statement gives a row; the statement is reset before returning.
    bool TemLinha() {
        // The result is kept before the reset, which ends the read and lets the statement be bound
        // again. A failed step's error is still the connection's current one after the reset, so
        // the message below belongs to it.
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ErroBanco(sqlite3_errmsg(db_));
    }

    // Runs a query and hands each row to cada; the statement is reset afterwards.
    template <typename Funcao>
    void ParaCadaLinha(Funcao cada) {
        // The column pointers cada receives last only until the next step, so it must copy what it
        // keeps. An exception from cada skips the reset; CarregaSalvos can allow that because its
        // statement is local and is finalized on the way out.
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) cada(stmt_);
        sqlite3_reset(stmt_);
        if (rc != SQLITE_DONE) throw ErroBanco(sqlite3_errmsg(db_));
    }

    // A row is accepted as success as well, and its content is ignored.
    void Executa() {
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw ErroBanco(sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// The statements of an open index, in a folder or an FTP form with the same leading parameters.
// salvo takes cycle, source, modification text and path, and in the FTP form the size as the
// fifth; binding a fifth value in the folder form raises ErroBanco. existe ignores text and size,
// since it only decides acao.
struct IndiceOrigem::Comandos {
    Comandos(sqlite3* db, bool ftp)
        : salvo(db, ftp ? "select 1 from tb_tarefas_backups_arq where id_tarefa_backup = ? and id_tarefa_origem_ftp = ? "
                          "and data_modificacao = ? and arquivo = ? and md5 = ? and sucesso_copia = 'S' limit 1"
                        : "select 1 from tb_tarefas_backups_arq where id_tarefa_backup = ? and id_tarefa_origem = ? and "
                          "data_modificacao = ? and arquivo = ? and sucesso_copia = 'S' limit 1"),
          existe(db, ftp ? "select 1 from tb_tarefas_backups_arq where id_tarefa_backup = ? and "
                           "id_tarefa_origem_ftp = ? and arquivo = ? limit 1"
                         : "select 1 from tb_tarefas_backups_arq where id_tarefa_backup = ? and id_tarefa_origem = ? "
                           "and arquivo = ? limit 1"),
          insere(db, ftp ? "insert into tb_tarefas_backups_arq (id_tarefa_backup, id_tarefa_origem_ftp, arquivo, "
                           "data_modificacao, md5, acao, sucesso_copia) values (?, ?, ?, ?, ?, ?, 'S')"
                         : "insert into tb_tarefas_backups_arq (id_tarefa_backup, id_tarefa_origem, arquivo, "
                           "data_modificacao, md5, acao, sucesso_copia) values (?, ?, ?, ?, ?, ?, 'S')") {}
    Preparado salvo;
    Preparado existe;
    Preparado insere;
};

namespace {

// One row, pending under the run (id -idBackup); every file of a tree goes through here, bound without copies.
void InserePendente(Preparado& insere, int idBackup, int idOrigem, std::string_view arquivo, std::string_view data,
                    const char* md5, bool existe) {
    // Run 57 writes its rows under -57, which cannot match a lookup for a positive cycle id.
    // Widening to 64 bits before negating avoids overflow. The statement runs within the same
    // expression, while the bound views are still alive.
    insere.Inteiro(1, -static_cast<int64_t>(idBackup))
        .Inteiro(2, idOrigem)
        .Texto(3, arquivo)
        .Texto(4, data)
        .TextoOuNulo(5, md5)
        .Inteiro(6, existe ? 1 : 0)
        .Executa();
}

}  // namespace

IndiceOrigem::IndiceOrigem(bool ftp) : ftp_(ftp) {}

// An exception leaving a destructor would end the program, so a failed commit is swallowed here.
// The fields then go in reverse order of declaration, comandos_ before conexao_, so the statements
// are finalized first even when Fecha stopped halfway.
IndiceOrigem::~IndiceOrigem() {
    try {
        Fecha();
    } catch (...) {
    }
}

// Only IndiceDanificado leads to a rebuild. Another ErroBanco, such as one for a locked file, goes
// to the caller and the file is kept, because deleting it would lose the cycle's record. The
// second attempt has no fallback: its error is the caller's.
void IndiceOrigem::Abre(const std::string& caminho) {
    Fecha();
    motivo_.clear();
    // Asked before opening, because opening creates the file and the answer would then be true in
    // both cases.
    const bool existia = ArquivoExiste(caminho);
    try {
        AbreUmaVez(caminho, existia);
        estado_ = existia ? Estado::Existente : Estado::Criado;
        return;
    } catch (const IndiceDanificado& e) {
        motivo_ = e.what();
    }
    // The failed attempt may have left the connection open; it is closed before its file is
    // deleted.
    Fecha();
    RemoveArquivoIndice(caminho);
    AbreUmaVez(caminho, false);
    estado_ = Estado::Recriado;
}

// One attempt at opening: check the content, connect, verify the pages, complete the schema,
// prepare the statements. Each step relies on the one before it, and damage found at any of them
// is reported as IndiceDanificado so that Abre can tell it from other failures.
void IndiceOrigem::AbreUmaVez(const std::string& caminho, bool existia) {
    off_t tamanho = 0;
    // An empty file passes, since SQLite takes zero bytes as a database without tables; the table
    // is then created below and the state is still Existente.
    if (existia && ArquivoExiste(caminho, &tamanho) && tamanho > 0 && !ArquivoSemCriptografia(caminho))
        throw IndiceDanificado(sqlite3_errstr(SQLITE_NOTADB));
    try {
        conexao_.Abre(caminho, "", Conexao::Modo::Cria);
    } catch (const ErroBanco& e) {
        if (existia && MensagemDeDano(e.what())) throw IndiceDanificado(e.what());
        throw;
    }
    sqlite3* db = conexao_.Handle();
    if (existia) {
        sqlite3_stmt* verifica = nullptr;
        // The argument 1 stops the check at the first problem. A sound file gives the single row
        // "ok"; badly damaged files can fail in the prepare or the step instead, which is handled
        // through rc.
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &verifica, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(verifica);
        // The text belongs to the statement, so it is copied before the finalize.
        const std::string resultado =
            rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(verifica, 0)) : "";
        const int codigo = sqlite3_errcode(db);
        const std::string mensagem = sqlite3_errmsg(db);
        sqlite3_finalize(verifica);
        if (rc != SQLITE_ROW) {
            if (Danificado(codigo)) throw IndiceDanificado(mensagem);
            throw ErroBanco(mensagem);
        }
        // The text of the problem found becomes Motivo() once Abre has rebuilt the file.
        if (resultado != "ok") throw IndiceDanificado(resultado);
    }
    if (conexao_.Consulta("select * from sqlite_master where name = ?;", {Valor(kTabela)}).linhas.empty()) {
        conexao_.Executa(kCriaTabela);
        for (const char* indice : kIndices) conexao_.Executa(indice);
        // The next run may be another member's, or the service's.
        CompartilhaComGrupo(caminho);
    }
    try {
        // Also run on existing files, so one that has the table but lacks this index gains it.
        conexao_.Executa(kIndiceBusca);
    } catch (const ErroBanco& e) {
        // A table without the indexed columns.
        const int codigo = sqlite3_errcode(db);
        if ((codigo & 0xFF) == SQLITE_ERROR || Danificado(codigo)) throw IndiceDanificado(e.what());
        throw;
    }
    CacheDoIndice(db);
    // Comes last because preparing needs the table and its columns. Until it succeeds Aberto is
    // false, even though the connection is open.
    comandos_ = std::make_unique<Comandos>(db, ftp_);
}

// The order matters: the commit needs the connection, and SQLite does not close a connection
// cleanly while statements are still prepared. If the commit throws, the steps after it are not
// reached. Calling this on an index that is not open does no harm, and Abre relies on that.
void IndiceOrigem::Fecha() {
    salvos_.reset();
    ConcluiTransacao();
    comandos_.reset();
    conexao_.Fecha();
}

bool IndiceOrigem::Aberto() const { return conexao_.Conectada() && comandos_ != nullptr; }

void IndiceOrigem::IniciaTransacao() {
    if (!Aberto() || emTransacao_) return;
    // IMMEDIATE takes the write lock now instead of at the first insert, so a busy file shows up
    // here and leaves emTransacao_ false.
    emTransacao_ = sqlite3_exec(conexao_.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void IndiceOrigem::ConcluiTransacao() {
    if (!emTransacao_) return;
    // Cleared before the commit, so that after a failure a later Fecha does not try to commit a
    // transaction already rolled back.
    emTransacao_ = false;
    if (sqlite3_exec(conexao_.Handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Copied before the ROLLBACK, which would replace the connection's message.
        const std::string mensagem = sqlite3_errmsg(conexao_.Handle());
        sqlite3_exec(conexao_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw ErroBanco(mensagem);
    }
}

// Stores one key as path, NUL and text: a 4-byte path with a 19-byte text takes 24 bytes. A path
// cannot contain NUL, so two different pairs never give the same key.
bool IndiceOrigem::Salvos::Adiciona(std::string_view arquivo, std::string_view data) {
    const size_t tamanho = arquivo.size() + 1 + data.size();
    if (tamanho > kBloco) return false;
    // A key never spans two blocks; the rest of a block too full for it stays unused.
    // usadoNoUltimo starts at kBloco, so the first key allocates the first block.
    if (kBloco - usadoNoUltimo < tamanho) {
        // A place has 32 bits, 20 for the offset and 12 for the block, which allows 4096 blocks of
        // 1 MiB. A further block could not be addressed.
        if (blocos.size() >= (size_t{1} << (32 - kBitsBloco))) throw ErroBanco("Índice grande demais para a memória.");
        blocos.push_back(std::make_unique_for_overwrite<char[]>(kBloco));
        usadoNoUltimo = 0;
    }
    char* destino = blocos.back().get() + usadoNoUltimo;
    std::memcpy(destino, arquivo.data(), arquivo.size());
    destino[arquivo.size()] = '\0';
    std::memcpy(destino + arquivo.size() + 1, data.data(), data.size());
    // Offset 100 in the third block gives (2 << 20) | 100 = 2097252, which Chave splits again by
    // shift and mask.
    lugares.emplace_back(static_cast<uint32_t>(((blocos.size() - 1) << kBitsBloco) | usadoNoUltimo),
                         static_cast<uint32_t>(tamanho));
    usadoNoUltimo += static_cast<uint32_t>(tamanho);
    return true;
}

void IndiceOrigem::CarregaSalvos(int idBackupFull, int idOrigem) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    salvos_.reset();
    // Filled apart and moved into salvos_ only when sorted. If the query fails midway salvos_
    // stays empty, and lookups go on asking the database instead of trusting a partial list.
    auto salvos = std::make_unique<Salvos>();
    salvos->idBackupFull = idBackupFull;
    salvos->idOrigem = idOrigem;
    Preparado consulta(conexao_.Handle(),
                       "select arquivo, data_modificacao from tb_tarefas_backups_arq where id_tarefa_backup = ? and "
                       "id_tarefa_origem = ? and sucesso_copia = 'S'");
    consulta.Inteiro(1, idBackupFull).Inteiro(2, idOrigem);
    consulta.ParaCadaLinha([&](sqlite3_stmt* linha) {
        const auto texto = [&](int coluna) {
            // The text is fetched before its byte count, the order SQLite requires, as fetching
            // may convert the value. A NULL column becomes an empty text of length 0.
            const char* valor = reinterpret_cast<const char*>(sqlite3_column_text(linha, coluna));
            return std::string_view(valor ? valor : "", static_cast<size_t>(sqlite3_column_bytes(linha, coluna)));
        };
        salvos->Adiciona(texto(0), texto(1));
    });
    const Salvos& s = *salvos;
    // Only the 8-byte places move; the keys stay in their blocks. The comparison must match the
    // one in SalvoSemAlteracao, or its binary search would miss keys.
    std::sort(salvos->lugares.begin(), salvos->lugares.end(),
              [&](const auto& a, const auto& b) { return s.Chave(a) < s.Chave(b); });
    salvos_ = std::move(salvos);
}

bool IndiceOrigem::SalvoSemAlteracao(int idBackupFull, int idOrigem, std::string_view arquivo, std::string_view data) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    // Memory answers only for the cycle and source it was loaded for, and there a missing key is a
    // final no without asking the database. Other ids fall through to the statement.
    if (salvos_ && salvos_->idBackupFull == idBackupFull && salvos_->idOrigem == idOrigem) {
        Salvos& s = *salvos_;
        // The key is built exactly as Adiciona lays it out; the buffer is kept between calls to
        // avoid an allocation per file.
        s.busca.assign(arquivo).push_back('\0');
        s.busca.append(data);
        const auto menor = [&](const std::pair<uint32_t, uint32_t>& l, std::string_view busca) {
            return s.Chave(l) < busca;
        };
        // Finds the first key not below the one sought, so equality must still be checked: with
        // "a" and "c" stored, a search for "b" lands on "c" and answers false.
        const auto achado = std::lower_bound(s.lugares.begin(), s.lugares.end(), std::string_view(s.busca), menor);
        return achado != s.lugares.end() && s.Chave(*achado) == s.busca;
    }
    // Every file of a tree is looked up: bound in place, without copies.
    return comandos_->salvo.Inteiro(1, idBackupFull).Inteiro(2, idOrigem).Texto(3, data).Texto(4, arquivo).TemLinha();
}

void IndiceOrigem::RegistraIncremental(int idBackupFull, int idBackup, int idOrigem, const std::string& arquivo,
                                       const std::string& data, bool comMd5) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    // Looks under the cycle, not the run. With cycle 40 and run 43, a path already under 40 is
    // inserted under -43 with acao 1, and 40's row stays until ConfirmaIndice replaces it.
    const bool existe = comandos_->existe.Inteiro(1, idBackupFull).Inteiro(2, idOrigem).Texto(3, arquivo).TemLinha();
    InserePendente(comandos_->insere, idBackup, idOrigem, arquivo, data, comMd5 ? "" : nullptr, existe);
}

void IndiceOrigem::RegistraDiferencial(int idBackup, int idOrigem, const std::string& arquivo, const std::string& data,
                                       bool comMd5) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    // The constant false spares the cycle lookup that RegistraIncremental makes.
    InserePendente(comandos_->insere, idBackup, idOrigem, arquivo, data, comMd5 ? "" : nullptr, false);
}

bool IndiceOrigem::SalvoSemAlteracao(int idBackupFull, int idOrigem, std::string_view arquivo, std::string_view data,
                                     std::string_view tamanho) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    // Goes to the database each time, because the keys in memory carry no size. The size is
    // compared as text, so it must be written the same way in every run.
    return comandos_->salvo.Inteiro(1, idBackupFull)
        .Inteiro(2, idOrigem)
        .Texto(3, data)
        .Texto(4, arquivo)
        .Texto(5, tamanho)
        .TemLinha();
}

void IndiceOrigem::RegistraIncrementalFtp(int idBackupFull, int idBackup, int idOrigem, const std::string& arquivo,
                                          const std::string& data, const std::string& tamanho) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    const bool existe = comandos_->existe.Inteiro(1, idBackupFull).Inteiro(2, idOrigem).Texto(3, arquivo).TemLinha();
    // The size lands in the md5 column, where the FTP lookup compares it once the row is
    // confirmed.
    InserePendente(comandos_->insere, idBackup, idOrigem, arquivo, data, tamanho.c_str(), existe);
}

void IndiceOrigem::RegistraDiferencialFtp(int idBackup, int idOrigem, const std::string& arquivo,
                                          const std::string& data, const std::string& tamanho) {
    if (!Aberto()) throw ErroBanco("Índice não aberto.");
    InserePendente(comandos_->insere, idBackup, idOrigem, arquivo, data, tamanho.c_str(), false);
}

void DescartaPendentes(const std::string& caminho, int idBackup) {
    // Ids below 1 are refused because negating them would not give a pending id: -5 would become 5
    // and delete a cycle's rows.
    if (idBackup < 1 || !ArquivoExiste(caminho)) return;
    Conexao conexao;
    conexao.Abre(caminho, "");
    conexao.Executa("delete from tb_tarefas_backups_arq where id_tarefa_backup = ?", {-static_cast<int64_t>(idBackup)});
}

// Works in one transaction, so a failure leaves the cycle as it was. With cycle 40 and run 43,
// rows of 40 whose paths also appear under -43 are deleted, and then -43 becomes 40. The delete
// must come first: after the update old and new rows would share the id 40 and could not be told
// apart.
void ConfirmaIndice(const std::string& caminho, int idBackupFull, int idBackup) {
    if (idBackup < 1 || idBackupFull < 1 || !ArquivoExiste(caminho)) return;
    Conexao conexao;
    conexao.Abre(caminho, "");
    CacheDoIndice(conexao.Handle());
    const int64_t pendente = -static_cast<int64_t>(idBackup);
    conexao.Transacao([&] {
        conexao.Executa(
            "delete from tb_tarefas_backups_arq where id_tarefa_backup = ? and arquivo in "
            "(select arquivo from tb_tarefas_backups_arq where id_tarefa_backup = ?)",
            {idBackupFull, pendente});
        conexao.Executa("update tb_tarefas_backups_arq set id_tarefa_backup = ? where id_tarefa_backup = ?",
                        {idBackupFull, pendente});
        // Runs before this one that never delivered their archive.
        conexao.Executa("delete from tb_tarefas_backups_arq where id_tarefa_backup < 0 and id_tarefa_backup > ?",
                        {pendente});
    });
}

}  // namespace zel
