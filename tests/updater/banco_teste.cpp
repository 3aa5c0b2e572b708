#include "banco_teste.h"

#include <sqlcipher/sqlite3.h>

#include <set>

namespace zel::teste {
namespace {

struct Col {
    std::string nome, tipo;
    bool notnull;
    std::string padrao;  // "" = none
    bool pk = false;
};

struct Tab {
    std::vector<Col> colunas;
    // The delete action is not part of this text, since Descreve appends CASCADE to each key. The
    // empty initialiser lets tables without references, such as tb_opcoes, give just their
    // columns.
    std::vector<std::string> chaves{};  // "coluna -> tabela(coluna)"
};

// Columns stay in the given order, so a column at the wrong position counts as a difference. For
// example, {"porta", "INTEGER", true, ""} becomes "porta|INTEGER|1||0".
std::string Descreve(const Tab& t) {
    std::string texto;
    for (const auto& c : t.colunas)
        texto += c.nome + "|" + c.tipo + "|" + (c.notnull ? "1" : "0") + "|" + c.padrao + "|" + (c.pk ? "1" : "0") +
                 "\n";
    // Sorting through the set makes the text independent of the order in which keys were declared,
    // which SQLite does not report back in the written sequence. DescreveTabela does the same on
    // its side.
    std::set<std::string> chaves;
    for (const auto& k : t.chaves) chaves.insert("FK " + k + " ON DELETE CASCADE\n");
    for (const auto& k : chaves) texto += k;
    return texto;
}

Col Pk(const std::string& nome) { return {nome, "INTEGER", true, "", true}; }
const Col kComputador{"id_computador", "VARCHAR(15)", true, ""};
const Col kTarefa{"id_tarefa", "INTEGER", true, ""};
const std::string kFkComputador = "id_computador -> tb_opcoes(id_computador)";
const std::string kFkTarefa = "id_tarefa -> tb_tarefas(id_tarefa)";

}  // namespace

// The two families hold the same tables and columns in the same order and differ just in which
// columns accept NULL. A test has to pick the family by how the table came about: created with a
// new file, or carried in a file that already existed.
std::map<std::string, std::string> LayoutEsperadoPrincipal(Familia familia) {
    // Example of the split: bucket is nullable in a new file and NOT NULL in an existing one,
    // while conta of the Google and OneDrive tables and parametros of the event tables go the
    // other way.
    const bool novo = familia == Familia::ArquivoNovo;
    std::map<std::string, Tab> t;
    // The parent of the account tables and of tb_tarefas, and the one table of the main file with
    // a text key. Removing a computer row therefore cascades through its tasks to their children.
    t["tb_opcoes"] = {{
        {"id_computador", "VARCHAR(15)", true, "", true},
        {"nome_computador", "VARCHAR(100)", false, ""},
        {"dirtemp", "TEXT", true, ""},
        {"emailhost", "VARCHAR(100)", false, ""},
        {"emailport", "INTEGER", false, ""},
        {"emaillogin", "VARCHAR(100)", false, ""},
        {"emailsenha", "VARCHAR(100)", false, ""},
        {"emailssl", "VARCHAR(15)", false, ""},
        {"emaildest", "VARCHAR(500)", false, ""},
        {"emailsomenteerros", "CHAR(1)", true, ""},
        {"compactacao_compressao", "INTEGER", true, ""},
        {"compactacao_senha", "VARCHAR(100)", false, ""},
        {"app_versao_email", "VARCHAR(100)", false, ""},
        {"app_versao_senha", "VARCHAR(32)", false, ""},
        {"proxy", "CHAR(1)", true, ""},
        {"proxy_host", "TEXT", false, ""},
        {"proxy_porta", "INTEGER", true, ""},
        {"proxy_usuario", "VARCHAR(100)", false, ""},
        {"proxy_senha", "VARCHAR(100)", false, ""},
        {"verificarversaoauto", "CHAR(1)", true, ""},
        {"versao_app", "VARCHAR(12)", false, ""},
        {"audio", "CHAR(1)", true, ""},
        {"usuario", "VARCHAR(100)", false, ""},
        {"senha", "VARCHAR(32)", false, ""},
        {"validade_logs", "INTEGER", true, "90"},
    }};
    t["tb_dropbox_contas"] = {{Pk("id_dropbox_conta"), kComputador, {"dropbox_token", "TEXT", true, ""},
                               {"dropbox_conta", "TEXT", true, ""}, {"dropbox_app", "INTEGER", true, ""}},
                              {kFkComputador}};
    t["tb_amazons3_contas"] = {{Pk("id_amazons3_conta"), kComputador, {"region", "VARCHAR(50)", true, ""},
                                {"accesskeyid", "VARCHAR(100)", true, ""}, {"secretaccesskey", "VARCHAR(200)", true, ""},
                                {"bucket", "VARCHAR(100)", !novo, ""}},
                               {kFkComputador}};
    t["tb_google_contas"] = {{Pk("id_google_conta"), kComputador, {"conta", "TEXT", novo, ""},
                              {"token", "TEXT", true, ""}},
                             {kFkComputador}};
    t["tb_onedrive_contas"] = {{Pk("id_onedrive_conta"), kComputador, {"conta", "TEXT", novo, ""},
                                {"token", "TEXT", true, ""}},
                               {kFkComputador}};
    // tipo_backup is an INTEGER here and a CHAR(1) in tb_tarefas_backups, so the two columns can't
    // share one definition.
    t["tb_tarefas"] = {{Pk("id_tarefa"), kComputador, {"nome", "VARCHAR(100)", true, ""},
                        {"status", "CHAR(1)", true, ""}, {"manter_copias", "INTEGER", true, ""},
                        {"tipo_backup", "INTEGER", true, "0"}, {"incremental_ciclo_remover", "CHAR(1)", true, "'N'"},
                        {"executando_tarefa", "CHAR(1)", true, "'N'"}},
                       {kFkComputador}};
    t["tb_tarefas_agenda"] = {{Pk("id_tarefa_agenda"), kTarefa, {"horario", "VARCHAR(5)", true, ""},
                               {"dom", "CHAR(1)", true, ""}, {"seg", "CHAR(1)", true, ""}, {"ter", "CHAR(1)", true, ""},
                               {"qua", "CHAR(1)", true, ""}, {"qui", "CHAR(1)", true, ""}, {"sex", "CHAR(1)", true, ""},
                               {"sab", "CHAR(1)", true, ""}},
                              {kFkTarefa}};
    t["tb_tarefas_origens"] = {{Pk("id_tarefa_origem"), kTarefa, {"origem", "TEXT", true, ""}}, {kFkTarefa}};
    t["tb_tarefas_origens_b"] = {{Pk("id_tarefa_origem_b"), kTarefa, {"banco_sgbd", "INTEGER", true, "-1"},
                                  {"banco_path_sgdb", "TEXT", false, ""}, {"banco_host", "TEXT", false, ""},
                                  {"banco_porta", "INTEGER", false, ""}, {"banco_login", "VARCHAR(100)", false, ""},
                                  {"banco_senha", "VARCHAR(100)", false, ""}, {"banco_banco", "TEXT", false, ""},
                                  {"banco_schema", "VARCHAR(200)", false, ""},
                                  {"banco_teste_restore", "CHAR(1)", false, ""},
                                  {"banco_backup_todos", "CHAR(1)", true, "'N'"}},
                                 {kFkTarefa}};
    t["tb_tarefas_origens_ftp"] = {{Pk("id_tarefa_origem_ftp"), kTarefa, {"host", "TEXT", true, ""},
                                    {"porta", "INTEGER", true, ""}, {"login", "VARCHAR(100)", true, ""},
                                    {"senha", "VARCHAR(100)", true, ""}, {"passivo", "CHAR(1)", true, ""},
                                    {"origem", "TEXT", true, ""}},
                                   {kFkTarefa}};
    t["tb_tarefas_destinos_p"] = {{Pk("id_tarefa_destino_p"), kTarefa, {"destino", "TEXT", true, ""}}, {kFkTarefa}};
    t["tb_tarefas_destinos_ftp"] = {{Pk("id_tarefa_destino_ftp"), kTarefa, {"host", "TEXT", true, ""},
                                     {"porta", "INTEGER", true, ""}, {"login", "VARCHAR(100)", true, ""},
                                     {"senha", "VARCHAR(100)", true, ""}, {"passivo", "CHAR(1)", true, ""},
                                     {"diretorio", "TEXT", true, ""}, {"tentativas", "INTEGER", true, "1"},
                                     {"intervalo_tentativas", "INTEGER", true, "30000"}},
                                    {kFkTarefa}};
    // The account columns carry no foreign key: the one reference is to the task. Deleting an
    // account row thus leaves the cloud destinations that name it in place.
    t["tb_tarefas_destinos_nuvem"] = {{Pk("id_tarefa_destino_nuvem"), kTarefa, {"id_nuvem", "INTEGER", true, ""},
                                       {"destino", "TEXT", true, ""}, {"id_dropbox_conta", "INTEGER", false, ""},
                                       {"id_amazons3_conta", "INTEGER", false, ""},
                                       {"id_google_conta", "INTEGER", false, ""},
                                       {"id_onedrive_conta", "INTEGER", false, ""},
                                       {"google_folder_id", "TEXT", false, ""}},
                                      {kFkTarefa}};
    for (const char* eventos : {"tb_tarefas_eventos_antes", "tb_tarefas_eventos_depois"})
        t[eventos] = {{Pk("id_evento"), kTarefa, {"evento", "TEXT", true, ""}, {"parametros", "TEXT", novo, ""},
                       {"esperar_minutos", "INTEGER", true, "0"}, {"indice", "INTEGER", true, ""}},
                      {kFkTarefa}};
    // id_tarefa_backup_full is nullable and has no declared reference, so SQLite does not check
    // that the backup it names still exists.
    t["tb_tarefas_backups"] = {{Pk("id_tarefa_backup"), kTarefa, {"id_tarefa_backup_full", "INTEGER", false, ""},
                                {"tipo_backup", "CHAR(1)", true, ""}, {"nomearquivobkp", "TEXT", true, ""},
                                {"data_hora", "DATETIME", true, ""}, {"erros", "INTEGER", true, "0"},
                                {"sucesso", "CHAR(1)", true, ""}, {"status", "INTEGER", true, "0"}},
                               {kFkTarefa}};
    // The destination columns are nullable because a row names the kind of destination it went to
    // and leaves the others NULL. Each has its own cascading reference, so removing a destination
    // also removes its file rows.
    t["tb_tarefas_arquivos"] = {
        {Pk("id_tarefa_arquivo"), kTarefa, {"id_tarefa_destino_p", "INTEGER", false, ""},
         {"id_tarefa_destino_ftp", "INTEGER", false, ""}, {"id_tarefa_destino_nuvem", "INTEGER", false, ""},
         {"data_hora", "DATETIME", true, ""}, {"nomearquivobkp", "TEXT", true, ""},
         {"tamanho", "BIGINT", true, "0"}, {"google_file_id", "TEXT", false, ""}},
        {kFkTarefa, "id_tarefa_destino_p -> tb_tarefas_destinos_p(id_tarefa_destino_p)",
         "id_tarefa_destino_ftp -> tb_tarefas_destinos_ftp(id_tarefa_destino_ftp)",
         "id_tarefa_destino_nuvem -> tb_tarefas_destinos_nuvem(id_tarefa_destino_nuvem)"}};

    std::map<std::string, std::string> descricoes;
    for (const auto& [nome, tab] : t) descricoes[nome] = Descreve(tab);
    return descricoes;
}

// The log table lives in a file of its own, and SQLite references can't cross files. Computer and
// task ids are therefore plain columns, and log rows outlive the task they name.
std::string LayoutEsperadoLog() {
    return Descreve({{Pk("id_tarefa_log"),
                      {"id_computador", "VARCHAR(15)", true, ""},
                      {"id_tarefa", "INTEGER", true, ""},
                      {"tarefa", "VARCHAR(100)", true, ""},
                      {"data_hora", "DATETIME", true, ""},
                      {"log", "TEXT", true, ""},
                      {"erros", "INTEGER", true, "0"},
                      {"status", "INTEGER", true, "0"}}});
}

std::string DescreveTabela(Conexao& c, const std::string& tabela) {
    Tab t;
    // Column 0 of table_info is cid: name, type, notnull, dflt_value, pk follow.
    for (const auto& l : c.Consulta("PRAGMA table_info(" + tabela + ")").linhas)
        t.colunas.push_back({l[1].AsString(), l[2].AsString(), l[3].AsInteger() != 0, l[4].AsString(),
                             l[5].AsInteger() != 0});
    // Formatted here and not through Descreve, because that function writes CASCADE by itself. The
    // delete action must come from the file, or a key declared without it would pass as correct.
    std::string texto;
    for (const auto& col : t.colunas)
        texto += col.nome + "|" + col.tipo + "|" + (col.notnull ? "1" : "0") + "|" + col.padrao + "|" +
                 (col.pk ? "1" : "0") + "\n";
    std::set<std::string> chaves;
    // foreign_key_list: id, seq, table, from, to, on_update, on_delete, match.
    for (const auto& l : c.Consulta("PRAGMA foreign_key_list(" + tabela + ")").linhas)
        chaves.insert("FK " + l[3].AsString() + " -> " + l[2].AsString() + "(" + l[4].AsString() + ") ON DELETE " +
                      l[6].AsString() + "\n");
    for (const auto& k : chaves) texto += k;
    return texto;
}

// SQLite creates sqlite_sequence on its own for AUTOINCREMENT tables, so it is no part of the
// layout. Every other table is included, so a working table left over from a rebuild changes the
// size of the map.
std::map<std::string, std::string> LayoutDoArquivo(Conexao& c) {
    std::map<std::string, std::string> layout;
    for (const auto& l :
         c.Consulta("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'").linhas)
        layout[l[0].AsString()] = DescreveTabela(c, l[0].AsString());
    return layout;
}

// Rows come in the order the query yields, so a caller who compares two results needs an ORDER BY
// in the sql.
std::vector<std::vector<Valor>> Linhas(Conexao& c, const std::string& sql) { return c.Consulta(sql).linhas; }

// A table without a counter row is absent from the map, so at() throws for it instead of giving 0.
// A NULL counter becomes -1, which keeps it apart from a stored 0; the counter tests rely on that
// difference.
std::map<std::string, int64_t> Sequencias(Conexao& c) {
    std::map<std::string, int64_t> seq;
    for (const auto& l : c.Consulta("SELECT name, seq FROM sqlite_sequence").linhas)
        seq[l[0].AsString()] = l[1].Nulo() ? -1 : l[1].AsInteger();
    return seq;
}

// sqlite3_exec stops at the first failing statement. Those before it stay in effect unless the
// script opened a transaction itself.
void ExecutaScript(Conexao& c, const std::string& sql) {
    char* erro = nullptr;
    if (sqlite3_exec(c.Handle(), sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
        // Copied before the buffer is released, since SQLite allocated it and sqlite3_free ends
        // its life. The fallback covers an error for which no text could be allocated.
        const std::string msg = erro ? erro : "erro";
        sqlite3_free(erro);
        throw ErroBanco(msg);
    }
}

Instantaneo Fotografa(Conexao& c) {
    Instantaneo foto;
    for (const auto& t :
         c.Consulta("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'").linhas) {
        const std::string tabela = t[0].AsString();
        // Creates the table's entry before any row is read, so an empty table appears with no rows
        // and can be told from one that doesn't exist.
        auto& linhas = foto[tabela];
        const auto r = c.Consulta("SELECT * FROM " + tabela);
        for (const auto& l : r.linhas) {
            // The first column has to be unique, as it is with the primary keys here; two rows
            // sharing it would merge into one. Storing values by column name lets snapshots be
            // compared although a rebuild added or moved columns.
            auto& linha = linhas[l[0].AsString()];
            for (size_t i = 0; i < r.colunas.size(); ++i) linha[r.colunas[i]] = l[i];
        }
    }
    return foto;
}

}  // namespace zel::teste
