/*
 * Reads a task's runs from the log database, shapes them for display, totals them and deletes
 * single rows. The list is read through a connection handed in by the caller, while one run's full
 * log comes through the module's own Logs query, which LeLogsFiltrados filters and then restores.
 * Both show their times through DataHoraLog. Read failures reach the caller as exceptions, but
 * DeletaLog reports them as false.
 */
#include "config_app/historico.h"

#include <functional>
#include <regex>

#include "shared/data_module.h"
#include "shared/text.h"

namespace zel {

std::string TotaisHistorico::Aproveitamento() const {
    if (backups == 0) return "0%";
    return RetornaPorcentagem(backups, sucesso);
}

std::string DataHoraLog(const std::string& armazenada) {
    // Stored as "yyyy-mm-dd hh:nn:ss[.zzz]" (or already in the Brazilian form).
    static const std::regex iso(R"(^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?)");
    std::smatch m;
    // Group 6, the seconds, is optional: a text ending in "14:07" comes out with "14:07:00".
    // Fractions of a second are dropped because the pattern stops before them.
    if (std::regex_search(armazenada, m, iso))
        return m[3].str() + "/" + m[2].str() + "/" + m[1].str() + " " + m[4].str() + ":" + m[5].str() + ":" +
               (m[6].matched ? m[6].str() : "00");
    // Text that does not match, such as the Brazilian form or an empty string, goes back
    // unchanged.
    return armazenada;
}

namespace {

// Opens the history rows where coluna = valor, hands them to le, and closes the query and the log connection
// whatever happens.
void LeLogsFiltrados(TDMConexao& modulo, const std::string& coluna, int valor,
                     const std::function<void(ConsultaCache&)>& le) {
    // Logs belongs to the module and is used again, so it is closed before the filter changes and
    // left closed with the filter off.
    ConsultaCache& logs = modulo.Logs;
    logs.Close();
    logs.SetFilter(FiltroIgual(coluna, Valor(valor)));
    logs.SetFiltered(true);
    const auto fecha = [&] {
        logs.Close();
        logs.SetFiltered(false);
        modulo.FDConnectionLog.Close();
    };
    try {
        logs.Open();
        le(logs);
    } catch (...) {
        fecha();
        throw;
    }
    fecha();
}

}  // namespace

void ListaHistoricoTarefa(Conexao& log, const std::string& idComputador, int id_tarefa,
                          std::vector<ItemHistorico>& itens) {
    const ResultadoConsulta linhas = log.Consulta(
        "select id_tarefa_log, data_hora, tarefa, erros from tb_tarefas_log where id_computador = ? and id_tarefa = ? "
        "order by id_tarefa_log desc",
        {Valor(idComputador), Valor(id_tarefa)});
    // The indexes follow the select: 0 id, 1 time, 2 task name, 3 errors.
    for (const std::vector<Valor>& l : linhas.linhas) {
        ItemHistorico item;
        item.id_tarefa_log = static_cast<int>(l[0].AsInteger());
        item.erros = static_cast<int>(l[3].AsInteger());
        item.texto = DataHoraLog(l[1].AsString()) + " - " + l[2].AsString();
        item.detalhe = std::to_string(item.erros) + " erros   (clique para visualizar o log completo)";
        itens.push_back(std::move(item));
    }
}

TotaisHistorico Totaliza(const std::vector<ItemHistorico>& itens) {
    TotaisHistorico t;
    for (const auto& i : itens) {
        // A run succeeds only with zero errors, so sucesso + erro equals backups. Errors of 0, 2
        // and 0 give 3 backups, 2 successes and 1 error.
        ++t.backups;
        (i.erros == 0 ? t.sucesso : t.erro)++;
    }
    return t;
}

RegistroLog LeRegistroLog(TDMConexao& modulo, int id_tarefa_log) {
    RegistroLog r;
    LeLogsFiltrados(modulo, "id_tarefa_log", id_tarefa_log, [&](ConsultaCache& logs) {
        // With no row achou stays false, which tells a missing run from a failed read, since that
        // throws.
        if (logs.IsEmpty()) return;
        r.achou = true;
        // The values are copied into r while the query is open; it is closed as soon as this
        // function returns.
        r.tarefa = logs.FieldByName("tarefa").AsString();
        r.data = DataHoraLog(logs.FieldByName("data_hora").AsString());
        r.erros = logs.FieldByName("erros").AsString();
        r.log = logs.FieldByName("log").AsString();
    });
    return r;
}

bool DeletaLog(TDMConexao& modulo, int id_tarefa_log) {
    try {
        ConexaoBanco& banco = modulo.FDConnectionLog;
        banco.Open();
        // The number of deleted rows is not looked at, so true means that the statement ran, not
        // that a row existed.
        banco.Executa("delete from tb_tarefas_log where id_tarefa_log = ? and id_computador = ?",
                      {Valor(id_tarefa_log), Valor(modulo.IdComputador())});
        banco.Close();
        return true;
    } catch (...) {
        // Closing can fail as well; the inner try keeps that exception from escaping in place of
        // false.
        try {
            modulo.FDConnectionLog.Close();
        } catch (...) {
        }
        return false;
    }
}

}  // namespace zel
