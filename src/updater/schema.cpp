/*
 * Builds the CREATE TABLE texts of the main database and of the log database as plain strings;
 * nothing here runs them. Two public functions reach the main tables through Criacao, which picks
 * a builder by table name and hands the family flag (novo) to those that need it.
 * CriacaoArquivoNovo walks a fixed list with novo true, and CriacaoTabelaExistente asks for one
 * table with novo false. Builders compose their text from a generated key column, a shared owner
 * column and literal columns, so a change to a shared piece reaches every table that uses it.
 * CriacaoLog stands apart, since its table belongs to another file.
 */
#include "updater/schema.h"

#include <stdexcept>

namespace zel::esquema {
namespace {

// Column clauses shared by many tables.
constexpr const char* kComputador =
    "  id_computador VARCHAR(15) NOT NULL REFERENCES tb_opcoes(id_computador) ON DELETE CASCADE,\n";
// Ends in a comma and newline, as kComputador and Chave do, so a further column must follow it
// inside the parentheses. The cascade deletes a task's rows with the task, but SQLite applies it
// only on a connection that has foreign keys enabled.
constexpr const char* kTarefa = "  id_tarefa INTEGER NOT NULL REFERENCES tb_tarefas(id_tarefa) ON DELETE CASCADE,\n";

// Chave("id_tarefa") gives "  id_tarefa INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,". In SQLite
// this makes the column the rowid itself, and AUTOINCREMENT keeps the number of a deleted row from
// being given out again.
std::string Chave(const std::string& coluna) {
    return "  " + coluna + " INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,\n";
}

// Only these columns differ between the new-file family (novo) and the existing-file family.
std::string NotNullSe(bool condicao) { return condicao ? " NOT NULL" : ""; }

// Root of the reference chain: its key is the computer's text id rather than a generated number,
// and kComputador points at it. Deleting a computer's row therefore cascades to its accounts and
// tasks, and from the tasks on to their own rows. Columns that are NOT NULL without a default,
// such as dirtemp, proxy_porta and audio, must be supplied by each insert.
std::string Opcoes() {
    return "CREATE TABLE tb_opcoes (\n"
           "  id_computador VARCHAR(15) PRIMARY KEY NOT NULL,\n"
           "  nome_computador VARCHAR(100),\n"
           "  dirtemp TEXT NOT NULL,\n"
           "  emailhost VARCHAR(100),\n"
           "  emailport INTEGER,\n"
           "  emaillogin VARCHAR(100),\n"
           "  emailsenha VARCHAR(100),\n"
           "  emailssl VARCHAR(15),\n"
           "  emaildest VARCHAR(500),\n"
           "  emailsomenteerros CHAR(1) NOT NULL,\n"
           "  compactacao_compressao INTEGER NOT NULL,\n"
           "  compactacao_senha VARCHAR(100),\n"
           "  app_versao_email VARCHAR(100),\n"
           "  app_versao_senha VARCHAR(32),\n"
           "  proxy CHAR(1) NOT NULL,\n"
           "  proxy_host TEXT,\n"
           "  proxy_porta INTEGER NOT NULL,\n"
           "  proxy_usuario VARCHAR(100),\n"
           "  proxy_senha VARCHAR(100),\n"
           "  verificarversaoauto CHAR(1) NOT NULL,\n"
           "  versao_app VARCHAR(12),\n"
           "  audio CHAR(1) NOT NULL,\n"
           "  usuario VARCHAR(100),\n"
           "  senha VARCHAR(32),\n"
           "  validade_logs INTEGER NOT NULL DEFAULT 90\n"
           ")";
}

// Takes no family flag, unlike the other account tables: its text is the same for a new and for an
// existing file.
std::string DropboxContas() {
    return "CREATE TABLE tb_dropbox_contas (\n" + Chave("id_dropbox_conta") + kComputador +
           "  dropbox_token TEXT NOT NULL,\n"
           "  dropbox_conta TEXT NOT NULL,\n"
           "  dropbox_app INTEGER NOT NULL\n"
           ")";
}

// The family flag works the other way round here than in ContasToken and Eventos: bucket accepts
// NULL in a new file and is NOT NULL in a table added to an existing one. Code that reads bucket
// must therefore be ready for NULL.
std::string AmazonS3Contas(bool novo) {
    return "CREATE TABLE tb_amazons3_contas (\n" + Chave("id_amazons3_conta") + kComputador +
           "  region VARCHAR(50) NOT NULL,\n"
           "  accesskeyid VARCHAR(100) NOT NULL,\n"
           "  secretaccesskey VARCHAR(200) NOT NULL,\n"
           "  bucket VARCHAR(100)" +
           NotNullSe(!novo) + "\n)";
}

// One shape for two account tables that differ only in table and key name. With novo true the
// column reads "conta TEXT NOT NULL,", with false "conta TEXT,", so readers must accept a NULL
// conta in files of the second family.
std::string ContasToken(const std::string& tabela, const std::string& chave, bool novo) {
    return "CREATE TABLE " + tabela + " (\n" + Chave(chave) + kComputador + "  conta TEXT" + NotNullSe(novo) +
           ",\n"
           "  token TEXT NOT NULL\n"
           ")";
}

// Hangs from the computer and is the parent of each table that uses kTarefa. An insert may omit
// the last three columns and gets 0, 'N' and 'N'.
std::string Tarefas() {
    return "CREATE TABLE tb_tarefas (\n" + Chave("id_tarefa") + kComputador +
           "  nome VARCHAR(100) NOT NULL,\n"
           "  status CHAR(1) NOT NULL,\n"
           "  manter_copias INTEGER NOT NULL,\n"
           "  tipo_backup INTEGER NOT NULL DEFAULT 0,\n"
           "  incremental_ciclo_remover CHAR(1) NOT NULL DEFAULT 'N',\n"
           "  executando_tarefa CHAR(1) NOT NULL DEFAULT 'N'\n"
           ")";
}

// One row per scheduled time, so a task can have several. The seven day flags have no default, so
// an insert has to state every day, including those that are off.
std::string Agenda() {
    return "CREATE TABLE tb_tarefas_agenda (\n" + Chave("id_tarefa_agenda") + kTarefa +
           "  horario VARCHAR(5) NOT NULL,\n"
           "  dom CHAR(1) NOT NULL,\n"
           "  seg CHAR(1) NOT NULL,\n"
           "  ter CHAR(1) NOT NULL,\n"
           "  qua CHAR(1) NOT NULL,\n"
           "  qui CHAR(1) NOT NULL,\n"
           "  sex CHAR(1) NOT NULL,\n"
           "  sab CHAR(1) NOT NULL\n"
           ")";
}

std::string Origens() {
    return "CREATE TABLE tb_tarefas_origens (\n" + Chave("id_tarefa_origem") + kTarefa +
           "  origem TEXT NOT NULL\n"
           ")";
}

// The connection columns accept NULL, as only the task, banco_sgbd and banco_backup_todos are
// required. A row inserted with nothing but id_tarefa is accepted and holds -1 and 'N' in the
// latter two.
std::string OrigensBancos() {
    return "CREATE TABLE tb_tarefas_origens_b (\n" + Chave("id_tarefa_origem_b") + kTarefa +
           "  banco_sgbd INTEGER NOT NULL DEFAULT -1,\n"
           "  banco_path_sgdb TEXT,\n"
           "  banco_host TEXT,\n"
           "  banco_porta INTEGER,\n"
           "  banco_login VARCHAR(100),\n"
           "  banco_senha VARCHAR(100),\n"
           "  banco_banco TEXT,\n"
           "  banco_schema VARCHAR(200),\n"
           "  banco_teste_restore CHAR(1),\n"
           "  banco_backup_todos CHAR(1) NOT NULL DEFAULT 'N'\n"
           ")";
}

std::string OrigensFtp() {
    return "CREATE TABLE tb_tarefas_origens_ftp (\n" + Chave("id_tarefa_origem_ftp") + kTarefa +
           "  host TEXT NOT NULL,\n"
           "  porta INTEGER NOT NULL,\n"
           "  login VARCHAR(100) NOT NULL,\n"
           "  senha VARCHAR(100) NOT NULL,\n"
           "  passivo CHAR(1) NOT NULL,\n"
           "  origem TEXT NOT NULL\n"
           ")";
}

// id_tarefa_backup_full is a plain nullable integer with no REFERENCES clause, so the database
// neither checks it nor clears it when the row it names is deleted. Only the task's deletion
// cascades here.
std::string Backups() {
    return "CREATE TABLE tb_tarefas_backups (\n" + Chave("id_tarefa_backup") + kTarefa +
           "  id_tarefa_backup_full INTEGER,\n"
           "  tipo_backup CHAR(1) NOT NULL,\n"
           "  nomearquivobkp TEXT NOT NULL,\n"
           "  data_hora DATETIME NOT NULL,\n"
           "  erros INTEGER NOT NULL DEFAULT 0,\n"
           "  sucesso CHAR(1) NOT NULL,\n"
           "  status INTEGER NOT NULL DEFAULT 0\n"
           ")";
}

std::string DestinosFtp() {
    return "CREATE TABLE tb_tarefas_destinos_ftp (\n" + Chave("id_tarefa_destino_ftp") + kTarefa +
           "  host TEXT NOT NULL,\n"
           "  porta INTEGER NOT NULL,\n"
           "  login VARCHAR(100) NOT NULL,\n"
           "  senha VARCHAR(100) NOT NULL,\n"
           "  passivo CHAR(1) NOT NULL,\n"
           "  diretorio TEXT NOT NULL,\n"
           "  tentativas INTEGER NOT NULL DEFAULT 1,\n"
           "  intervalo_tentativas INTEGER NOT NULL DEFAULT 30000\n"
           ")";
}

// The four account ids carry no REFERENCES clause: deleting an account leaves the destinations
// that name it in place, and the database accepts an id that matches no account. Code that follows
// them must handle an account that is gone.
std::string DestinosNuvem() {
    return "CREATE TABLE tb_tarefas_destinos_nuvem (\n" + Chave("id_tarefa_destino_nuvem") + kTarefa +
           "  id_nuvem INTEGER NOT NULL,\n"
           "  destino TEXT NOT NULL,\n"
           "  id_dropbox_conta INTEGER,\n"
           "  id_amazons3_conta INTEGER,\n"
           "  id_google_conta INTEGER,\n"
           "  id_onedrive_conta INTEGER,\n"
           "  google_folder_id TEXT\n"
           ")";
}

std::string DestinosPastas() {
    return "CREATE TABLE tb_tarefas_destinos_p (\n" + Chave("id_tarefa_destino_p") + kTarefa +
           "  destino TEXT NOT NULL\n"
           ")";
}

// Each reference clause follows its column name, so the text never holds "id_tarefa_destino_p,".
std::string Arquivos() {
    // The three destination columns accept NULL, and SQLite does not check a NULL reference, so a
    // row can name one kind of destination and leave the others empty. Deleting a named
    // destination deletes the row too.
    return "CREATE TABLE tb_tarefas_arquivos (\n" + Chave("id_tarefa_arquivo") + kTarefa +
           "  id_tarefa_destino_p INTEGER REFERENCES tb_tarefas_destinos_p(id_tarefa_destino_p) ON DELETE CASCADE,\n"
           "  id_tarefa_destino_ftp INTEGER REFERENCES tb_tarefas_destinos_ftp(id_tarefa_destino_ftp)"
           " ON DELETE CASCADE,\n"
           "  id_tarefa_destino_nuvem INTEGER REFERENCES tb_tarefas_destinos_nuvem(id_tarefa_destino_nuvem)"
           " ON DELETE CASCADE,\n"
           "  data_hora DATETIME NOT NULL,\n"
           "  nomearquivobkp TEXT NOT NULL,\n"
           "  tamanho BIGINT NOT NULL DEFAULT 0,\n"
           "  google_file_id TEXT\n"
           ")";
}

// Serves both event tables, each with its own id_evento sequence, so an id is unique only within
// its table. The flag decides whether parametros may be NULL: it may in the existing-file family
// and not in the new one.
std::string Eventos(const std::string& tabela, bool novo) {
    return "CREATE TABLE " + tabela + " (\n" + Chave("id_evento") + kTarefa +
           "  evento TEXT NOT NULL,\n"
           "  parametros TEXT" +
           NotNullSe(novo) +
           ",\n"
           "  esperar_minutos INTEGER NOT NULL DEFAULT 0,\n"
           "  indice INTEGER NOT NULL\n"
           ")";
}

// Single place that maps a table name to its text. Names are compared exactly, case included, and
// novo goes only to the builders whose text depends on it. A new table needs a branch here and an
// entry in the list of CriacaoArquivoNovo; an entry without a branch ends in the exception below.
std::string Criacao(const std::string& tabela, bool novo) {
    if (tabela == "tb_opcoes") return Opcoes();
    if (tabela == "tb_amazons3_contas") return AmazonS3Contas(novo);
    if (tabela == "tb_dropbox_contas") return DropboxContas();
    if (tabela == "tb_google_contas") return ContasToken(tabela, "id_google_conta", novo);
    if (tabela == "tb_onedrive_contas") return ContasToken(tabela, "id_onedrive_conta", novo);
    if (tabela == "tb_tarefas") return Tarefas();
    if (tabela == "tb_tarefas_agenda") return Agenda();
    if (tabela == "tb_tarefas_origens") return Origens();
    if (tabela == "tb_tarefas_origens_b") return OrigensBancos();
    if (tabela == "tb_tarefas_origens_ftp") return OrigensFtp();
    if (tabela == "tb_tarefas_backups") return Backups();
    if (tabela == "tb_tarefas_destinos_ftp") return DestinosFtp();
    if (tabela == "tb_tarefas_destinos_nuvem") return DestinosNuvem();
    if (tabela == "tb_tarefas_destinos_p") return DestinosPastas();
    if (tabela == "tb_tarefas_arquivos") return Arquivos();
    if (tabela == "tb_tarefas_eventos_antes" || tabela == "tb_tarefas_eventos_depois") return Eventos(tabela, novo);
    throw std::out_of_range("Tabela desconhecida: " + tabela);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CriacaoArquivoNovo() {
    // Parents come before the tables that refer to them: tb_opcoes first, tb_tarefas before its
    // children, and the three destination tables before tb_tarefas_arquivos. Keep that order when
    // adding a table, so that running the list from the top creates each referenced table first.
    static const char* const ordem[] = {
        "tb_opcoes",          "tb_amazons3_contas",        "tb_dropbox_contas",     "tb_google_contas",
        "tb_onedrive_contas", "tb_tarefas",                "tb_tarefas_agenda",     "tb_tarefas_origens",
        "tb_tarefas_origens_b", "tb_tarefas_origens_ftp",  "tb_tarefas_backups",    "tb_tarefas_destinos_ftp",
        "tb_tarefas_destinos_nuvem", "tb_tarefas_destinos_p", "tb_tarefas_arquivos", "tb_tarefas_eventos_antes",
        "tb_tarefas_eventos_depois"};
    std::vector<std::pair<std::string, std::string>> tabelas;
    for (const char* tabela : ordem) tabelas.emplace_back(tabela, Criacao(tabela, true));
    return tabelas;
}

std::string CriacaoTabelaExistente(const std::string& tabela) { return Criacao(tabela, false); }

// id_computador and id_tarefa are plain columns here because a SQLite foreign key cannot reach
// into another database file. Log rows thus survive the deletion of their task, and the task name
// is stored in each row.
std::string CriacaoLog() {
    return "CREATE TABLE tb_tarefas_log (\n" + Chave("id_tarefa_log") +
           "  id_computador VARCHAR(15) NOT NULL,\n"
           "  id_tarefa INTEGER NOT NULL,\n"
           "  tarefa VARCHAR(100) NOT NULL,\n"
           "  data_hora DATETIME NOT NULL,\n"
           "  log TEXT NOT NULL,\n"
           "  erros INTEGER NOT NULL DEFAULT 0,\n"
           "  status INTEGER NOT NULL DEFAULT 0\n"
           ")";
}

}  // namespace zel::esquema
