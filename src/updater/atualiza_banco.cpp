/*
 * Brings the main SQLite database and the log database up to the current table layout, creating a
 * file that is missing. In an existing main file, AtualizadorBanco creates missing tables,
 * searches the stored CREATE statements for signs of an old layout, rebuilds those tables by
 * copying their rows, and finally resets the key counters. A failed step is recorded in Falhas,
 * which both databases share, and the next step still runs, whereas an existing file that cannot
 * be opened ends the run.
 */
#include "updater/atualiza_banco.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/seams.h"
#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/database.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "updater/schema.h"

namespace zel {
namespace {

constexpr std::chrono::milliseconds kEsperaCriacao{2000};

bool ArquivoExiste(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0;
}

// Keeps the first failure of the run; later steps still run.
class Falhas {
public:
    void Registra(const std::string& texto) {
        // Later failures are dropped, so the caller reads the one that came first, since the
        // others may only follow from it.
        if (primeira_.empty()) primeira_ = UmaLinha(texto);
    }
    void Tabela(const std::string& tabela, const std::exception& e) {
        Registra("Erro ao atualizar a tabela " + tabela + ": " + e.what());
    }
    bool Vazia() const { return primeira_.empty(); }
    const std::string& Primeira() const { return primeira_; }

private:
    std::string primeira_;
};

// A table to rebuild. Every column the old and the new layout share is copied; a new column the old table
// lacks takes its default, or the expression given here ('root', id_evento, ...).
struct Copia {
    std::string tabela;
    std::map<std::string, std::string> seFaltar;
};

// The SELECT expression that copies a shared column. A folder destination of 0 was the old "none" in
// tb_tarefas_arquivos; the declared reference cannot hold it, so it becomes NULL.
std::string ExpressaoDeCopia(const std::string& tabela, const std::string& coluna) {
    if (tabela == "tb_tarefas_arquivos" && coluna == "id_tarefa_destino_p") return "NULLIF(id_tarefa_destino_p, 0)";
    return coluna;
}

const Copia kNuvemComPastaRaiz{"tb_tarefas_destinos_nuvem", {{"google_folder_id", "'root'"}}};

class AtualizadorBanco {
public:
    AtualizadorBanco(Conexao& conexao, Falhas& falhas) : c_(conexao), falhas_(falhas) {}

    // Missing tables are created before the layout tests, because Contem is also false for a
    // missing table and the rebuild would then have nothing to read. A rebuild takes its layout
    // from CriacaoTabelaExistente, so one made for a missing column can bring other columns too,
    // and the later tests for them then do nothing.
    void Executa() {
        static const char* const passos2a6[] = {"tb_dropbox_contas", "tb_amazons3_contas", "tb_google_contas",
                                                "tb_tarefas", "tb_tarefas_destinos_nuvem"};
        static const char* const passos8a18[] = {
            "tb_tarefas_agenda",        "tb_tarefas_arquivos",       "tb_tarefas_backups",
            "tb_tarefas_destinos_ftp",  "tb_tarefas_destinos_nuvem", "tb_tarefas_destinos_p",
            "tb_tarefas_eventos_antes", "tb_tarefas_eventos_depois", "tb_tarefas_origens",
            "tb_tarefas_origens_b",     "tb_tarefas_origens_ftp"};

        CriaSeFaltar("tb_opcoes");
        for (const char* tabela : passos2a6) CriaSeFaltar(tabela);

        bool semOneDrive = false;
        Passo("tb_onedrive_contas", [&] {
            semOneDrive = !Existe("tb_onedrive_contas");
            if (semOneDrive) Cria("tb_onedrive_contas");
        });
        if (semOneDrive)
            Passo("tb_tarefas_destinos_nuvem", [&] { Reconstroi({kNuvemComPastaRaiz}); });

        for (const char* tabela : passos8a18) CriaSeFaltar(tabela);

        Passo("tb_opcoes", [&] {
            if (Contem("tb_opcoes", "google_conta")) ReconstroiQuatroTabelas();
        });
        Passo("tb_opcoes", [&] {
            // SQLite accepts a NOT NULL column here only with a default that is not null; the rows
            // already there read 90. The new column also enters the stored CREATE text, so the
            // next run finds it.
            if (!Contem("tb_opcoes", "validade_logs"))
                c_.Executa("ALTER TABLE tb_opcoes ADD validade_logs INTEGER NOT NULL DEFAULT 90;");
        });
        Passo("tb_tarefas_destinos_nuvem", [&] {
            if (!Contem("tb_tarefas_destinos_nuvem", "id_amazons3_conta")) Reconstroi({kNuvemComPastaRaiz});
        });
        for (const char* eventos : {"tb_tarefas_eventos_antes", "tb_tarefas_eventos_depois"}) {
            Passo(eventos, [&] {
                // Each event takes its own id as indice: the row with id_evento 7 gets 7, so
                // ordering by indice keeps the order of the ids.
                if (!Contem(eventos, "indice")) Reconstroi({{eventos, {{"indice", "id_evento"}}}});
            });
        }
        Passo("tb_tarefas_destinos_nuvem", [&] {
            if (!Contem("tb_tarefas_destinos_nuvem", "id_google_conta")) Reconstroi({kNuvemComPastaRaiz});
        });
        Passo("tb_tarefas_destinos_nuvem", [&] {
            if (!Contem("tb_tarefas_destinos_nuvem", "google_folder_id")) Reconstroi({kNuvemComPastaRaiz});
        });
        Passo("tb_tarefas_arquivos", [&] {
            if (Contem("tb_tarefas_arquivos", "id_tarefa_destino_p,"))
                Reconstroi({{"tb_tarefas_arquivos", {}}}, [&] { RemoveArquivosOrfaos(); });
        });
        Passo("tb_tarefas_arquivos", [&] {
            if (!Contem("tb_tarefas_arquivos", "google_file_id")) Reconstroi({{"tb_tarefas_arquivos", {}}});
        });
        CriaSeFaltar("tb_tarefas_arquivos");
        ReiniciaSequencias();
    }

private:
    // Runs one unit of work; a failure is recorded and the run goes on.
    void Passo(const std::string& tabela, const std::function<void()>& trabalho) {
        try {
            trabalho();
        } catch (const std::exception& e) {
            falhas_.Tabela(tabela, e);
        }
    }

    bool Existe(const std::string& tabela) {
        return !c_.Consulta("select * from sqlite_master where tbl_name = ?", {tabela}).linhas.empty();
    }

    bool Contem(const std::string& tabela, const std::string& palavra) {
        // Searches the text of the CREATE statement, not a list of columns, so part of a longer
        // name matches too: google_conta is found in id_google_conta. LIKE ignores the case of
        // ASCII letters and takes each underscore as any one character.
        return !c_.Consulta("select * from sqlite_master where tbl_name = ? and sql like ?",
                            {tabela, "%" + palavra + "%"})
                    .linhas.empty();
    }

    void Cria(const std::string& tabela) { c_.Executa(esquema::CriacaoTabelaExistente(tabela)); }

    void CriaSeFaltar(const std::string& tabela) {
        Passo(tabela, [&] {
            if (!Existe(tabela)) Cria(tabela);
        });
    }

    std::set<std::string> ColunasDe(const std::string& tabela) {
        std::set<std::string> colunas;
        // The table name is one of ours (PRAGMA takes no parameters).
        const auto info = c_.Consulta("PRAGMA table_info(" + tabela + ")");
        const int nome = info.Coluna("name");
        for (const auto& linha : info.linhas) colunas.insert(linha[nome].AsString());
        return colunas;
    }

    using Violacao = std::tuple<std::string, int64_t, std::string>;
    std::set<Violacao> Violacoes() {
        std::set<Violacao> violacoes;
        for (const auto& linha : c_.Consulta("PRAGMA foreign_key_check").linhas)
            violacoes.emplace(linha[0].AsString(), linha[1].AsInteger(), linha[2].AsString());
        return violacoes;
    }

    // Rebuilds the tables in one transaction with foreign-key enforcement off, so rows of the tables that refer
    // to them are neither repointed nor deleted: each new table is created under a temporary name and filled,
    // the old ones are dropped, the new ones take their names. Any failure rolls everything back.
    void Reconstroi(const std::vector<Copia>& copias, const std::function<void()>& antes = {}) {
        c_.Executa("PRAGMA foreign_keys = OFF");
        try {
            c_.Transacao([&] {
                const auto violacoesAntes = Violacoes();
                if (antes) antes();
                for (const auto& copia : copias) CopiaTabela(copia);
                // The old names must be free before the renames. Other tables refer to their
                // parents by name, so they find the new table under the old name.
                for (auto it = copias.rbegin(); it != copias.rend(); ++it) c_.Executa("DROP TABLE " + it->tabela);
                for (const auto& copia : copias)
                    c_.Executa("ALTER TABLE " + NomeTemporario(copia.tabela) + " RENAME TO " + copia.tabela);
                // Only violations that were not there at the start stop the rebuild. If row 12 of
                // a table already pointed at a missing parent, it is in both sets and passes; if
                // it appears only now, the throw undoes the whole rebuild.
                for (const auto& v : Violacoes())
                    if (!violacoesAntes.count(v))
                        throw ErroBanco("a reconstrução deixaria a linha " + std::to_string(std::get<1>(v)) +
                                        " de " + std::get<0>(v) + " sem a linha referida em " + std::get<2>(v));
            });
        } catch (...) {
            c_.Executa("PRAGMA foreign_keys = ON");
            throw;
        }
        c_.Executa("PRAGMA foreign_keys = ON");
    }

    static std::string NomeTemporario(const std::string& tabela) { return tabela + "_novo"; }

    void CopiaTabela(const Copia& copia) {
        const std::string temporaria = NomeTemporario(copia.tabela);
        std::string criacao = esquema::CriacaoTabelaExistente(copia.tabela);
        // The schema text must begin exactly with this heading, because its length alone decides
        // how much is replaced. The rest, including references to other tables, keeps the final
        // names.
        const std::string cabecalho = "CREATE TABLE " + copia.tabela + " (";
        criacao.replace(0, cabecalho.size(), "CREATE TABLE " + temporaria + " (");
        c_.Executa("DROP TABLE IF EXISTS " + temporaria);
        c_.Executa(criacao);

        const auto antigas = ColunasDe(copia.tabela);
        std::string destinos, expressoes;
        // Both lists grow together, so the nth expression fills the nth column. A column found
        // only in the old table is not copied. For tb_tarefas_eventos_antes without indice,
        // id_evento is paired with itself and indice with id_evento again.
        for (const auto& coluna : ColunasDe(temporaria)) {
            std::string expressao;
            if (antigas.count(coluna)) expressao = ExpressaoDeCopia(copia.tabela, coluna);
            else if (const auto it = copia.seFaltar.find(coluna); it != copia.seFaltar.end()) expressao = it->second;
            else continue;
            destinos += (destinos.empty() ? "" : ", ") + coluna;
            expressoes += (expressoes.empty() ? "" : ", ") + expressao;
        }
        c_.Executa("INSERT INTO " + temporaria + " (" + destinos + ") SELECT " + expressoes + " FROM " +
                   copia.tabela);
    }

    // tb_opcoes with the Google account of the old layout: four tables at once. The orphan rows of an old
    // tb_tarefas_arquivos go first, as in its own rebuild, since the rebuilt table declares its references.
    void ReconstroiQuatroTabelas() {
        const bool arquivosFormaAntiga = Contem("tb_tarefas_arquivos", "id_tarefa_destino_p,");
        Reconstroi({{"tb_opcoes", {}}, {"tb_tarefas", {}}, kNuvemComPastaRaiz, {"tb_tarefas_arquivos", {}}}, [&] {
            if (arquivosFormaAntiga) RemoveArquivosOrfaos();
        });
    }

    // Removes the rows whose task or destination no longer exists; once copied, they would break
    // the newly declared references and undo the rebuild. Rows without a destination stay: those
    // with NULL, and those with 0 in id_tarefa_destino_p, which ExpressaoDeCopia turns into NULL.
    // A 5 there stays 5 and needs a destination 5.
    void RemoveArquivosOrfaos() {
        c_.Executa("DELETE FROM tb_tarefas_arquivos WHERE id_tarefa NOT IN (SELECT id_tarefa FROM tb_tarefas)");
        c_.Executa(
            "DELETE FROM tb_tarefas_arquivos WHERE id_tarefa_destino_p IS NOT NULL AND id_tarefa_destino_p <> 0 "
            "AND id_tarefa_destino_p NOT IN (SELECT id_tarefa_destino_p FROM tb_tarefas_destinos_p)");
        c_.Executa(
            "DELETE FROM tb_tarefas_arquivos WHERE id_tarefa_destino_ftp IS NOT NULL "
            "AND id_tarefa_destino_ftp NOT IN (SELECT id_tarefa_destino_ftp FROM tb_tarefas_destinos_ftp)");
        c_.Executa(
            "DELETE FROM tb_tarefas_arquivos WHERE id_tarefa_destino_nuvem IS NOT NULL "
            "AND id_tarefa_destino_nuvem NOT IN (SELECT id_tarefa_destino_nuvem FROM tb_tarefas_destinos_nuvem)");
    }

    // The next key of each table follows its largest present key (tb_google_contas is left as it is).
    void ReiniciaSequencias() {
        static const std::pair<const char*, const char*> maximo[] = {
            {"tb_onedrive_contas", "id_onedrive_conta"},   {"tb_amazons3_contas", "id_amazons3_conta"},
            {"tb_dropbox_contas", "id_dropbox_conta"},     {"tb_tarefas", "id_tarefa"},
            {"tb_tarefas_agenda", "id_tarefa_agenda"}};
        static const std::pair<const char*, const char*> maximoOuZero[] = {
            {"tb_tarefas_arquivos", "id_tarefa_arquivo"},
            {"tb_tarefas_backups", "id_tarefa_backup"},
            {"tb_tarefas_destinos_ftp", "id_tarefa_destino_ftp"},
            {"tb_tarefas_destinos_nuvem", "id_tarefa_destino_nuvem"},
            {"tb_tarefas_destinos_p", "id_tarefa_destino_p"},
            {"tb_tarefas_eventos_antes", "id_evento"},
            {"tb_tarefas_eventos_depois", "id_evento"},
            {"tb_tarefas_origens", "id_tarefa_origem"},
            {"tb_tarefas_origens_b", "id_tarefa_origem_b"},
            {"tb_tarefas_origens_ftp", "id_tarefa_origem_ftp"}};
        for (const auto& [tabela, chave] : maximo)
            Passo(tabela, [&] {
                c_.Executa(std::string("UPDATE sqlite_sequence SET seq = (SELECT max(") + chave + ") FROM " + tabela +
                               ") WHERE name = ?",
                           {tabela});
            });
        // Here coalesce gives 0 for an empty table, whose next key is then 1; max alone would give
        // NULL.
        for (const auto& [tabela, chave] : maximoOuZero)
            Passo(tabela, [&] {
                c_.Executa(std::string("UPDATE sqlite_sequence SET seq = (SELECT coalesce(max(") + chave + "), 0) FROM " +
                               tabela + ") WHERE name = ?",
                           {tabela});
            });
    }

    Conexao& c_;
    Falhas& falhas_;
};

// Creates a missing database file with its tables; the file must come out encrypted.
void CriaArquivo(const std::string& caminho, const std::string& senha, Espera& espera,
                 const std::vector<std::pair<std::string, std::string>>& tabelas, Falhas& falhas) {
    try {
        Conexao c;
        c.Abre(caminho, senha, Conexao::Modo::Cria);
    } catch (const std::exception& e) {
        falhas.Registra("Erro ao criar o banco de dados " + caminho + ": " + e.what());
        return;
    }
    espera.Dorme(kEsperaCriacao);
    Conexao c;
    try {
        c.Abre(caminho, senha);
    } catch (const std::exception& e) {
        falhas.Registra("Erro ao abrir o banco de dados " + caminho + ": " + e.what());
        return;
    }
    for (const auto& [tabela, criacao] : tabelas) {
        try {
            c.Executa(criacao);
        } catch (const std::exception& e) {
            falhas.Tabela(tabela, e);
        }
    }
    // Closed before the check, so that it reads a file no longer being written and the removal
    // does not hit an open database.
    c.Fecha();
    if (ArquivoSemCriptografia(caminho)) {
        // Nothing but empty tables is in it yet: remove it so the next run creates it again.
        ::unlink(caminho.c_str());
        falhas.Registra("O banco de dados " + caminho + " não foi criptografado e foi removido.");
    }
}

void AtualizaPrincipal(const std::string& caminho, const std::string& senha, Espera& espera, Falhas& falhas) {
    if (!ArquivoExiste(caminho)) {
        CriaArquivo(caminho, senha, espera, esquema::CriacaoArquivoNovo(), falhas);
        return;
    }
    Conexao c;
    c.Abre(caminho, senha);  // a wrong password or a damaged file ends the whole run
    AtualizadorBanco(c, falhas).Executa();
}

void AtualizaLog(const std::string& caminho, const std::string& senha, Espera& espera, Falhas& falhas) {
    if (!ArquivoExiste(caminho)) {
        CriaArquivo(caminho, senha, espera, {{"tb_tarefas_log", esquema::CriacaoLog()}}, falhas);
        return;
    }
    Conexao c;
    c.Abre(caminho, senha);
    // Any object in the file counts as a finished log database. An empty one, as left by a run
    // that stopped between creating the file and its table, gets the table now.
    if (!c.Consulta("select * from sqlite_master").linhas.empty()) return;
    try {
        c.Executa(esquema::CriacaoLog());
    } catch (const std::exception& e) {
        falhas.Tabela("tb_tarefas_log", e);
    }
}

}  // namespace

// True with an empty Msg means that nothing failed. Recorded failures give false and the first
// text. An exception that gets this far, such as a wrong password for an existing file, gives
// false and its own text instead; coming from the main database, it leaves the log database
// untouched in that run.
bool AtualizaBancoDados(const std::string& pasta, const std::string& senha, Espera& espera, std::string& Msg) {
    Msg.clear();
    const std::string base = ComBarra(pasta);
    try {
        Falhas falhas;
        AtualizaPrincipal(base + kArquivoBancoPrincipal, senha, espera, falhas);
        AtualizaLog(base + kArquivoBancoLog, senha, espera, falhas);
        Msg = falhas.Primeira();
        return falhas.Vazia();
    } catch (const std::exception& e) {
        Msg = UmaLinha(e.what());
        FuncaoOnException(e, "AtualizaBancoDados");
        return false;
    }
}

}  // namespace zel
