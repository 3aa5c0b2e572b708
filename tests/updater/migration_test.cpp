// Migration of files written in older layouts: every row and its children survive, new columns get their values.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "banco_teste.h"
#include "support/program_folder.h"
#include "updater/atualiza_banco.h"
#include "updater/schema.h"

namespace zel::teste {
namespace {

// Used to write the old file and again for the update and the check, so a failure in these tests
// can't come from the password.
constexpr const char* kSenha = "senha-migracao";

// Older layouts, as earlier versions wrote them.
const char* const kOpcoesComGoogle =
    "CREATE TABLE tb_opcoes (id_computador VARCHAR(15) PRIMARY KEY NOT NULL, nome_computador VARCHAR(100), "
    "dirtemp TEXT NOT NULL, emailhost VARCHAR(100), emailport INTEGER, emaillogin VARCHAR(100), "
    "emailsenha VARCHAR(100), emailssl VARCHAR(15), emaildest VARCHAR(500), emailsomenteerros CHAR(1) NOT NULL, "
    "compactacao_compressao INTEGER NOT NULL, compactacao_senha VARCHAR(100), app_versao_email VARCHAR(100), "
    "app_versao_senha VARCHAR(32), proxy CHAR(1) NOT NULL, proxy_host TEXT, proxy_porta INTEGER NOT NULL, "
    "proxy_usuario VARCHAR(100), proxy_senha VARCHAR(100), verificarversaoauto CHAR(1) NOT NULL, "
    "versao_app VARCHAR(12), audio CHAR(1) NOT NULL, usuario VARCHAR(100), senha VARCHAR(32), "
    "google_conta TEXT, google_token TEXT)";
// Lacks incremental_ciclo_remover and executando_tarefa. The tables that reference tasks are
// already filled when this one is migrated, so losing them through a cascade would show in the row
// comparison.
const char* const kTarefasAntiga =
    "CREATE TABLE tb_tarefas (id_tarefa INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "id_computador VARCHAR(15) NOT NULL REFERENCES tb_opcoes(id_computador) ON DELETE CASCADE, "
    "nome VARCHAR(100) NOT NULL, status CHAR(1) NOT NULL, manter_copias INTEGER NOT NULL, "
    "tipo_backup INTEGER NOT NULL DEFAULT 0)";
// Left open without its closing parenthesis: the constants below append the columns of their age
// and close it. It has to stay above them, because strings in one file are initialised in the
// order they are written.
const std::string kNuvemInicio =
    "CREATE TABLE tb_tarefas_destinos_nuvem (id_tarefa_destino_nuvem INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "id_tarefa INTEGER NOT NULL REFERENCES tb_tarefas(id_tarefa) ON DELETE CASCADE, id_nuvem INTEGER NOT NULL, "
    "destino TEXT NOT NULL, id_dropbox_conta INTEGER";
const std::string kNuvemSoDropbox = kNuvemInicio + ")";
// Adds the Amazon column to the Dropbox one; both Google columns and the OneDrive column still
// have to come from the migration.
const std::string kNuvemSemGoogle = kNuvemInicio + ", id_amazons3_conta INTEGER)";
const std::string kNuvemSemPasta = kNuvemInicio + ", id_amazons3_conta INTEGER, id_google_conta INTEGER)";
// The expected layout puts id_onedrive_conta before google_folder_id. Appending the column to this
// table would place it last and fail the layout comparison, so the order matters as much as the
// presence.
const std::string kNuvemSemOneDrive =
    kNuvemInicio + ", id_amazons3_conta INTEGER, id_google_conta INTEGER, google_folder_id TEXT)";
// The old reference form: typeless destination columns, no declared references.
const char* const kArquivosFormaAntiga =
    "CREATE TABLE tb_tarefas_arquivos (id_tarefa_arquivo INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "id_tarefa INTEGER NOT NULL, id_tarefa_destino_p, id_tarefa_destino_ftp, id_tarefa_destino_nuvem, "
    "data_hora DATETIME NOT NULL, nomearquivobkp TEXT NOT NULL, tamanho BIGINT NOT NULL DEFAULT 0, "
    "google_file_id TEXT)";
// Combines both old traits: typeless destination columns without references, and no
// google_file_id. One migration has to bring the table over both differences.
const char* const kArquivosFormaAntigaSemFileId =
    "CREATE TABLE tb_tarefas_arquivos (id_tarefa_arquivo INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "id_tarefa INTEGER NOT NULL, id_tarefa_destino_p, id_tarefa_destino_ftp, id_tarefa_destino_nuvem, "
    "data_hora DATETIME NOT NULL, nomearquivobkp TEXT NOT NULL, tamanho BIGINT NOT NULL DEFAULT 0)";
// Has the current types and references and lacks just google_file_id, so it separates adding that
// column from repairing the old reference form.
const char* const kArquivosSemFileId =
    "CREATE TABLE tb_tarefas_arquivos (id_tarefa_arquivo INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "id_tarefa INTEGER NOT NULL REFERENCES tb_tarefas(id_tarefa) ON DELETE CASCADE, "
    "id_tarefa_destino_p INTEGER REFERENCES tb_tarefas_destinos_p(id_tarefa_destino_p) ON DELETE CASCADE, "
    "id_tarefa_destino_ftp INTEGER REFERENCES tb_tarefas_destinos_ftp(id_tarefa_destino_ftp) ON DELETE CASCADE, "
    "id_tarefa_destino_nuvem INTEGER REFERENCES tb_tarefas_destinos_nuvem(id_tarefa_destino_nuvem) "
    "ON DELETE CASCADE, data_hora DATETIME NOT NULL, nomearquivobkp TEXT NOT NULL, "
    "tamanho BIGINT NOT NULL DEFAULT 0)";
// Both event tables share this layout, so the name is a parameter. Without indice, the migration
// has to derive an order for the events from what the rows hold.
std::string EventosSemIndice(const std::string& tabela) {
    return "CREATE TABLE " + tabela +
           " (id_evento INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
           "id_tarefa INTEGER NOT NULL REFERENCES tb_tarefas(id_tarefa) ON DELETE CASCADE, evento TEXT NOT NULL, "
           "parametros TEXT, esperar_minutos INTEGER NOT NULL DEFAULT 0)";
}

// Each case walks this list to build its starting file, so a table taken out of it would be absent
// at the start of every case. SQLite accepts a reference to a table that is created later; the
// order that matters is the one of the inserts in InsereDados.
const std::vector<std::string> kTabelas = {
    "tb_opcoes",          "tb_amazons3_contas",        "tb_dropbox_contas",     "tb_google_contas",
    "tb_onedrive_contas", "tb_tarefas",                "tb_tarefas_agenda",     "tb_tarefas_origens",
    "tb_tarefas_origens_b", "tb_tarefas_origens_ftp",  "tb_tarefas_backups",    "tb_tarefas_destinos_ftp",
    "tb_tarefas_destinos_nuvem", "tb_tarefas_destinos_p", "tb_tarefas_arquivos", "tb_tarefas_eventos_antes",
    "tb_tarefas_eventos_depois"};

using Linha = std::vector<std::pair<std::string, Valor>>;

// Column 1 of table_info is the name. A table that doesn't exist yields an empty set, which Insere
// uses as its test for existence.
std::set<std::string> ColunasDe(Conexao& c, const std::string& tabela) {
    std::set<std::string> colunas;
    for (const auto& l : c.Consulta("PRAGMA table_info(" + tabela + ")").linhas) colunas.insert(l[1].AsString());
    return colunas;
}

// Inserts the values of the columns the table has; nothing when the table is missing.
void Insere(Conexao& c, const std::string& tabela, const Linha& linha) {
    const auto colunas = ColunasDe(c, tabela);
    // Lets InsereDados run unchanged on files that lack whole tables: the rows meant for them are
    // skipped, and the migration test later expects those tables to be empty.
    if (colunas.empty()) return;
    std::string nomes, marcas;
    std::vector<Valor> valores;
    for (const auto& [coluna, valor] : linha) {
        // Drops values for columns this layout doesn't have, so one data set serves all the
        // layouts. With kNuvemSoDropbox, for instance, cloud row 8 goes in without its
        // id_amazons3_conta of 12 and has to come out of the migration with NULL there.
        if (!colunas.count(coluna)) continue;
        // Names, markers and values grow together, so the n-th marker is bound to the n-th name.
        // Two matching columns give "id_tarefa, origem" and "?, ?".
        nomes += (nomes.empty() ? "" : ", ") + coluna;
        marcas += marcas.empty() ? "?" : ", ?";
        valores.push_back(valor);
    }
    c.Executa("INSERT INTO " + tabela + " (" + nomes + ") VALUES (" + marcas + ")", valores);
}

// One computer, two tasks and a child row of every kind.
void InsereDados(Conexao& c) {
    // Parents go in before their children, because references are checked on insert. validade_logs
    // is 45 and not the default 90, so a migration that overwrote an existing value would be
    // noticed; google_conta is stored just where the old table has that column.
    Insere(c, "tb_opcoes",
           {{"id_computador", "111"}, {"nome_computador", "PC-ANA"}, {"dirtemp", "/tmp/zel"}, {"emailhost", "smtp.x"},
            {"emailport", 587}, {"emailsomenteerros", "S"}, {"compactacao_compressao", 3}, {"proxy", "N"},
            {"proxy_porta", 8080}, {"verificarversaoauto", "S"}, {"audio", "E"}, {"usuario", "ana"},
            {"senha", "ABC"}, {"google_conta", "g@x"}, {"validade_logs", 45}});
    // The account keys 11 to 14 differ between the four account tables, so a cloud destination
    // that ended up with another provider's id would not match by chance.
    Insere(c, "tb_dropbox_contas",
           {{"id_dropbox_conta", 11}, {"id_computador", "111"}, {"dropbox_token", "dt"}, {"dropbox_conta", "d@x"},
            {"dropbox_app", 3}});
    Insere(c, "tb_amazons3_contas",
           {{"id_amazons3_conta", 12}, {"id_computador", "111"}, {"region", "sa-east-1"}, {"accesskeyid", "AK"},
            {"secretaccesskey", "SK"}, {"bucket", "bkt"}});
    // Skipped in layouts without this table. It must then be empty after the update, even though
    // the old tb_opcoes row still carries a google_conta.
    Insere(c, "tb_google_contas", {{"id_google_conta", 13}, {"id_computador", "111"}, {"conta", "g@x"}, {"token", "gt"}});
    Insere(c, "tb_onedrive_contas",
           {{"id_onedrive_conta", 14}, {"id_computador", "111"}, {"conta", "o@x"}, {"token", "ot"}});
    Insere(c, "tb_tarefas",
           {{"id_tarefa", 1}, {"id_computador", "111"}, {"nome", "Tarefa A"}, {"status", "A"}, {"manter_copias", 3},
            {"tipo_backup", 1}, {"incremental_ciclo_remover", "S"}, {"executando_tarefa", "N"}});
    // executando_tarefa is 'S' here and 'N' in the first task. Where the column already exists the
    // update has to keep the 'S'; where it is new both tasks get 'N'.
    Insere(c, "tb_tarefas",
           {{"id_tarefa", 2}, {"id_computador", "111"}, {"nome", "Tarefa B"}, {"status", "I"}, {"manter_copias", 0},
            {"tipo_backup", 0}, {"incremental_ciclo_remover", "N"}, {"executando_tarefa", "S"}});
    Insere(c, "tb_tarefas_agenda",
           {{"id_tarefa_agenda", 4}, {"id_tarefa", 1}, {"horario", "08:30"}, {"dom", "S"}, {"seg", "N"}, {"ter", "S"},
            {"qua", "N"}, {"qui", "S"}, {"sex", "N"}, {"sab", "S"}});
    // Keys 4 and 9 leave gaps, so a copy that numbered the rows afresh would be found. The weekday
    // flags alternate, and the opposite way in the two rows, so values shifted by one column would
    // be found as well.
    Insere(c, "tb_tarefas_agenda",
           {{"id_tarefa_agenda", 9}, {"id_tarefa", 2}, {"horario", "22:00"}, {"dom", "N"}, {"seg", "S"}, {"ter", "N"},
            {"qua", "S"}, {"qui", "N"}, {"sex", "S"}, {"sab", "N"}});
    Insere(c, "tb_tarefas_origens", {{"id_tarefa_origem", 3}, {"id_tarefa", 1}, {"origem", "/home/ana/*.*"}});
    Insere(c, "tb_tarefas_origens", {{"id_tarefa_origem", 6}, {"id_tarefa", 2}, {"origem", "/srv/dados/"}});
    Insere(c, "tb_tarefas_origens_b",
           {{"id_tarefa_origem_b", 2}, {"id_tarefa", 1}, {"banco_sgbd", 1}, {"banco_host", "localhost"},
            {"banco_banco", "a,b"}});
    Insere(c, "tb_tarefas_origens_ftp",
           {{"id_tarefa_origem_ftp", 5}, {"id_tarefa", 2}, {"host", "ftp.o"}, {"porta", 21}, {"login", "u"},
            {"senha", "s"}, {"passivo", "S"}, {"origem", "/in/"}});
    // Leaves out erros and status, which take their default 0, and id_tarefa_backup_full, which
    // stays NULL. The snapshot is read from the file, so these filled-in values are compared too.
    Insere(c, "tb_tarefas_backups",
           {{"id_tarefa_backup", 8}, {"id_tarefa", 1}, {"tipo_backup", "F"}, {"nomearquivobkp", "x_FULL_"},
            {"data_hora", "2024-01-02 03:04:05"}, {"sucesso", "S"}});
    Insere(c, "tb_tarefas_destinos_p", {{"id_tarefa_destino_p", 2}, {"id_tarefa", 1}, {"destino", "/mnt/bkp"}});
    Insere(c, "tb_tarefas_destinos_p", {{"id_tarefa_destino_p", 5}, {"id_tarefa", 2}, {"destino", "/mnt/b2"}});
    Insere(c, "tb_tarefas_destinos_ftp",
           {{"id_tarefa_destino_ftp", 1}, {"id_tarefa", 1}, {"host", "ftp.d"}, {"porta", 2121}, {"login", "u"},
            {"senha", "s"}, {"passivo", "N"}, {"diretorio", "/bk/"}, {"tentativas", 3},
            {"intervalo_tentativas", 1000}});
    // One destination for each kind of account, spread over both tasks. The file rows below refer
    // to keys 8 and 9, so this table has to be filled first.
    const std::vector<Linha> nuvens = {
        {{"id_tarefa_destino_nuvem", 7}, {"id_tarefa", 1}, {"id_nuvem", 0}, {"destino", "/Apps"},
         {"id_dropbox_conta", 11}},
        {{"id_tarefa_destino_nuvem", 8}, {"id_tarefa", 2}, {"id_nuvem", 2}, {"destino", "pasta"},
         {"id_amazons3_conta", 12}},
        {{"id_tarefa_destino_nuvem", 9}, {"id_tarefa", 1}, {"id_nuvem", 1}, {"destino", "g"},
         {"id_google_conta", 13}, {"google_folder_id", "pastaX"}},
        {{"id_tarefa_destino_nuvem", 10}, {"id_tarefa", 2}, {"id_nuvem", 3}, {"destino", "o"},
         {"id_onedrive_conta", 14}}};
    for (const auto& n : nuvens) Insere(c, "tb_tarefas_destinos_nuvem", n);
    // Covers a folder, an FTP and two cloud destinations, each row setting one destination and
    // leaving the others NULL. Where the references are declared, a destination lost during a
    // rebuild would take its file row with it.
    const std::vector<Linha> arquivos = {
        {{"id_tarefa_arquivo", 1}, {"id_tarefa", 1}, {"id_tarefa_destino_p", 2}, {"data_hora", "2024-01-01 10:00:00"},
         {"nomearquivobkp", "a.rar"}, {"tamanho", 100}},
        {{"id_tarefa_arquivo", 2}, {"id_tarefa", 1}, {"id_tarefa_destino_ftp", 1}, {"data_hora", "2024-01-01 11:00:00"},
         {"nomearquivobkp", "b.rar"}, {"tamanho", 200}},
        {{"id_tarefa_arquivo", 3}, {"id_tarefa", 2}, {"id_tarefa_destino_nuvem", 8},
         {"data_hora", "2024-01-01 12:00:00"}, {"nomearquivobkp", "c.rar"}, {"tamanho", 300}},
        {{"id_tarefa_arquivo", 4}, {"id_tarefa", 1}, {"id_tarefa_destino_nuvem", 9},
         {"data_hora", "2024-01-01 13:00:00"}, {"nomearquivobkp", "d.rar"}, {"tamanho", 400},
         {"google_file_id", "fid"}}};
    for (const auto& a : arquivos) Insere(c, "tb_tarefas_arquivos", a);
    Insere(c, "tb_tarefas_eventos_antes",
           {{"id_evento", 5}, {"id_tarefa", 1}, {"evento", "/bin/um"}, {"parametros", "-a"}, {"esperar_minutos", 2},
            {"indice", 1}});
    // A NULL parametros is valid in tables of an existing file, but a new file declares the column
    // NOT NULL. The indice values 1 and 2 differ from the keys 5 and 7, which shows whether
    // existing positions are kept or recalculated.
    Insere(c, "tb_tarefas_eventos_antes",
           {{"id_evento", 7}, {"id_tarefa", 1}, {"evento", "/bin/dois"}, {"parametros", nullptr}, {"indice", 2}});
    Insere(c, "tb_tarefas_eventos_depois",
           {{"id_evento", 3}, {"id_tarefa", 2}, {"evento", "/bin/tres"}, {"parametros", "x"}, {"indice", 1}});
}

// Rows the old reference form of tb_tarefas_arquivos could hold: orphans and a folder destination of 0.
void InsereOrfaos(Conexao& c) {
    // Row 20 names task 99, row 21 folder 77, row 22 FTP destination 55 and row 23 cloud
    // destination 66, none of which exist. Row 24 has folder 0 beside the existing FTP destination
    // 1, so it stays and just its 0 becomes NULL. The inserts succeed because the old form
    // declares no references.
    const std::vector<Linha> linhas = {
        {{"id_tarefa_arquivo", 20}, {"id_tarefa", 99}, {"id_tarefa_destino_p", 2}},
        {{"id_tarefa_arquivo", 21}, {"id_tarefa", 1}, {"id_tarefa_destino_p", 77}},
        {{"id_tarefa_arquivo", 22}, {"id_tarefa", 1}, {"id_tarefa_destino_ftp", 55}},
        {{"id_tarefa_arquivo", 23}, {"id_tarefa", 2}, {"id_tarefa_destino_nuvem", 66}},
        {{"id_tarefa_arquivo", 24}, {"id_tarefa", 2}, {"id_tarefa_destino_p", 0}, {"id_tarefa_destino_ftp", 1}}};
    // Takes a copy of each row on purpose: the two NOT NULL columns that all five share are
    // appended to it before the insert.
    for (auto linha : linhas) {
        linha.emplace_back("data_hora", "2024-02-01 00:00:00");
        linha.emplace_back("nomearquivobkp", "o.rar");
        Insere(c, "tb_tarefas_arquivos", linha);
    }
}

// The value a column that the old layout lacked must have after the migration.
Valor ValorDeColunaNova(const std::string& coluna, const std::map<std::string, Valor>& linha) {
    // Asked just for columns that the row didn't have before the migration. A file that already
    // held validade_logs is compared with its own 45, not with this 90.
    if (coluna == "validade_logs") return 90;
    // Expected for every cloud row, whichever provider it belongs to, and not just for the Google
    // one.
    if (coluna == "google_folder_id") return "root";
    // Events keep their relative order by taking their key as position: 5 and 7 in
    // tb_tarefas_eventos_antes, not 1 and 2.
    if (coluna == "indice") return linha.at("id_evento");
    if (coluna == "incremental_ciclo_remover" || coluna == "executando_tarefa") return "N";
    return {};  // id_amazons3_conta, id_google_conta, id_onedrive_conta, google_file_id
}

struct CasoMigracao {
    const char* nome;
    std::map<std::string, std::string> antigas;  // table -> older CREATE; "" leaves the table out
    // Set this just with a layout whose tb_tarefas_arquivos declares no references; with declared
    // ones the orphan inserts would be refused before the migration starts.
    bool formaAntigaArquivos = false;
};

void PrintTo(const CasoMigracao& caso, std::ostream* os) { *os << caso.nome; }

class Migracao : public ::testing::TestWithParam<CasoMigracao> {};

// Writes an old file, takes a snapshot, runs the update and compares twice: the layout against the
// fixed expectation, and the rows against the snapshot.
TEST_P(Migracao, PreservaTodasAsLinhasEChegaAoLayoutDeTabelaExistente) {
    const auto& caso = GetParam();
    PastaProgramaTeste pasta;
    Instantaneo antes;
    {
        // The connection lives just in this block, so the file is closed before the update opens
        // it. Only the snapshot leaves the block.
        Conexao c;
        c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha, Conexao::Modo::Cria);
        for (const auto& tabela : kTabelas) {
            // A table not named in the case is created in its current form, an empty text leaves
            // it out, and any other text is run as its older CREATE.
            const auto antiga = caso.antigas.find(tabela);
            if (antiga == caso.antigas.end()) c.Executa(esquema::CriacaoTabelaExistente(tabela));
            else if (!antiga->second.empty()) c.Executa(antiga->second);
        }
        InsereDados(c);
        if (caso.formaAntigaArquivos) InsereOrfaos(c);
        // Taken after the orphans went in, so rows 20 to 24 are part of it and their removal or
        // survival has to be accounted for below.
        antes = Fotografa(c);
    }

    EsperaGravada espera;
    std::string msg;
    ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
    EXPECT_EQ("", msg);

    Conexao c;
    c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
    const auto layout = LayoutDoArquivo(c);
    const auto esperado = LayoutEsperadoPrincipal(Familia::TabelaExistente);
    // Stops the test on a leftover or absent table. Otherwise the loop, which walks the expected
    // names, would not notice an additional one.
    ASSERT_EQ(esperado.size(), layout.size());
    for (const auto& [tabela, descricao] : esperado) EXPECT_EQ(descricao, layout.at(tabela)) << tabela;

    // Row 24 is left out of the set on purpose: it has a valid task and FTP destination and has to
    // survive.
    const std::set<std::string> orfaos = caso.formaAntigaArquivos ? std::set<std::string>{"20", "21", "22", "23"}
                                                                  : std::set<std::string>{};
    const auto depois = Fotografa(c);
    for (const auto& [tabela, linhasDepois] : depois) {
        SCOPED_TRACE(tabela);
        const auto it = antes.find(tabela);
        // The update created this table, so there is nothing to compare it with; it must not
        // contain invented rows.
        if (it == antes.end()) {
            EXPECT_TRUE(linhasDepois.empty());
            continue;
        }
        // Comparing the key sets first reveals lost, added and renumbered rows. The value
        // comparison below then deals just with keys present on both sides.
        std::set<std::string> chavesEsperadas, chaves;
        for (const auto& [chave, _] : it->second)
            if (tabela != "tb_tarefas_arquivos" || !orfaos.count(chave)) chavesEsperadas.insert(chave);
        for (const auto& [chave, _] : linhasDepois) chaves.insert(chave);
        EXPECT_EQ(chavesEsperadas, chaves);
        for (const auto& [chave, linha] : linhasDepois) {
            if (!it->second.count(chave)) continue;
            const auto& velha = it->second.at(chave);
            // Walks the columns of the migrated row, so a column the migration dropped, such as
            // google_conta of tb_opcoes, is not asked for.
            for (const auto& [coluna, valor] : linha) {
                Valor esperadoValor =
                    velha.count(coluna) ? velha.at(coluna) : ValorDeColunaNova(coluna, velha);
                // A folder key of 0 meant no folder in the old form, but a declared reference
                // would look for a destination 0. NULL is exempt from that check, so row 24 is
                // expected with NULL.
                if (tabela == "tb_tarefas_arquivos" && coluna == "id_tarefa_destino_p" && esperadoValor == Valor(0))
                    esperadoValor = Valor();
                EXPECT_EQ(esperadoValor, valor) << "linha " << chave << ", coluna " << coluna;
            }
        }
    }
    // Foreign keys are enforced again and hold.
    EXPECT_EQ(1, c.Escalar("PRAGMA foreign_keys").AsInteger());
    EXPECT_TRUE(c.Consulta("PRAGMA foreign_key_check").linhas.empty());
}

// The first case joins nearly all the old traits in one file, and the others isolate one or two,
// so a failure there points to a single step. Where a destination table is left out,
// tb_tarefas_arquivos is left out as well, because its rows would refer to destinations that were
// not inserted.
INSTANTIATE_TEST_SUITE_P(
    LayoutsAntigos, Migracao,
    ::testing::Values(
        CasoMigracao{"MaisAntigo",
                     {{"tb_opcoes", kOpcoesComGoogle},
                      {"tb_tarefas", kTarefasAntiga},
                      {"tb_tarefas_destinos_nuvem", kNuvemSoDropbox},
                      {"tb_tarefas_arquivos", kArquivosFormaAntigaSemFileId},
                      {"tb_tarefas_eventos_antes", EventosSemIndice("tb_tarefas_eventos_antes")},
                      {"tb_tarefas_eventos_depois", EventosSemIndice("tb_tarefas_eventos_depois")},
                      {"tb_amazons3_contas", ""},
                      {"tb_google_contas", ""},
                      {"tb_onedrive_contas", ""},
                      {"tb_tarefas_backups", ""},
                      {"tb_tarefas_origens_b", ""},
                      {"tb_tarefas_origens_ftp", ""}},
                     true},
        CasoMigracao{"SemOneDrive",
                     {{"tb_onedrive_contas", ""}, {"tb_tarefas_destinos_nuvem", kNuvemSemOneDrive}}},
        CasoMigracao{"OpcoesComGoogleConta", {{"tb_opcoes", kOpcoesComGoogle}, {"tb_tarefas", kTarefasAntiga}}},
        CasoMigracao{"NuvemSemAmazonS3", {{"tb_tarefas_destinos_nuvem", kNuvemSoDropbox}}},
        CasoMigracao{"NuvemSemGoogleConta", {{"tb_tarefas_destinos_nuvem", kNuvemSemGoogle}}},
        CasoMigracao{"NuvemSemPastaGoogle", {{"tb_tarefas_destinos_nuvem", kNuvemSemPasta}}},
        CasoMigracao{"EventosSemIndice",
                     {{"tb_tarefas_eventos_antes", EventosSemIndice("tb_tarefas_eventos_antes")},
                      {"tb_tarefas_eventos_depois", EventosSemIndice("tb_tarefas_eventos_depois")}}},
        CasoMigracao{"ArquivosFormaAntiga", {{"tb_tarefas_arquivos", kArquivosFormaAntiga}}, true},
        CasoMigracao{"ArquivosSemGoogleFileId", {{"tb_tarefas_arquivos", kArquivosSemFileId}}},
        CasoMigracao{"TabelasFaltando",
                     {{"tb_tarefas_agenda", ""},
                      {"tb_tarefas_backups", ""},
                      {"tb_tarefas_destinos_ftp", ""},
                      {"tb_tarefas_origens", ""},
                      {"tb_tarefas_arquivos", ""},
                      {"tb_google_contas", ""}}}),
    [](const ::testing::TestParamInfo<CasoMigracao>& caso) { return std::string(caso.param.nome); });

// A rebuild that cannot finish leaves the old table with all its rows; later steps still run.
struct CasoFalha {
    const char* nome;
    // Unlike in CasoMigracao, each text given here is executed as it stands, so an entry has to be
    // a complete CREATE statement; there is no way to leave a table out.
    std::map<std::string, std::string> antigas;
    std::string tabela;         // the table whose rebuild fails
    std::string sqlDaFalha;     // inserted after the data, makes the copy fail
    std::string trechoMensagem; // part of the driver's or the check's message
    bool arquivosSemFileId = false;  // a later step (google_file_id) must still have run
};

void PrintTo(const CasoFalha& caso, std::ostream* os) { *os << caso.nome; }

class ReconstrucaoQueFalha : public ::testing::TestWithParam<CasoFalha> {};

// Builds the file as the migration test does, then adds one row that the new layout can't take.
// The failed rebuild has to be undone completely, while the update goes on with its other steps
// and returns false at the end.
TEST_P(ReconstrucaoQueFalha, MantemATabelaAntigaEDevolveFalso) {
    const auto& caso = GetParam();
    PastaProgramaTeste pasta;
    Instantaneo antes;
    std::string layoutAntes;
    {
        Conexao c;
        c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha, Conexao::Modo::Cria);
        for (const auto& tabela : kTabelas) {
            const auto antiga = caso.antigas.find(tabela);
            c.Executa(antiga == caso.antigas.end() ? esquema::CriacaoTabelaExistente(tabela) : antiga->second);
        }
        InsereDados(c);
        // Runs before the snapshot, so the offending row itself belongs to what must still be
        // there afterwards.
        c.Executa(caso.sqlDaFalha);
        antes = Fotografa(c);
        layoutAntes = DescreveTabela(c, caso.tabela);
    }

    EsperaGravada espera;
    std::string msg;
    EXPECT_FALSE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg));
    // The message has to name both the table and the cause, since false alone doesn't tell which
    // of the rebuilds failed.
    EXPECT_NE(std::string::npos, msg.find(caso.tabela)) << msg;
    EXPECT_NE(std::string::npos, msg.find(caso.trechoMensagem)) << msg;

    Conexao c;
    c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
    // The old layout must be back exactly, including the nullable column or the undeclared
    // reference that caused the failure.
    EXPECT_EQ(layoutAntes, DescreveTabela(c, caso.tabela));
    const auto depois = Fotografa(c);
    EXPECT_EQ(antes.at(caso.tabela), depois.at(caso.tabela));
    // These tables hang on tb_tarefas through cascading references, so rows lost from them would
    // mean that the failed run had deleted tasks along the way.
    for (const char* filha : {"tb_tarefas_agenda", "tb_tarefas_origens", "tb_tarefas_destinos_p"})
        EXPECT_EQ(antes.at(filha), depois.at(filha)) << filha;
    // Looks for working tables that a half-finished rebuild left behind; one of them could collide
    // with the next attempt.
    EXPECT_TRUE(c.Escalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%novo%' OR name LIKE '%old%'")
                    .AsInteger() == 0);
    EXPECT_EQ(1, c.Escalar("PRAGMA foreign_keys").AsInteger());
    if (caso.arquivosSemFileId) {
        // The line reads as a nullable TEXT column without default that is no key, which is how
        // the later step adds it.
        EXPECT_NE(std::string::npos, DescreveTabela(c, "tb_tarefas_arquivos").find("google_file_id|TEXT|0||0"));
        // Only the number of rows is compared, because each row has gained the new column and no
        // longer equals its snapshot.
        EXPECT_EQ(antes.at("tb_tarefas_arquivos").size(), depois.at("tb_tarefas_arquivos").size());
    }
    // The log file was still looked after.
    EXPECT_TRUE(std::filesystem::exists(pasta.Arquivo("zelbackup_log.db3")));
}

// The two cases fail at different points. In the first the copy itself is refused, at row 30 with
// its NULL id_nuvem; in the second the copy works and the reference check finds row 40 with task
// 99. The old typeless form drops such a row, as with row 20 in InsereOrfaos, but here the table
// keeps it and the rebuild is given up.
INSTANTIATE_TEST_SUITE_P(
    Falhas, ReconstrucaoQueFalha,
    ::testing::Values(
        // id_nuvem was nullable in this old table; the new one refuses the NULL.
        CasoFalha{"CopiaRecusada",
                  {{"tb_tarefas_destinos_nuvem",
                    "CREATE TABLE tb_tarefas_destinos_nuvem (id_tarefa_destino_nuvem INTEGER PRIMARY KEY "
                    "AUTOINCREMENT NOT NULL, id_tarefa INTEGER NOT NULL REFERENCES tb_tarefas(id_tarefa) ON DELETE "
                    "CASCADE, id_nuvem INTEGER, destino TEXT NOT NULL, id_dropbox_conta INTEGER, "
                    "id_amazons3_conta INTEGER, id_google_conta INTEGER)"},
                   {"tb_tarefas_arquivos", kArquivosSemFileId}},
                  "tb_tarefas_destinos_nuvem",
                  "INSERT INTO tb_tarefas_destinos_nuvem (id_tarefa_destino_nuvem, id_tarefa, destino) "
                  "VALUES (30, 1, 'sem provedor')",
                  "NOT NULL",
                  true},
        // This old table did not declare its task reference; the rebuilt one would hold a row without its task.
        CasoFalha{"ReferenciaQuebrada",
                  {{"tb_tarefas_arquivos",
                    "CREATE TABLE tb_tarefas_arquivos (id_tarefa_arquivo INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                    "id_tarefa INTEGER NOT NULL, "
                    "id_tarefa_destino_p INTEGER REFERENCES tb_tarefas_destinos_p(id_tarefa_destino_p) ON DELETE "
                    "CASCADE, data_hora DATETIME NOT NULL, nomearquivobkp TEXT NOT NULL, "
                    "tamanho BIGINT NOT NULL DEFAULT 0)"}},
                  "tb_tarefas_arquivos",
                  "INSERT INTO tb_tarefas_arquivos (id_tarefa_arquivo, id_tarefa, data_hora, nomearquivobkp) "
                  "VALUES (40, 99, 'x', 'y')",
                  "tb_tarefas"}),
    [](const ::testing::TestParamInfo<CasoFalha>& caso) { return std::string(caso.param.nome); });

}  // namespace
}  // namespace zel::teste
