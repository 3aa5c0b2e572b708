#pragma once
// Local and network folder destinations (the phase ExecutaCopiasLocais is declared in fases.h).
#include <optional>
#include <set>
#include <string>

#include "shared/arquivos_proprios.h"
#include "shared/task_model.h"
#include "task_runner/destino.h"

namespace zel {

// A row of tb_tarefas_destinos_p: a folder of this machine or a mounted network share.
class DestinoPasta : public Destino {
public:
    // mountinfo: the text of /proc/self/mountinfo, which tells network mounts from local ones.
    DestinoPasta(const LinhaDestinoPasta& linha, std::string mountinfo);

    ChaveDestino Chave() const override;
    std::string NomeLog() const override { return linha_.destino; }
    std::string CopiaLog(const std::string& nome) const override { return linha_.destino + "/" + nome; }
    // Copied under a temporary name, flushed, recorded and renamed, mode 0600. Leftover temporary files of this
    // task's earlier sends (whose runner died) are removed first.
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::optional<std::set<std::string>> CopiasPresentes() override;

    // The temporary name of a send of that archive: hidden, with the archive's name and the task id.
    std::string PrefixoTemporario(const std::string& nomeArquivo) const;
    // A name that a send of this task left behind.
    bool TemporarioDaTarefa(const std::string& nome) const;

private:
    void RemoveTemporariosAbandonados() const;

    LinhaDestinoPasta linha_;
    std::string mountinfo_;
};

// Where a local destination keeps the copy of that name: directly inside its folder; empty for a name that is not
// a plain file name (such a copy is never looked for).
std::string CaminhoCopiaLocal(const std::string& pasta, const std::string& nome);

// Notes the copies that the kept-copy rows of every task name in local folders, with their recorded sizes,
// without looking at any of them; this task's rows as loaded (sizes unknown) when the database cannot be read.
void NotaCopiasLocais(const ContextoExecucao& contexto, const DadosTarefa& dados, ArquivosProprios& proprios);

// The free-space test applies: the folder is not on a network mount (a share may report little or no free space).
bool TestaEspacoLivre(const std::string& pasta, const std::string& mountinfo);

}  // namespace zel
