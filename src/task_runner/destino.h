#pragma once
// Where a run's archive is kept. Every kind of destination (local and network folders, FTP servers; the cloud
// kinds next) sends the archive, removes a copy by name and names itself in the run log through Destino; the
// kept-copy bookkeeping (the copy's record, the keep count, the removal of earlier cycles) is written once over it.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/task_model.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

// The table of a destination, which names the column of its kept-copy rows in tb_tarefas_arquivos.
enum class TabelaDestino { Pasta, Ftp, Nuvem };

// The kept-copy rows of one destination: the task, the destination's table and its row id.
struct ChaveDestino {
    TabelaDestino tabela = TabelaDestino::Pasta;
    int idTarefa = 0;
    int id = 0;
};

// "id_tarefa_destino_p", "id_tarefa_destino_ftp" or "id_tarefa_destino_nuvem".
const char* ColunaDestino(TabelaDestino tabela);
// The destination id a kept-copy row holds in the column of that table (none when empty).
std::optional<int> IdDestinoDaLinha(const LinhaTarefaArquivo& linha, TabelaDestino tabela);

class Destino {
public:
    virtual ~Destino() = default;

    virtual ChaveDestino Chave() const = 0;
    // The destination as its run-log lines quote it.
    virtual std::string NomeLog() const = 0;
    // A copy kept there, as the removal lines quote it.
    virtual std::string CopiaLog(const std::string& nome) const = 0;

    // Sends the archive under its own file name. Afterwards a complete copy is there under that name, or none is
    // (and nothing else of this send is left). False when it failed: its line is then in the run log.
    // A destination whose copy takes its name by a step of its own (a rename) calls RegistraAntesDoNome once the
    // copy is complete under its temporary name, right before that step.
    virtual bool Envia(ContextoExecucao& contexto, const std::string& arquivo) = 0;

    // Ausente: the copy is not there (its record goes); Ignorada: nothing there could be removed by this
    // destination (its record stays, nothing is written).
    enum class Remocao { Removida, Ausente, Falhou, Ignorada };
    // Removes the copy of that name; a name that is not a plain file name is Ausente.
    virtual Remocao Remove(const std::string& nome) = 0;

    // The run-log texts of removals (after the date and time); the defaults are those of folders.
    virtual std::string LinhaRemovida(const std::string& nome) const;
    virtual std::string LinhaNaoRemovida(const std::string& nome) const;
    // A kept copy found missing: its line (not an error), or nothing when empty.
    virtual std::string LinhaAusente(const std::string&) const { return ""; }
    // An archive of an earlier cycle that could not be removed: its line, or nothing when empty; one error when
    // CicloNaoRemovidoEErro.
    virtual std::string LinhaCicloNaoRemovido(const std::string&) const { return ""; }
    virtual bool CicloNaoRemovidoEErro() const { return true; }
    // An archive of an earlier cycle found missing: its line (not an error), or nothing when empty.
    virtual std::string LinhaCicloAusente(const std::string&) const { return ""; }
    // An archive of an earlier cycle removed.
    virtual std::string LinhaCicloRemovido(const std::string& nome) const { return LinhaRemovida(nome); }

    // The name a copy of that archive file name has there (its kept-copy row and its removal); the file name itself
    // unless the destination keeps copies below a folder of its own.
    virtual std::string NomeCopia(const std::string& nomeArquivo) const { return nomeArquivo; }
    // Whether the archives of earlier cycles are removed there.
    virtual bool RemoveCiclosAnteriores() const { return true; }
    // After an Envia that failed: the copy took its name but could not be checked there afterwards. It is most
    // likely there, so its record stays (the next run's look at the destination drops it when it is not).
    virtual bool CopiaSemConferencia() const { return false; }
    // The provider's id of the copy just sent, kept in its row (google_file_id); empty when it has none.
    virtual std::string IdCopia() const { return ""; }
    // The names of the files at the destination, by which the keep-count removal tells a recorded copy that is
    // not there; none when the destination cannot tell (every recorded copy then counts).
    virtual std::optional<std::set<std::string>> CopiasPresentes() { return std::nullopt; }

    // What RegistraAntesDoNome does during the next Envia (EnviaParaDestino sets it).
    void DefineRegistro(std::function<void()> registro) { registro_ = std::move(registro); }

protected:
    void RegistraAntesDoNome() {
        if (registro_) registro_();
    }

private:
    std::function<void()> registro_;
};

// What the driver gives every destination phase about removals.
struct RetencaoCopias {
    int manterCopias = 0;                    // 0 = keep everything
    std::vector<std::string> anteriores;     // work names (without ".rar") of earlier cycles to remove
    bool permissaoRemocao = false;           // the phases before the destinations had no errors
};

// One destination: sends the archive and records the copy (in tb_tarefas_arquivos and in dados.tarefaArquivos)
// before it takes its name there (right after the send when the destination has no such step), then applies the
// removal rule. A copy that did not take its name loses its record; one that took it but could not be checked
// keeps it, counts one error and removes nothing. Returns the error count.
int EnviaParaDestino(ContextoExecucao& contexto, DadosTarefa& dados, Destino& destino, const std::string& arquivo,
                     const RetencaoCopias& retencao);

// Removes the oldest copies recorded for the destination before the copy just made (named novo there) so that,
// with it, manterCopias remain: the copy and its row (also in dados.tarefaArquivos). A recorded copy that the
// destination shows is not there only loses its row, first, and does not count. Returns the error count.
int RemoveCopias(ContextoExecucao& contexto, DadosTarefa& dados, Destino& destino, int manterCopias,
                 const std::string& novo);

// "dd/mm/yyyy hh:nn:ss" (or the date alone, for midnight) as "yyyy-mm-dd hh:nn:ss"; empty when the text is neither.
std::string DataHoraParaBanco(const std::string& dataHora);

}  // namespace zel
