/*
 * Stores the fields received on a fixed set of routes, one SQLite table per route. RotasGravadas
 * drives both sides: the constructor creates the tables from it, and Grava builds each insert from
 * the route it is given. The two must agree on column names.
 */
#include "vendor_api/banco_servico.h"

#include <chrono>
#include <ctime>

namespace zel {
namespace {

// Formats as, for example, 2024-01-31T08:05:00Z; with this fixed width, text order is also time
// order.
std::string AgoraUtc() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return texto;
}

}  // namespace

const std::vector<RotaGravada>& RotasGravadas() {
    static const std::vector<RotaGravada> rotas{
        {"apiexception/add", "excecoes", {"sys", "computador", "mac", "formulario", "exception", "versao"}},
        {"apitarefas/sync", "tarefas_sync", {"sys", "ConteudoJSON", "agendamentos"}},
        {"apicomputadorlog/add",
         "computador_log",
         {"sys", "computador", "log", "tarefa", "tipo_execucao", "horario", "dia", "sucesso", "versao", "id_tarefa",
          "erros_oa", "erros_ob", "erros_of", "erros_c", "erros_dp", "erros_df", "erros_dn", "erros_ea", "erros_ed",
          "mac"}},
        {"service/start", "servico_inicio", {"computador", "mac"}},
    };
    return rotas;
}

BancoServico::BancoServico(const std::string& caminho) {
    conexao_.Abre(caminho, "", Conexao::Modo::Cria);
    // Table and column names come from the fixed list above, never from a request.
    for (const auto& rota : RotasGravadas()) {
        // IF NOT EXISTS leaves an existing table as it is, so a field added to a route does not
        // become a column in a file created earlier.
        std::string sql = "CREATE TABLE IF NOT EXISTS " + rota.tabela +
                          " (id INTEGER PRIMARY KEY AUTOINCREMENT, recebido_em TEXT NOT NULL";
        for (const auto& campo : rota.campos) sql += ", \"" + campo + "\" TEXT NOT NULL";
        conexao_.Executa(sql + ")");
    }
}

void BancoServico::Grava(const RotaGravada& rota, const std::map<std::string, std::string>& valores) {
    std::string colunas = "recebido_em";
    std::string marcadores = "?";
    std::vector<Valor> parametros{AgoraUtc()};
    for (const auto& campo : rota.campos) {
        colunas += ", \"" + campo + "\"";
        marcadores += ", ?";
        // at() throws std::out_of_range for a missing field before anything is written; keys in
        // valores that the route does not list are ignored.
        parametros.emplace_back(valores.at(campo));
    }
    // The lock covers just the use of the shared connection; the text and parameters are local to
    // the call.
    std::lock_guard lock(mutex_);
    conexao_.Executa("INSERT INTO " + rota.tabela + " (" + colunas + ") VALUES (" + marcadores + ")", parametros);
}

}  // namespace zel
