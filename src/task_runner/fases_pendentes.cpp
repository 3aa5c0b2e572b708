// FTP sources, FTP and cloud destinations, whose transfers this version does not carry out: a task that has such
// rows gets one error line and one error per row, never a silent success.
#include <string>

#include "shared/text.h"
#include "task_runner/fases.h"

namespace zel {
namespace {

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

std::string Servidor(const std::string& host, int porta) { return host + ":" + std::to_string(porta); }

}  // namespace

int CopiaArquivosFtp(ContextoExecucao& contexto, DadosTarefa& dados, const CicloBackup&) {
    int erros = 0;
    for (const LinhaOrigemFtp& ftp : dados.origensFtp) {
        contexto.painel.AdicionaLinhaFase("Erro na cópia do FTP " + Servidor(ftp.host, ftp.porta) + " " +
                                          Aspas(ftp.origem) + ": origem FTP não suportada nesta versão.");
        ++erros;
    }
    return erros;
}

int ExecutaCopiasFTP(ContextoExecucao& contexto, DadosTarefa& dados, const std::string&, const RetencaoCopias&) {
    int erros = 0;
    for (const LinhaDestinoFtp& ftp : dados.destinosFtp) {
        contexto.painel.AdicionaLinhaFase("Erro ao enviar o backup ao FTP " + Servidor(ftp.host, ftp.porta) + " " +
                                          Aspas(ftp.diretorio) + ": destino FTP não suportado nesta versão.");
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
