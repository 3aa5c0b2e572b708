/*
 * Supplies the run's timestamp text and a one-off database statement whose standard exceptions
 * become a false result.
 */
#include "task_runner/contexto_execucao.h"
#include "platform/system.h"

#include "shared/formats.h"

namespace zel {

std::string ContextoExecucao::DataHora() const { return FormataDataHora(relogio.Agora()); }

bool ScriptSQLFiredac(const ContextoExecucao& contexto, const std::string& sql, const std::vector<Valor>& parametros,
                      std::string& erro) {
    try {
        Conexao conexao;
        conexao.Abre(contexto.pastaPrograma + kArquivoBancoPrincipal, contexto.senhaBanco);
        conexao.Executa(sql, parametros);
        return true;
    } catch (const std::exception& e) {
        // Written only on failure; after success erro keeps its earlier text, so callers must test
        // the return value.
        erro = e.what();
        return false;
    }
}

}  // namespace zel
