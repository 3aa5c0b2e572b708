/*
 * Turns the kind numbers and rows of the task model into the texts users read, works out which
 * account a cloud row names, and cuts the loaded tables down to one task. The kind texts come from
 * tables indexed by the stored number; a number outside them gives nullptr, which has to be tested
 * before a string is built from it. FiltraTarefa copies the rows it picks, so changing its result
 * leaves the loaded tables as they were.
 */
#include "shared/task_model.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace zel {
namespace {

template <typename Linha>
std::vector<Linha> DaTarefa(const std::vector<Linha>& linhas, int idTarefa) {
    std::vector<Linha> resultado;
    std::copy_if(linhas.begin(), linhas.end(), std::back_inserter(resultado),
                 [idTarefa](const Linha& linha) { return linha.id_tarefa == idTarefa; });
    return resultado;
}

// N is deduced from the array, so a text added to a table widens the accepted range by itself.
template <std::size_t N>
const char* DaTabela(const char* const (&textos)[N], int valor) {
    return valor >= 0 && static_cast<std::size_t>(valor) < N ? textos[valor] : nullptr;
}

}  // namespace

const char* TextoTipoBackup(int tipoBackup) {
    // A text's position is its TipoBackup value, so both must keep the same order: 2 gives
    // "Diferencial".
    static const char* const kTextos[] = {"Completo", "Incremental", "Diferencial", "Completo (compactação direta)"};
    return DaTabela(kTextos, tipoBackup);
}

const char* TextoSgbd(int sgbd) {
    static const char* const kTextos[] = {"Firebird", "PostgreSQL", "MySQL", "SQL Server"};
    return DaTabela(kTextos, sgbd);
}

const char* TextoNuvem(int idNuvem) {
    static const char* const kTextos[] = {"Dropbox", "Google Drive", "Amazon S3", "OneDrive", "Zel Backup Cloud"};
    return DaTabela(kTextos, idNuvem);
}

std::string TextoAgenda(const LinhaAgenda& linha) {
    std::string dias;
    for (size_t i = 0; i < linha.dias.size(); ++i) {
        if (!linha.dias[i]) continue;
        // The separator goes before each marked day but the first; with no day marked the result
        // is just "08:00 - ".
        if (!dias.empty()) dias += ", ";
        dias += kNomesDias[i];
    }
    return linha.horario + " - " + dias;
}

std::string TextoOrigemBanco(const LinhaOrigemBanco& linha) {
    const char* sgbd = TextoSgbd(linha.banco_sgbd);
    if (!sgbd) return "";
    std::string bancos = linha.banco_banco;
    // For Firebird, banco_banco "/dados" becomes "/dados/ *"; the other engines drop the stored
    // name and show " *".
    if (linha.banco_backup_todos == "S") bancos = EhTipo(linha.banco_sgbd, Sgbd::Firebird) ? bancos + "/ *" : " *";
    return std::string(sgbd) + " - " + linha.banco_host + ":" + bancos;
}

int TipoContaNuvem(const LinhaDestinoNuvem& linha) {
    if (linha.id_dropbox_conta != 0) return static_cast<int>(Nuvem::Dropbox);
    if (linha.id_google_conta != 0) return static_cast<int>(Nuvem::GoogleDrive);
    if (linha.id_amazons3_conta != 0) return static_cast<int>(Nuvem::AmazonS3);
    // Tested before OneDrive, so a row with id_nuvem 4 that also has a OneDrive id counts as the
    // own cloud; the three account ids above still win over it.
    if (EhTipo(linha.id_nuvem, Nuvem::ZelBackupCloud)) return static_cast<int>(Nuvem::ZelBackupCloud);
    if (linha.id_onedrive_conta != 0) return static_cast<int>(Nuvem::OneDrive);
    return -1;
}

bool DestinoNuvemUtilizavel(const LinhaDestinoNuvem& linha) {
    const int tipo = TipoContaNuvem(linha);
    // The own cloud passes whatever contaEncontrada says, and a row that names no account (-1)
    // fails even with that flag set.
    return EhTipo(tipo, Nuvem::ZelBackupCloud) || (tipo >= 0 && linha.contaEncontrada);
}

// Row order is kept, so events stay in indice order. The agenda stays empty because the loaded
// tables hold no schedule, and without an options row the defaults of LinhaOpcoes remain.
DadosTarefa FiltraTarefa(const TabelasExecucao& tabelas, const LinhaTarefa& tarefa) {
    DadosTarefa dados;
    if (tabelas.ClientDataSetOpcoes) dados.opcoes = *tabelas.ClientDataSetOpcoes;
    dados.tarefa = tarefa;
    const int id = tarefa.id_tarefa;
    dados.origensArquivos = DaTarefa(tabelas.ClientDataSetOrigensArquivos, id);
    dados.origensBanco = DaTarefa(tabelas.ClientDataSetOrigensBanco, id);
    dados.origensFtp = DaTarefa(tabelas.ClientDataSetOrigensFtp, id);
    dados.destinosPasta = DaTarefa(tabelas.ClientDataSetDestinosPasta, id);
    dados.destinosFtp = DaTarefa(tabelas.ClientDataSetFtp, id);
    dados.destinosNuvem = DaTarefa(tabelas.ClientDataSetDestinosNuvem, id);
    dados.destinosNuvemSemConta = DaTarefa(tabelas.ClientDataSetDestinosNuvemSemConta, id);
    dados.eventosAntes = DaTarefa(tabelas.ClientDataSetEventosAntes, id);
    dados.eventosDepois = DaTarefa(tabelas.ClientDataSetEventosDepois, id);
    dados.tarefaArquivos = DaTarefa(tabelas.ClientDataSetTarefaArquivos, id);
    return dados;
}

}  // namespace zel
