/*
 * Loads, saves, deletes and copies backup tasks with their detail rows: schedules, sources,
 * destinations and events. One tuple of table descriptions, walked by ParaCadaDetalhe, drives
 * loading, saving, deleting and copying, so a detail table's columns, row reader and error text
 * are stated in a single place. A load turns query rows into structs through Registro; a save
 * turns the structs back into values in column order and compares them with the stored rows. Task
 * rows are matched by task id and computer id together. Saves and deletes run inside a transaction
 * and hand back the index files that became stale, leaving their removal to the caller.
 */
#include "shared/repositorio_tarefas.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zel {
namespace {

// One row of a query read by column name; NULL reads as "" or 0.
class Registro {
public:
    Registro(const ResultadoConsulta& resultado, const std::vector<Valor>& valores)
        : resultado_(resultado), valores_(valores) {}

    // A column absent from the result throws ErroBanco, while a NULL value does not, so a reader
    // that asks for a column its query did not select fails instead of reading "".
    const Valor& operator[](const char* coluna) const {
        const int i = resultado_.Coluna(coluna);
        if (i < 0) throw ErroBanco(std::string("A coluna ") + coluna + " não existe.");
        return valores_[static_cast<size_t>(i)];
    }
    // Lets a reader serve queries with and without a column; LeDestinoNuvem uses it to tell the
    // joined query from a plain select.
    bool Tem(const char* coluna) const { return resultado_.Coluna(coluna) >= 0; }
    std::string Texto(const char* coluna) const { return (*this)[coluna].AsString(); }
    // The text, noting the column in nulas when it is NULL.
    std::string Texto(const char* coluna, ColunasNulas& nulas) const {
        // Only the note tells the two cases apart: the text returned is "" for NULL as well as for
        // an empty string.
        if ((*this)[coluna].Nulo()) nulas.insert(coluna);
        return Texto(coluna);
    }
    int Inteiro(const char* coluna) const { return static_cast<int>((*this)[coluna].AsInteger()); }

private:
    // Only references are held, so the result and its row must outlive the Registro. The readers
    // copy what they need into the struct they return.
    const ResultadoConsulta& resultado_;
    const std::vector<Valor>& valores_;
};

// Id 0 means no account and is stored as NULL; Inteiro reads that NULL back as 0, so the value
// survives a save and a load.
Valor IdOuNulo(int id) { return id != 0 ? Valor(id) : Valor(); }
// The counterpart of LeAgenda, which takes exactly "S" as true and anything else as false.
Valor SimNao(bool sim) { return Valor(sim ? "S" : "N"); }

// Which index file a row of a detail table owns.
enum class Indice { Nenhum, Arquivos, Ftp };

// A detail list of DadosTarefa and its table.
template <typename Linha>
struct Detalhe {
    // The names of table, key, order and columns are joined into the SQL text as they are, so they
    // have to be fixed literals; values go in as parameters.
    const char* tabela;
    const char* chave;
    const char* ordem;  // the lists' order; the key breaks ties
    // A pointer to member, so the same description reaches this list in whichever DadosTarefa is
    // being loaded, saved or copied.
    std::vector<Linha> DadosTarefa::*lista;
    // A key above 0 names a stored row; 0 or less marks a row still to be inserted.
    int Linha::*campoChave;
    std::vector<const char*> colunas;  // written on insert and update, besides id_tarefa
    Linha (*le)(const Registro&);
    std::vector<Valor> (*valores)(const Linha&);  // in the order of colunas
    const char* (*prefixoErro)(const std::vector<Valor>& valores);  // the message's start when writing a row fails
    // Rows of a table left at Nenhum are never reported as having a stale index.
    Indice indice = Indice::Nenhum;
    std::vector<const char*> colunasDoIndice = {};  // a change in one of them makes the index file stale
    bool (*removivel)(const Registro&) = nullptr;    // nullptr: every row missing from the list is deleted
};

LinhaAgenda LeAgenda(const Registro& r) {
    LinhaAgenda a;
    a.id_tarefa_agenda = r.Inteiro("id_tarefa_agenda");
    a.id_tarefa = r.Inteiro("id_tarefa");
    a.horario = r.Texto("horario");
    // dias[i] is read from kColunasDias[i] but written in the order of the column list in
    // Detalhes, dom to sab. The two orders must agree, or a save would move the task to other
    // weekdays.
    for (size_t i = 0; i < kColunasDias.size(); ++i) a.dias[i] = r.Texto(kColunasDias[i]) == "S";
    return a;
}

LinhaOrigemArquivo LeOrigem(const Registro& r) {
    LinhaOrigemArquivo o;
    o.id_tarefa_origem = r.Inteiro("id_tarefa_origem");
    o.id_tarefa = r.Inteiro("id_tarefa");
    o.origem = r.Texto("origem");
    return o;
}

LinhaOrigemBanco LeOrigemBanco(const Registro& r) {
    LinhaOrigemBanco b;
    b.id_tarefa_origem_b = r.Inteiro("id_tarefa_origem_b");
    b.id_tarefa = r.Inteiro("id_tarefa");
    // A kind that is no whole number names no engine.
    if (!InteiroNoIntervalo(r["banco_sgbd"], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                            b.banco_sgbd))
        b.banco_sgbd = -1;
    // The text columns note their NULLs in b.nulas, so a user of the row can tell a column never
    // filled from one holding "".
    b.banco_path_sgdb = r.Texto("banco_path_sgdb", b.nulas);
    b.banco_host = r.Texto("banco_host", b.nulas);
    b.banco_porta = r.Inteiro("banco_porta");
    b.banco_login = r.Texto("banco_login", b.nulas);
    b.banco_senha = r.Texto("banco_senha", b.nulas);
    b.banco_banco = r.Texto("banco_banco", b.nulas);
    b.banco_schema = r.Texto("banco_schema", b.nulas);
    b.banco_teste_restore = r.Texto("banco_teste_restore", b.nulas);
    b.banco_backup_todos = r.Texto("banco_backup_todos", b.nulas);
    return b;
}

// The server columns an FTP source and an FTP destination share.
template <typename Linha>
void LeServidorFtp(const Registro& r, Linha& f) {
    // Works for any row type that has these field names; the key and the directory column differ
    // between source and destination and stay with the callers.
    f.id_tarefa = r.Inteiro("id_tarefa");
    f.host = r.Texto("host");
    f.porta = r.Inteiro("porta");
    f.login = r.Texto("login");
    f.senha = r.Texto("senha");
    f.passivo = r.Texto("passivo");
}

LinhaOrigemFtp LeOrigemFtp(const Registro& r) {
    LinhaOrigemFtp f;
    f.id_tarefa_origem_ftp = r.Inteiro("id_tarefa_origem_ftp");
    LeServidorFtp(r, f);
    f.origem = r.Texto("origem");
    return f;
}

LinhaDestinoPasta LeDestinoPasta(const Registro& r) {
    LinhaDestinoPasta d;
    d.id_tarefa_destino_p = r.Inteiro("id_tarefa_destino_p");
    d.id_tarefa = r.Inteiro("id_tarefa");
    d.destino = r.Texto("destino");
    return d;
}

LinhaDestinoFtp LeDestinoFtp(const Registro& r) {
    LinhaDestinoFtp f;
    f.id_tarefa_destino_ftp = r.Inteiro("id_tarefa_destino_ftp");
    LeServidorFtp(r, f);
    f.diretorio = r.Texto("diretorio");
    // Taken as the full integer, without the narrowing to int that Inteiro does for the other
    // numbers.
    f.intervalo_tentativas = r["intervalo_tentativas"].AsInteger();
    f.tentativas = r.Inteiro("tentativas");
    return f;
}

// A cloud row with the accounts its columns name (joined under the aliases of kSqlNuvem, when they are there).
LinhaDestinoNuvem LeDestinoNuvem(const Registro& r) {
    LinhaDestinoNuvem n;
    n.id_tarefa_destino_nuvem = r.Inteiro("id_tarefa_destino_nuvem");
    n.id_tarefa = r.Inteiro("id_tarefa");
    n.id_nuvem = r.Inteiro("id_nuvem");
    n.destino = r.Texto("destino");
    n.google_folder_id = r.Texto("google_folder_id");
    n.id_dropbox_conta = r.Inteiro("id_dropbox_conta");
    n.id_google_conta = r.Inteiro("id_google_conta");
    n.id_amazons3_conta = r.Inteiro("id_amazons3_conta");
    n.id_onedrive_conta = r.Inteiro("id_onedrive_conta");
    // A save reads the table with a plain select that has no account aliases. The row's own
    // columns are complete by now, and the account fields keep their initial values.
    if (!r.Tem("achou_dropbox")) return n;
    n.dropbox_conta = r.Texto("conta_dropbox");
    n.google_conta = r.Texto("conta_google");
    n.onedrive_conta = r.Texto("conta_onedrive");
    n.region = r.Texto("conta_region");
    n.accesskeyid = r.Texto("conta_accesskeyid");
    n.secretaccesskey = r.Texto("conta_secretaccesskey");
    n.bucket = r.Texto("conta_bucket");
    // The kind is worked out from n itself, so its id columns have to be filled before this point.
    // Only the account of that kind decides contaEncontrada and the token.
    switch (TipoContaNuvem(n)) {
        case static_cast<int>(Nuvem::Dropbox):
            // The alias carries the account's key from a left join. It is NULL when the id matches
            // no account of this computer, for example id 7 registered under another computer.
            n.contaEncontrada = !r["achou_dropbox"].Nulo();
            n.access_token = r.Texto("token_dropbox");
            break;
        case static_cast<int>(Nuvem::GoogleDrive):
            n.contaEncontrada = !r["achou_google"].Nulo();
            n.access_token = r.Texto("token_google");
            break;
        // This kind has no token column; its region, keys and bucket were copied above.
        case static_cast<int>(Nuvem::AmazonS3): n.contaEncontrada = !r["achou_amazons3"].Nulo(); break;
        case static_cast<int>(Nuvem::OneDrive):
            n.contaEncontrada = !r["achou_onedrive"].Nulo();
            n.access_token = r.Texto("token_onedrive");
            break;
        default: break;
    }
    return n;
}

LinhaEvento LeEvento(const Registro& r) {
    LinhaEvento e;
    e.id_evento = r.Inteiro("id_evento");
    e.id_tarefa = r.Inteiro("id_tarefa");
    e.evento = r.Texto("evento", e.nulas);
    e.parametros = r.Texto("parametros", e.nulas);
    e.esperar_minutos = r.Inteiro("esperar_minutos");
    e.indice = r.Inteiro("indice");
    return e;
}

std::vector<Valor> ValoresEvento(const LinhaEvento& e) {
    return {e.evento, e.parametros, e.esperar_minutos, e.indice};
}

// The account columns of the cloud row's own kind; the others and google_folder_id of other kinds are NULL.
std::vector<Valor> ValoresNuvem(const LinhaDestinoNuvem& n) {
    // The order has to follow the column list in Detalhes, and id_nuvem has to stay first because
    // PrefixoNuvem reads it by position. A row with id_google_conta 0 and a folder id of "abc"
    // stores NULL for the folder.
    return {n.id_nuvem,
            n.destino,
            IdOuNulo(n.id_dropbox_conta),
            IdOuNulo(n.id_amazons3_conta),
            IdOuNulo(n.id_google_conta),
            IdOuNulo(n.id_onedrive_conta),
            n.id_google_conta != 0 ? Valor(n.google_folder_id) : Valor()};
}

// By the row's id_nuvem, the first value written.
const char* PrefixoNuvem(const std::vector<Valor>& valores) {
    switch (valores.at(0).AsInteger()) {
        case static_cast<int>(Nuvem::Dropbox): return "Erro ao gravar os destinos Dropbox ";
        case static_cast<int>(Nuvem::GoogleDrive): return "Erro ao gravar os destinos Google Drive ";
        case static_cast<int>(Nuvem::AmazonS3): return "Erro ao gravar os destinos Amazon ";
        case static_cast<int>(Nuvem::OneDrive): return "Erro ao gravar os destinos OneDrive ";
        // Taken by ZelBackupCloud and also by any number that is no known kind.
        default: return "Erro ao gravar os destinos Zel Backup Cloud ";
    }
}

// Guards deletion in Escreve: a stored row whose kind lies outside this range is kept even though
// the saved list lacks it. A NULL kind reads as 0 and so counts as known.
bool NuvemConhecida(const Registro& r) {
    const int id = r.Inteiro("id_nuvem");
    return id >= 0 && id <= static_cast<int>(Nuvem::ZelBackupCloud);
}

// The detail tables a task owns, in the order a save writes them.
const auto& Detalhes() {
    // Built once, on the first call. A tuple is needed because each element has its own row type.
    // In each element the values function must give exactly one value per entry of colunas, in the
    // same order, since they are paired by position. A new column therefore goes into the list,
    // the values function and the reader together.
    static const auto detalhes = std::make_tuple(
        Detalhe<LinhaAgenda>{"tb_tarefas_agenda", "id_tarefa_agenda", "horario", &DadosTarefa::agenda,
                             &LinhaAgenda::id_tarefa_agenda,
                             {"horario", "dom", "seg", "ter", "qua", "qui", "sex", "sab"}, LeAgenda,
                             [](const LinhaAgenda& a) {
                                 // The time comes first, then one "S" or "N" per day: dias needs
                                 // seven entries to fill the eight columns listed above.
                                 std::vector<Valor> v{a.horario};
                                 for (bool dia : a.dias) v.push_back(SimNao(dia));
                                 return v;
                             },
                             [](const std::vector<Valor>&) { return "Erro ao gravar os agendamentos "; }},
        Detalhe<LinhaOrigemArquivo>{"tb_tarefas_origens", "id_tarefa_origem", "origem", &DadosTarefa::origensArquivos,
                                    &LinhaOrigemArquivo::id_tarefa_origem, {"origem"}, LeOrigem,
                                    [](const LinhaOrigemArquivo& o) { return std::vector<Valor>{o.origem}; },
                                    [](const std::vector<Valor>&) { return "Erro ao gravar as orígens Arquivos "; }, Indice::Arquivos,
                                    {"origem"}},
        Detalhe<LinhaOrigemBanco>{"tb_tarefas_origens_b", "id_tarefa_origem_b", "banco_host, banco_banco",
                                  &DadosTarefa::origensBanco, &LinhaOrigemBanco::id_tarefa_origem_b,
                                  {"banco_sgbd", "banco_path_sgdb", "banco_host", "banco_porta", "banco_login",
                                   "banco_senha", "banco_banco", "banco_schema", "banco_teste_restore",
                                   "banco_backup_todos"},
                                  LeOrigemBanco,
                                  [](const LinhaOrigemBanco& b) {
                                      return std::vector<Valor>{b.banco_sgbd,  b.banco_path_sgdb,    b.banco_host,
                                                                b.banco_porta, b.banco_login,        b.banco_senha,
                                                                b.banco_banco, b.banco_schema,       b.banco_teste_restore,
                                                                b.banco_backup_todos};
                                  },
                                  [](const std::vector<Valor>&) { return "Erro ao gravar as orígens Banco "; }},
        Detalhe<LinhaOrigemFtp>{"tb_tarefas_origens_ftp", "id_tarefa_origem_ftp", "host, origem",
                                &DadosTarefa::origensFtp, &LinhaOrigemFtp::id_tarefa_origem_ftp,
                                {"host", "porta", "login", "senha", "passivo", "origem"}, LeOrigemFtp,
                                [](const LinhaOrigemFtp& f) {
                                    // All six columns are written, but only host, porta and origem
                                    // touch the index: a new password leaves it valid, a new port
                                    // makes it stale.
                                    return std::vector<Valor>{f.host, f.porta, f.login, f.senha, f.passivo, f.origem};
                                },
                                [](const std::vector<Valor>&) { return "Erro ao gravar as orígens FTP "; }, Indice::Ftp,
                                {"host", "porta", "origem"}},
        Detalhe<LinhaDestinoPasta>{"tb_tarefas_destinos_p", "id_tarefa_destino_p", "destino",
                                   &DadosTarefa::destinosPasta, &LinhaDestinoPasta::id_tarefa_destino_p, {"destino"},
                                   LeDestinoPasta,
                                   [](const LinhaDestinoPasta& d) { return std::vector<Valor>{d.destino}; },
                                   [](const std::vector<Valor>&) { return "Erro ao gravar os destinos Locais "; }},
        Detalhe<LinhaDestinoFtp>{"tb_tarefas_destinos_ftp", "id_tarefa_destino_ftp", "host, diretorio",
                                 &DadosTarefa::destinosFtp, &LinhaDestinoFtp::id_tarefa_destino_ftp,
                                 {"host", "porta", "login", "senha", "passivo", "diretorio", "tentativas",
                                  "intervalo_tentativas"},
                                 LeDestinoFtp,
                                 [](const LinhaDestinoFtp& f) {
                                     // tentativas goes before intervalo_tentativas, as in the
                                     // column list; swapped, each would be stored in the other's
                                     // column.
                                     return std::vector<Valor>{f.host,    f.porta,     f.login,      f.senha,
                                                               f.passivo, f.diretorio, f.tentativas, f.intervalo_tentativas};
                                 },
                                 [](const std::vector<Valor>&) { return "Erro ao gravar os destinos FTP "; }},
        Detalhe<LinhaDestinoNuvem>{"tb_tarefas_destinos_nuvem", "id_tarefa_destino_nuvem", "destino",
                                   &DadosTarefa::destinosNuvem, &LinhaDestinoNuvem::id_tarefa_destino_nuvem,
                                   {"id_nuvem", "destino", "id_dropbox_conta", "id_amazons3_conta", "id_google_conta",
                                    "id_onedrive_conta", "google_folder_id"},
                                   LeDestinoNuvem, ValoresNuvem, PrefixoNuvem, Indice::Nenhum, {}, NuvemConhecida},
        Detalhe<LinhaEvento>{"tb_tarefas_eventos_antes", "id_evento", "indice, evento", &DadosTarefa::eventosAntes,
                             &LinhaEvento::id_evento, {"evento", "parametros", "esperar_minutos", "indice"}, LeEvento,
                             ValoresEvento, [](const std::vector<Valor>&) { return "Erro ao gravar os eventos Anteriores "; }},
        Detalhe<LinhaEvento>{"tb_tarefas_eventos_depois", "id_evento", "indice, evento", &DadosTarefa::eventosDepois,
                             &LinhaEvento::id_evento, {"evento", "parametros", "esperar_minutos", "indice"}, LeEvento,
                             ValoresEvento, [](const std::vector<Valor>&) { return "Erro ao gravar os eventos Posteriores "; }});
    return detalhes;
}

// The rows the runner keeps about a task: deleted with it, never written by a save.
constexpr const char* kTabelasDoRunner[] = {"tb_tarefas_arquivos", "tb_tarefas_backups"};

// Calls funcao once per table, in tuple order from left to right. The descriptions differ in type,
// so funcao has to be a generic lambda taking const auto&.
template <typename Funcao>
void ParaCadaDetalhe(Funcao&& funcao) {
    std::apply([&](const auto&... detalhe) { (funcao(detalhe), ...); }, Detalhes());
}

// The cloud rows with the accounts of this computer that their columns name. Parameters: the computer four times,
// then the task.
constexpr const char* kSqlNuvem =
    "select n.*, d.id_dropbox_conta as achou_dropbox, d.dropbox_conta as conta_dropbox, "
    "d.dropbox_token as token_dropbox, g.id_google_conta as achou_google, g.conta as conta_google, "
    "g.token as token_google, s.id_amazons3_conta as achou_amazons3, s.region as conta_region, "
    "s.accesskeyid as conta_accesskeyid, s.secretaccesskey as conta_secretaccesskey, s.bucket as conta_bucket, "
    "o.id_onedrive_conta as achou_onedrive, o.conta as conta_onedrive, o.token as token_onedrive "
    "from tb_tarefas_destinos_nuvem n "
    "left join tb_dropbox_contas d on d.id_dropbox_conta = n.id_dropbox_conta and d.id_computador = ? "
    "left join tb_google_contas g on g.id_google_conta = n.id_google_conta and g.id_computador = ? "
    "left join tb_amazons3_contas s on s.id_amazons3_conta = n.id_amazons3_conta and s.id_computador = ? "
    "left join tb_onedrive_contas o on o.id_onedrive_conta = n.id_onedrive_conta and o.id_computador = ? "
    "where n.id_tarefa = ? order by n.destino, n.id_tarefa_destino_nuvem";

template <typename Linha>
std::vector<Linha> LeDetalhe(Conexao& banco, const Detalhe<Linha>& d, int idTarefa, const std::string& computador) {
    // Cloud rows come from the joined query and carry their account data; the other types come
    // from a plain select on their table. Both sort by the key last, so rows with equal sort
    // values keep a fixed order between loads.
    ResultadoConsulta resultado;
    if constexpr (std::is_same_v<Linha, LinhaDestinoNuvem>)
        resultado = banco.Consulta(kSqlNuvem, {computador, computador, computador, computador, idTarefa});
    else
        resultado = banco.Consulta(
            std::string("select * from ") + d.tabela + " where id_tarefa = ? order by " + d.ordem + ", " + d.chave,
            {idTarefa});
    std::vector<Linha> linhas;
    for (const auto& valores : resultado.linhas) linhas.push_back(d.le(Registro(resultado, valores)));
    return linhas;
}

// Never throws for a bad kind or keep count: the task still loads, so it can be shown and
// corrected, and valoresInvalidos carries the message.
LinhaTarefa LeTarefa(const Registro& r) {
    LinhaTarefa t;
    t.id_tarefa = r.Inteiro("id_tarefa");
    t.id_computador = r.Texto("id_computador");
    t.nome = r.Texto("nome");
    t.status = r.Texto("status");
    t.incremental_ciclo_remover = r.Texto("incremental_ciclo_remover");
    // A kind that is not a number, or a keep count that is not a whole number from 0 up, stops a run of the task.
    const Valor& tipo = r["tipo_backup"];
    const Valor& manter = r["manter_copias"];
    // The keep count is checked only when the kind is good, so the message names the first problem
    // found. With a valid kind and a manter_copias of -3, the count becomes 0 and the message
    // quotes [-3].
    if (!InteiroNoIntervalo(tipo, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), t.tipo_backup)) {
        t.tipo_backup = -1;
        t.valoresInvalidos = "Tipo de backup inválido [" + tipo.AsString() + "] na tarefa!";
    } else if (!InteiroNoIntervalo(manter, 0, std::numeric_limits<int>::max(), t.manter_copias)) {
        t.manter_copias = 0;
        t.valoresInvalidos = "Quantidade de cópias a manter inválida [" + manter.AsString() + "] na tarefa!";
    }
    return t;
}

// Read only by Carrega; a save never writes these rows back.
LinhaTarefaArquivo LeTarefaArquivo(const Registro& r) {
    LinhaTarefaArquivo a;
    a.id_tarefa_arquivo = r.Inteiro("id_tarefa_arquivo");
    a.id_tarefa = r.Inteiro("id_tarefa");
    a.nomearquivobkp = r.Texto("nomearquivobkp");
    a.google_file_id = r.Texto("google_file_id");
    // A destination id is assigned only when its column is not NULL, so a destination that does
    // not apply keeps the field's initial value instead of becoming id 0.
    for (auto [coluna, campo] : {std::pair{"id_tarefa_destino_p", &LinhaTarefaArquivo::id_tarefa_destino_p},
                                 std::pair{"id_tarefa_destino_ftp", &LinhaTarefaArquivo::id_tarefa_destino_ftp},
                                 std::pair{"id_tarefa_destino_nuvem", &LinhaTarefaArquivo::id_tarefa_destino_nuvem}})
        if (!r[coluna].Nulo()) a.*campo = r.Inteiro(coluna);
    return a;
}

// Runs one write; a failure becomes the section's message with the error between double quotes.
template <typename Funcao>
void Secao(const char* prefixo, Funcao&& escrita) {
    try {
        escrita();
    } catch (const ErroGravacaoTarefa&) {
        // Already carries a section's message, so it passes on unchanged and does not gain a
        // second prefix.
        throw;
    } catch (const std::exception& e) {
        // The flag is false for a detail section; a failure on the task row itself is thrown with
        // true.
        throw ErroGravacaoTarefa(std::string(prefixo) + "\"" + e.what() + "\"", false);
    }
}

// Placeholders for an insert: 3 gives "?, ?, ?" and 0 gives an empty string.
std::string Marcas(size_t quantidade) {
    std::string marcas;
    for (size_t i = 0; i < quantidade; ++i) marcas += i ? ", ?" : "?";
    return marcas;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "São" is 4
// bytes long and counts as 3.
size_t Caracteres(const std::string& texto) {
    return static_cast<size_t>(
        std::count_if(texto.begin(), texto.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Declared width of VARCHAR(n) / CHAR(n); 0 for any other type.
int Largura(std::string tipo) {
    // The copy is uppercased so that a type declared in lower case is recognised too.
    std::transform(tipo.begin(), tipo.end(), tipo.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto abre = tipo.find('(');
    if (tipo.find("CHAR") == std::string::npos || abre == std::string::npos) return 0;
    try {
        // Parsing stops at the first non-digit: "VARCHAR(60)" gives 60. With no number after the
        // bracket stoi throws, and the column is treated as having no limit.
        return std::stoi(tipo.substr(abre + 1));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// Cuts only where a character begins, so a UTF-8 sequence is never split. With "São Paulo" and 3,
// S, ã and o are counted, the space is reached at byte 4, and the first 4 bytes, "São", are
// returned. A text within the limit comes back whole, and a limit of 0 gives "".
std::string CortaCaracteres(const std::string& texto, size_t caracteres) {
    size_t contados = 0;
    for (size_t i = 0; i < texto.size(); ++i) {
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) continue;
        if (contados++ == caracteres) return texto.substr(0, i);
    }
    return texto;
}

RepositorioTarefas::RepositorioTarefas(Conexao& banco, std::string idComputador)
    : banco_(banco), idComputador_(std::move(idComputador)) {}

// Only this computer's tasks, grouped by status and then by name without regard to case; the id
// settles equal names.
std::vector<int> RepositorioTarefas::Ids() {
    std::vector<int> ids;
    for (const auto& linha : banco_
                                 .Consulta("select id_tarefa from tb_tarefas where id_computador = ? "
                                           "order by status, upper(nome), id_tarefa",
                                           {idComputador_})
                                 .linhas)
        ids.push_back(static_cast<int>(linha[0].AsInteger()));
    return ids;
}

// Empty when the task does not exist or belongs to another computer. The task row, its details and
// the runner's file rows are all read inside a single Leitura call.
std::optional<DadosTarefa> RepositorioTarefas::Carrega(int id_tarefa) {
    std::optional<DadosTarefa> resultado;
    banco_.Leitura([&] {
        const ResultadoConsulta tarefa = banco_.Consulta(
            "select * from tb_tarefas where id_tarefa = ? and id_computador = ?", {id_tarefa, idComputador_});
        // Leaves only the lambda; resultado stays empty and is returned below.
        if (tarefa.linhas.empty()) return;
        DadosTarefa dados;
        dados.tarefa = LeTarefa(Registro(tarefa, tarefa.linhas[0]));
        // Each list is replaced whole by the rows of its table. The computer id matters only to
        // the cloud query, which limits the accounts with it.
        ParaCadaDetalhe([&](const auto& d) { dados.*(d.lista) = LeDetalhe(banco_, d, id_tarefa, idComputador_); });
        const ResultadoConsulta arquivos = banco_.Consulta(
            "select * from tb_tarefas_arquivos where id_tarefa = ? order by id_tarefa_arquivo", {id_tarefa});
        for (const auto& valores : arquivos.linhas)
            dados.tarefaArquivos.push_back(LeTarefaArquivo(Registro(arquivos, valores)));
        resultado = std::move(dados);
    });
    return resultado;
}

// SQLite does not enforce the length in VARCHAR(n), so the limit is checked here before each
// write. In a VARCHAR(60) column 60 characters pass and 61 throw, accented letters counting once.
void RepositorioTarefas::VerificaLargura(const std::string& tabela, const std::string& coluna, const Valor& valor) {
    if (!valor.Texto()) return;
    // The widths of a table are read from the schema on first use and kept in larguras_, so saving
    // many rows asks only once per table.
    auto tabelaLida = larguras_.find(tabela);
    if (tabelaLida == larguras_.end()) {
        std::map<std::string, int> colunas;
        const ResultadoConsulta info = banco_.Consulta("PRAGMA table_info(" + tabela + ")");
        const int nome = info.Coluna("name"), tipo = info.Coluna("type");
        for (const auto& linha : info.linhas) colunas[linha[nome].AsString()] = Largura(linha[tipo].AsString());
        tabelaLida = larguras_.emplace(tabela, std::move(colunas)).first;
    }
    // A column that is not in the schema, or has no declared width, passes here without a check.
    const auto largura = tabelaLida->second.find(coluna);
    if (largura != tabelaLida->second.end() && largura->second > 0 &&
        Caracteres(valor.AsString()) > static_cast<size_t>(largura->second))
        throw ErroBanco("O valor do campo " + coluna + " excede " + std::to_string(largura->second) + " caracteres.");
}

// An id of 0 or less inserts a new task; a positive one updates the stored task and fails when it
// is gone.
std::vector<IndiceObsoleto> RepositorioTarefas::Grava(DadosTarefa& dados) {
    return Escreve(dados, dados.tarefa.id_tarefa <= 0);
}

// Inserts even when the task has a positive id, which is then used as the new row's id. Detail
// rows need keys of 0 or less: one with a positive key that is not stored is taken as deleted and
// skipped.
void RepositorioTarefas::Insere(DadosTarefa& dados) { Escreve(dados, true); }

std::vector<IndiceObsoleto> RepositorioTarefas::Escreve(DadosTarefa& dados, bool nova) {
    std::vector<IndiceObsoleto> obsoletos;
    // The new ids go into this copy, and the caller's dados is replaced only after the transaction
    // has ended. A failed save thus leaves the caller's keys as they were, and its new rows are
    // still marked as new for another try.
    DadosTarefa gravados = dados;
    banco_.Transacao([&] {
        LinhaTarefa& t = gravados.tarefa;
        {
            try {
                // The order matches the placeholders of both statements below; the insert puts two
                // more values in front and the update adds two at the end.
                const std::vector<std::pair<const char*, Valor>> colunas = {
                    {"nome", t.nome},
                    {"status", t.status},
                    {"tipo_backup", t.tipo_backup},
                    {"incremental_ciclo_remover", t.incremental_ciclo_remover},
                    {"manter_copias", t.manter_copias}};
                std::vector<Valor> valores;
                for (const auto& [coluna, valor] : colunas) {
                    VerificaLargura("tb_tarefas", coluna, valor);
                    valores.push_back(valor);
                }
                if (nova) {
                    // Makes seven values for the seven placeholders. Without a positive id a NULL
                    // is passed and the database numbers the row.
                    valores.insert(valores.begin(), {t.id_tarefa > 0 ? Valor(t.id_tarefa) : Valor(), idComputador_});
                    banco_.Executa("insert into tb_tarefas (id_tarefa, id_computador, nome, status, tipo_backup, "
                                   "incremental_ciclo_remover, manter_copias, executando_tarefa) "
                                   "values (?, ?, ?, ?, ?, ?, ?, 'N')",
                                   valores);
                    // Has to be read before any detail is inserted, because those inserts change
                    // the last id, and the details need this one as their id_tarefa.
                    t.id_tarefa = static_cast<int>(banco_.UltimoId());
                    t.id_computador = idComputador_;
                } else {
                    valores.push_back(t.id_tarefa);
                    valores.push_back(idComputador_);
                    banco_.Executa("update tb_tarefas set nome = ?, status = ?, tipo_backup = ?, "
                                   "incremental_ciclo_remover = ?, manter_copias = ? "
                                   "where id_tarefa = ? and id_computador = ?",
                                   valores);
                    // No row matched the id and computer. Throwing here keeps the details from
                    // being written for a task that no longer exists.
                    if (banco_.LinhasAlteradas() == 0) throw ErroBanco("A tarefa não existe mais.");
                }
            } catch (const std::exception& e) {
                throw ErroGravacaoTarefa(std::string("Erro ao gravar a tarefa\r\n") + e.what(), true);
            }
        }
        const int id = t.id_tarefa;
        ParaCadaDetalhe([&](const auto& d) {
            auto& linhas = gravados.*(d.lista);
            // The stored rows are read before anything is written. They show which rows to delete,
            // which keys still exist and what the index columns held before.
            const ResultadoConsulta guardadas = banco_.Consulta(
                std::string("select * from ") + d.tabela + " where id_tarefa = ?", {id});
            // Keys of the rows to keep. With 4, 5 and 6 stored and a list holding 4, 6 and -1, row
            // 5 is deleted, 4 and 6 are updated and -1 is inserted.
            std::set<int> naLista;
            for (const auto& linha : linhas)
                if (linha.*(d.campoChave) > 0) naLista.insert(linha.*(d.campoChave));
            // Points into guardadas, which must stay unchanged until the second loop is done.
            std::map<int, const std::vector<Valor>*> porChave;
            for (const auto& valores : guardadas.linhas) {
                const Registro r(guardadas, valores);
                const int chave = r.Inteiro(d.chave);
                porChave[chave] = &valores;
                if (naLista.count(chave) || (d.removivel && !d.removivel(r))) continue;
                // The row is not in the list, so the message's start comes from its stored values;
                // for a cloud row that names the right service.
                Secao(d.prefixoErro(d.valores(d.le(r))), [&] {
                    banco_.Executa(std::string("delete from ") + d.tabela + " where " + d.chave + " = ?", {chave});
                });
                // The index of a deleted source has no owner left, so it is reported by the key
                // just removed.
                if (d.indice != Indice::Nenhum) obsoletos.push_back({d.indice == Indice::Ftp, id, chave});
            }
            for (auto& linha : linhas) {
                const std::vector<Valor> valores = d.valores(linha);
                const int chave = linha.*(d.campoChave);
                Secao(d.prefixoErro(valores), [&] {
                    // Runs for updates and inserts alike, before the statement; a value that is
                    // too long becomes the section's error and ends the save.
                    for (size_t i = 0; i < d.colunas.size(); ++i) VerificaLargura(d.tabela, d.colunas[i], valores[i]);
                    if (chave > 0) {
                        const auto guardada = porChave.find(chave);
                        // Leaves only this row's lambda, and the loop goes on with the next row.
                        if (guardada == porChave.end()) return;  // deleted meanwhile: not brought back
                        std::string sql = std::string("update ") + d.tabela + " set id_tarefa = ?";
                        for (const char* coluna : d.colunas) sql += std::string(", ") + coluna + " = ?";
                        // Same order as the SQL: the task id, the columns, then the key for the
                        // where clause.
                        std::vector<Valor> parametros{id};
                        parametros.insert(parametros.end(), valores.begin(), valores.end());
                        parametros.push_back(chave);
                        banco_.Executa(sql + " where " + d.chave + " = ?", parametros);
                        // Still holds the values from before the update, because guardadas was
                        // read earlier.
                        const Registro antes(guardadas, *guardada->second);
                        for (const char* coluna : d.colunasDoIndice) {
                            // Finds the column's position so its new value can be taken from
                            // valores. The names are compared as strings, not as pointers, and
                            // each entry of colunasDoIndice must also appear in colunas.
                            const size_t i = static_cast<size_t>(
                                std::find_if(d.colunas.begin(), d.colunas.end(),
                                             [&](const char* c) { return std::string(c) == coluna; }) -
                                d.colunas.begin());
                            // Compared as text, so a number and its stored form are treated alike:
                            // port 21 against 2121 differs. One difference is enough, and the
                            // break keeps the row from being reported twice.
                            if (antes[coluna].AsString() != valores[i].AsString()) {
                                obsoletos.push_back({d.indice == Indice::Ftp, id, chave});
                                break;
                            }
                        }
                    } else {
                        std::string colunas = "id_tarefa";
                        for (const char* coluna : d.colunas) colunas += std::string(", ") + coluna;
                        std::vector<Valor> parametros{id};
                        parametros.insert(parametros.end(), valores.begin(), valores.end());
                        banco_.Executa(std::string("insert into ") + d.tabela + " (" + colunas + ") values (" +
                                           Marcas(parametros.size()) + ")",
                                       parametros);
                        // The row now has its real key, so the next save of the same data updates
                        // it instead of inserting it again. A new row has no older index to
                        // report.
                        linha.*(d.campoChave) = static_cast<int>(banco_.UltimoId());
                    }
                });
                linha.id_tarefa = id;
            }
        });
    });
    // Reached only when Transacao did not throw; from here the caller holds the ids given by the
    // database.
    dados = std::move(gravados);
    return obsoletos;
}

// Empty when this computer has no such task. A deleted task without file or FTP sources gives an
// empty list instead, so callers can tell the two apart.
std::optional<std::vector<IndiceObsoleto>> RepositorioTarefas::Exclui(int id_tarefa) {
    std::optional<std::vector<IndiceObsoleto>> indices;
    banco_.Transacao([&] {
        // Has to come first: the detail deletes below filter by id_tarefa alone and would
        // otherwise also remove the rows of another computer's task.
        if (banco_.Escalar("select count(*) from tb_tarefas where id_tarefa = ? and id_computador = ?",
                           {id_tarefa, idComputador_})
                .AsInteger() == 0)
            return;
        // The keys of the sources are collected before the deletes, since afterwards nothing would
        // tell which index files belonged to the task.
        std::vector<IndiceObsoleto> encontrados;
        for (const auto& [tabela, chave, ftp] : {std::tuple{"tb_tarefas_origens", "id_tarefa_origem", false},
                                                 std::tuple{"tb_tarefas_origens_ftp", "id_tarefa_origem_ftp", true}})
            for (const auto& linha :
                 banco_.Consulta(std::string("select ") + chave + " from " + tabela + " where id_tarefa = ?",
                                 {id_tarefa})
                     .linhas)
                encontrados.push_back({ftp, id_tarefa, static_cast<int>(linha[0].AsInteger())});
        // Rows that refer to the task go before the task row itself, starting with the runner's.
        for (const char* tabela : kTabelasDoRunner)
            banco_.Executa(std::string("delete from ") + tabela + " where id_tarefa = ?", {id_tarefa});
        ParaCadaDetalhe([&](const auto& d) {
            banco_.Executa(std::string("delete from ") + d.tabela + " where id_tarefa = ?", {id_tarefa});
        });
        banco_.Executa("delete from tb_tarefas where id_tarefa = ? and id_computador = ?", {id_tarefa, idComputador_});
        indices = std::move(encontrados);
    });
    return indices;
}

// Works on its own copy and touches no database; the result becomes a task when it is passed to
// Grava, which sees id 0 and inserts it.
DadosTarefa CopiaDaTarefa(DadosTarefa dados) {
    dados.tarefa.id_tarefa = 0;
    dados.tarefa.id_computador.clear();
    // The prefix adds 9 characters, so a name that was within the limit can exceed it; the end of
    // the name is what gets cut.
    dados.tarefa.nome = CortaCaracteres("Copia de " + dados.tarefa.nome, kLarguraNomeTarefa);
    ParaCadaDetalhe([&](const auto& d) {
        for (auto& linha : dados.*(d.lista)) {
            // Marks the row as new. With its old key the save would not find it under the new task
            // and would skip it.
            linha.*(d.campoChave) = -1;
            linha.id_tarefa = 0;
        }
    });
    // These rows record files made by the original task, so the copy starts without them.
    dados.tarefaArquivos.clear();
    return dados;
}

}  // namespace zel
