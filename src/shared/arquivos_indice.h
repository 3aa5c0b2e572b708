#pragma once
// The per-source index files in the program folder: their names, and their removal when their source is removed or
// now names another place.
#include <string>
#include <vector>

namespace zel {

// zelbackup<computer>_t_<task>_o_<source>.db3 in the program folder (which ends in "/").
std::string ArquivoIndiceOrigem(const std::string& pastaPrograma, const std::string& idComputador, int idTarefa,
                                int idOrigem);
// zelbackup<computer>_t_<task>_f_<FTP source>.db3: the index of an FTP source.
std::string ArquivoIndiceOrigemFtp(const std::string& pastaPrograma, const std::string& idComputador, int idTarefa,
                                   int idOrigemFtp);

// A source whose index file no longer describes it: the source row is gone, or its path (for an FTP source: host,
// port or folder) changed, so the next incremental run must not compare against it.
struct IndiceObsoleto {
    bool ftp = false;
    int id_tarefa = 0;
    int id_origem = 0;
    bool operator==(const IndiceObsoleto&) const = default;
};

// Deletes the file with its journal files; a missing file is no failure.
void RemoveArquivoIndice(const std::string& caminho);
// Deletes the index files of the sources listed.
void RemoveIndicesObsoletos(const std::string& pastaPrograma, const std::string& idComputador,
                            const std::vector<IndiceObsoleto>& indices);

}  // namespace zel
