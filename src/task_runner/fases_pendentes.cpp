// Sources and destinations whose transfers this version does not carry out: a task that has such rows gets one
// error line and one error per row, never a silent success.
#include <string>

#include "shared/text.h"
#include "task_runner/fases.h"

namespace zel {
namespace {

std::string NomeSgbd(int sgbd) {
    switch (sgbd) {
        case 0: return "Firebird";
        case 1: return "PostgreSQL";
        case 2: return "MySQL";
        case 3: return "SQL Server";
        default: return "SGBD " + std::to_string(sgbd);
    }
}

std::string NomeNuvem(int nuvem) {
    switch (nuvem) {
        case 0: return "Dropbox";
        case 1: return "Google Drive";
        case 2: return "Amazon S3";
        case 3: return "OneDrive";
        case 4: return "Zel Backup";
        default: return "[" + std::to_string(nuvem) + "]";
    }
}

}  // namespace

int CopiaBancos(ContextoExecucao& contexto, DadosTarefa& dados, const std::string&) {
    int erros = 0;
    for (const LinhaOrigemBanco& banco : dados.origensBanco) {
        contexto.painel.AdicionaLinhaFase("Erro no backup do banco de dados " + Aspas(banco.banco_banco) + " (" +
                                          NomeSgbd(banco.banco_sgbd) +
                                          "): origem de banco de dados não suportada nesta versão.");
        ++erros;
    }
    return erros;
}

int ExecutaCopiasNuvem(ContextoExecucao& contexto, DadosTarefa& dados, const std::string&,
                       const RetencaoCopias&) {
    int erros = 0;
    for (const LinhaDestinoNuvem& nuvem : dados.destinosNuvem) {
        contexto.painel.AdicionaLinhaFase("Erro ao enviar o backup à nuvem " + NomeNuvem(nuvem.id_nuvem) + " " +
                                          Aspas(nuvem.destino) + ": destino em nuvem não suportado nesta versão.");
        ++erros;
    }
    return erros;
}

}  // namespace zel
