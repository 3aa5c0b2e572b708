#pragma once
// The task summary posted to the vendor's web service (apitarefas/sync): a JSON document of this computer's tasks
// and the schedule rows as value tuples. The same code serves the configuration program's TDMConexao and the
// service's data module: callers hand in the main connection and their schedule query.
#include <string>

#include "shared/dataset.h"
#include "shared/web_api.h"

namespace zel {

class TDMConexao;

// True when the value's text is entirely one 32-bit signed decimal integer (an empty text is none).
bool EhInteiro(const Valor& valor);

// The rows of an open dataset as "(v1,v2,...)" joined by ",": NULL bare, integers bare, any other text in
// double quotes with backslashes doubled and double quotes escaped.
void ValoresTuplas(ConsultaCache& consulta, std::string& tuplas);

// Builds the compact JSON summary from the main database (open), reading each task through the task repository; the
// text is empty on any failure.
void SincronizaTarefasJsonGetData(Conexao& banco, const std::string& idComputador, std::string& json);

// Connects, builds the summary and the tuples of fdQueryTarefas, closes the connection and posts both. The
// answer receives the reply, HttpPost's failure text or one of the two failure texts; it stays unchanged when
// there is nothing to send.
void SincronizaTarefasJson(const AcessoApi& api, ConexaoBanco& conexao, ConsultaCache& fdQueryTarefas,
                           const std::string& idComputador, std::string& resposta);
// On the configuration program's module (DMConexao() when none is given).
void SincronizaTarefasJson(const AcessoApi& api, TDMConexao& modulo, std::string& resposta);
void SincronizaTarefasJson(const AcessoApi& api, std::string& resposta);

}  // namespace zel
