/*
 * Builds a JSON summary of this computer's tasks, adds the rows of a second query as SQL-like
 * tuples, and posts both to the web service. Database work comes first and the connection is
 * closed before the request, so it is not held open during the network call. Failures do not leave
 * SincronizaTarefasJson as exceptions from these steps: they become a message in resposta, or an
 * empty json, which means nothing is sent. The shorter overloads only supply the connection, query
 * and computer id.
 */
#include "shared/sincroniza_tarefas.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/json.h"
#include "shared/repositorio_tarefas.h"
#include "shared/task_model.h"
#include "shared/web_api.h"

namespace zel {
namespace {

using Json = nlohmann::ordered_json;

// One member per item ("1", "2", ...) with the value that `valor` gives, or "1" = vazio without items.
template <typename Linha, typename Funcao>
Json Lista(const std::vector<Linha>& linhas, const std::string& vazio, Funcao valor) {
    // ordered_json keeps insertion order, so the members come out as "1", "2", ... "10" rather
    // than sorted as text.
    Json lista = Json::object();
    int n = 0;
    for (const Linha& linha : linhas) lista[std::to_string(++n)] = valor(linha);
    if (n == 0) lista["1"] = vazio;
    return lista;
}

// Members named by the item's position; an item that gives no value is skipped (its position still counts).
template <typename Linha, typename Funcao>
Json ListaPorPosicao(const std::vector<Linha>& linhas, const std::string& vazio, Funcao valor) {
    // With three rows of which the second gives no value, the members are "1" and "3". The vazio
    // text appears only when there are no rows: if each one is skipped, the object stays empty.
    Json lista = Json::object();
    int posicao = 0;
    for (const Linha& linha : linhas) {
        ++posicao;
        if (std::optional<std::string> texto = valor(linha)) lista[std::to_string(posicao)] = *texto;
    }
    if (posicao == 0) lista["1"] = vazio;
    return lista;
}

// The rows in the order of their key.
template <typename Linha>
std::vector<Linha> PorChave(std::vector<Linha> linhas, int Linha::*chave) {
    // Works on a copy, so the lists in DadosTarefa keep the order the repository gave them.
    std::stable_sort(linhas.begin(), linhas.end(), [chave](const Linha& a, const Linha& b) { return a.*chave < b.*chave; });
    return linhas;
}

// A value composed of columns of which one was NULL is empty.
std::string Composto(const ColunasNulas& nulas, std::initializer_list<const char*> colunas, const std::string& montado) {
    for (const char* coluna : colunas)
        if (nulas.count(coluna)) return "";
    return montado;
}

// Two kinds of nothing: nullopt, for a database type without a name, drops the member from the
// list, while empty text, for a NULL column the text needs, keeps the member with no content.
std::optional<std::string> TextoBancoResumo(const LinhaOrigemBanco& b) {
    if (!TextoSgbd(b.banco_sgbd)) return std::nullopt;
    const bool postgres = EhTipo(b.banco_sgbd, Sgbd::PostgreSQL);
    // The database name matters unless the row backs up all databases; for Firebird it matters
    // even then. A NULL name is tolerated when it is not needed.
    const bool comBanco = b.banco_backup_todos != "S" || EhTipo(b.banco_sgbd, Sgbd::Firebird);
    if (b.nulas.count("banco_host") || (comBanco && b.nulas.count("banco_banco")) ||
        (postgres && b.nulas.count("banco_schema")))
        return std::string();
    return TextoOrigemBanco(b) + (postgres ? " " + b.banco_schema : "");
}

// An id_nuvem outside 0 to 2 is dropped from the list. A known one gives empty text when its
// account was not found or is of another type, so no half-composed line is sent.
std::optional<std::string> TextoNuvemResumo(const LinhaDestinoNuvem& n) {
    const auto texto = [&](Nuvem tipo, const std::string& rotulo, const std::string& conta) {
        return EhTipo(TipoContaNuvem(n), tipo) && n.contaEncontrada ? rotulo + conta + n.destino : std::string();
    };
    switch (n.id_nuvem) {
        case 0: return texto(Nuvem::Dropbox, "Dropbox: ", n.dropbox_conta);
        case 1: return texto(Nuvem::GoogleDrive, "Google Drive: ", n.google_conta);
        case 2: return texto(Nuvem::AmazonS3, "Amazon S3: ", n.bucket);
        default: return std::nullopt;
    }
}

// Numbers are sent as text and codes as words. Schedules keep the order of the loaded list, while
// the detail lists are put in key order first, so reordering them in the editor does not change
// the summary.
Json ResumoTarefa(const DadosTarefa& d) {
    const LinhaTarefa& tarefa = d.tarefa;
    Json t = Json::object();
    t["id_tarefa"] = std::to_string(tarefa.id_tarefa);
    t["id_computador"] = tarefa.id_computador;
    t["nome"] = tarefa.nome;
    t["status"] = tarefa.status == "A" ? "Ativa" : "Inativa";
    // The summary names the three cycle kinds; direct compression and anything else is "Outro".
    const bool nomeado = tarefa.tipo_backup >= 0 && tarefa.tipo_backup < static_cast<int>(TipoBackup::CompressaoDireta);
    t["tipo_backup"] = nomeado ? TextoTipoBackup(tarefa.tipo_backup) : "Outro";
    t["ciclo_copias"] = std::to_string(tarefa.manter_copias);
    t["remover_ciclos_anteriores"] = tarefa.incremental_ciclo_remover;
    t["horarios"] = Lista(d.agenda, "Nenhum horário definido", TextoAgenda);
    t["o_arquivos"] = Lista(PorChave(d.origensArquivos, &LinhaOrigemArquivo::id_tarefa_origem),
                            "Nenhum arquivo selecionado.", [](const LinhaOrigemArquivo& o) { return o.origem; });
    t["o_bancos"] = ListaPorPosicao(PorChave(d.origensBanco, &LinhaOrigemBanco::id_tarefa_origem_b),
                                    "Nenhum banco selecionado.", TextoBancoResumo);
    t["o_ftp"] = Lista(PorChave(d.origensFtp, &LinhaOrigemFtp::id_tarefa_origem_ftp), "Nenhum arquivo selecionado.",
                       [](const LinhaOrigemFtp& f) { return f.host + f.origem; });
    t["d_pastas"] = Lista(PorChave(d.destinosPasta, &LinhaDestinoPasta::id_tarefa_destino_p),
                          "Nenhum destino selecionado.", [](const LinhaDestinoPasta& p) { return p.destino; });
    t["d_ftp"] = Lista(PorChave(d.destinosFtp, &LinhaDestinoFtp::id_tarefa_destino_ftp),
                       "Nenhum destino FTP selecionado.", [](const LinhaDestinoFtp& f) { return f.host + f.diretorio; });
    t["d_nuvem"] = ListaPorPosicao(PorChave(d.destinosNuvem, &LinhaDestinoNuvem::id_tarefa_destino_nuvem),
                                   "Nenhum destino selecionado.", TextoNuvemResumo);
    // A NULL in either column empties the whole line, so an event without parameters stored as
    // NULL shows nothing, while one with empty text shows its name and a blank.
    const auto evento = [](const LinhaEvento& e) {
        return Composto(e.nulas, {"evento", "parametros"}, e.evento + " " + e.parametros);
    };
    t["e_antes"] = Lista(PorChave(d.eventosAntes, &LinhaEvento::id_evento), "Nenhum evento anterior ao backup.", evento);
    t["e_depois"] =
        Lista(PorChave(d.eventosDepois, &LinhaEvento::id_evento), "Nenhum evento posterior ao backup.", evento);
    return t;
}

// Compact text with the escaping of the list items of JSONArrayToStringList: written back through it.
std::string TextoCompacto(const Json& documento) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw and
    // lose the whole summary over one badly encoded name.
    const std::string texto = documento.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The document is wrapped as the only item of an array. Any other number of items back means
    // the conversion failed, and the empty result stops the sending.
    const std::vector<std::string> itens = JSONArrayToStringList("[" + texto + "]");
    return itens.size() == 1 ? itens[0] : std::string();
}

}  // namespace

// True for an optional sign followed by digits only, within the signed 32-bit range. Blanks,
// decimals, a lone sign and empty text give false, and ValoresTuplas then quotes them.
bool EhInteiro(const Valor& valor) {
    if (valor.Nulo()) return false;
    const std::string texto = valor.AsString();
    size_t i = 0;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
    if (i == texto.size()) return false;
    for (size_t k = i; k < texto.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(texto[k]))) return false;
    // Compared as digit strings, so no length overflows.
    std::string digitos = texto.substr(i);
    // Drops leading zeros but keeps one digit: for "000" find_first_not_of gives npos, min picks
    // 2, and "0" remains.
    digitos.erase(0, std::min(digitos.find_first_not_of('0'), digitos.size() - 1));
    const std::string limite = texto[0] == '-' ? "2147483648" : "2147483647";
    // At equal length, text order is numeric order. So "-2147483648" passes, "2147483648" does
    // not, and "007" is compared as "7".
    return digitos.size() < limite.size() || (digitos.size() == limite.size() && digitos <= limite);
}

// Two rows give a text such as (1,"a\"b",NULL),(2,"c","d"); no rows give empty text. The output is
// assigned only at the end, so an exception leaves tuplas as it was.
void ValoresTuplas(ConsultaCache& consulta, std::string& tuplas) {
    std::string texto;
    const size_t campos = consulta.Campos().size();
    bool primeira = true;
    for (consulta.First(); !consulta.Eof(); consulta.Next()) {
        if (!primeira) texto += ",";
        primeira = false;
        texto += "(";
        for (size_t i = 0; i < campos; ++i) {
            if (i > 0) texto += ",";
            const Valor& v = consulta.FieldByName(consulta.Campos()[i]).Value();
            if (v.Nulo()) {
                texto += "NULL";
            } else if (EhInteiro(v)) {
                // Written as stored, with its sign and leading zeros, not as a normalised number.
                texto += v.AsString();
            } else {
                texto += '"';
                for (char c : v.AsString()) {
                    if (c == '\\') texto += "\\\\";
                    else if (c == '"') texto += "\\\"";
                    else texto += c;
                }
                texto += '"';
            }
        }
        texto += ")";
    }
    tuplas = texto;
}

// Does not throw for a standard exception: it clears json instead, which the caller takes as
// nothing to send.
void SincronizaTarefasJsonGetData(Conexao& banco, const std::string& idComputador, std::string& json) {
    try {
        Json documento = Json::object();
        documento["id_computador"] = idComputador;
        const std::vector<std::string> macs = MacAddressLista();
        documento["mac"] = macs.empty() ? std::string() : macs[0];

        const ResultadoConsulta opcoes =
            banco.Consulta("select app_versao_email from tb_opcoes where id_computador = ?", {idComputador});
        // Without an options row for this computer the document holds only the id and the MAC
        // address, and it is still sent.
        if (!opcoes.linhas.empty()) {
            documento["conta"] = opcoes.linhas[0][0].AsString();
            RepositorioTarefas repositorio(banco, idComputador);
            Json tarefas = Json::object();
            // The ids are read before the tasks, so a task deleted in between comes back as
            // nullopt and is left out.
            for (int id : repositorio.Ids())
                if (std::optional<DadosTarefa> dados = repositorio.Carrega(id))
                    tarefas[std::to_string(id)] = ResumoTarefa(*dados);
            // With no tasks the member is absent rather than an empty object.
            if (!tarefas.empty()) documento["tb_tarefas"] = std::move(tarefas);
        }
        json = TextoCompacto(documento);
    } catch (const std::exception&) {
        json.clear();
    }
}

void SincronizaTarefasJson(const AcessoApi& api, ConexaoBanco& conexao, ConsultaCache& fdQueryTarefas,
                           const std::string& idComputador, std::string& resposta) {
    std::string json;
    std::string tuplas;
    try {
        conexao.Open();
        if (conexao.Connected()) {
            SincronizaTarefasJsonGetData(conexao, idComputador, json);
            fdQueryTarefas.Close();
            // Closed and opened again so that the rows are read now, not taken from an earlier
            // opening.
            fdQueryTarefas.Open();
            ValoresTuplas(fdQueryTarefas, tuplas);
        }
        conexao.Close();
    } catch (const std::exception&) {
        // Closing after a failure may throw as well; that second error is swallowed so that the
        // message below still reaches the caller.
        try {
            conexao.Close();
        } catch (const std::exception&) {
        }
        resposta = "Erro de conexção com o banco!";
        return;
    }
    // Reached with empty text when the connection did not open or the summary failed. resposta
    // keeps the value the caller gave it, so set it beforehand to tell this case apart.
    if (json.empty()) return;
    try {
        HttpPost(api, "apitarefas/sync", {"sys=ZEL", "ConteudoJSON=" + json, "agendamentos=" + tuplas}, resposta);
    } catch (const std::exception&) {
        resposta = "Erro de conexão com o site!";
    }
}

void SincronizaTarefasJson(const AcessoApi& api, TDMConexao& modulo, std::string& resposta) {
    SincronizaTarefasJson(api, modulo.FDConnection, modulo.FDQueryTarefas, modulo.IdComputador(), resposta);
}

// DMConexao() is called inside the try, so a failure to obtain the shared module also ends as a
// message.
void SincronizaTarefasJson(const AcessoApi& api, std::string& resposta) {
    try {
        SincronizaTarefasJson(api, DMConexao(), resposta);
    } catch (const std::exception&) {
        resposta = "Erro de conexção com o banco!";
    }
}

}  // namespace zel
