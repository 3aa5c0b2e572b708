/*
 * Builds the names of the index databases kept per source and deletes those of the sources listed
 * as obsolete. Names and deletion share the same two functions, so a change in the naming reaches
 * both.
 */
#include "shared/arquivos_indice.h"

#include <unistd.h>

namespace zel {

// With "/opt/z/", "A1", 3 and 7 this gives "/opt/z/zelbackupA1_t_3_o_7.db3". The folder must
// already end in "/", as none is added.
std::string ArquivoIndiceOrigem(const std::string& pastaPrograma, const std::string& idComputador, int idTarefa,
                                int idOrigem) {
    return pastaPrograma + "zelbackup" + idComputador + "_t_" + std::to_string(idTarefa) + "_o_" +
           std::to_string(idOrigem) + ".db3";
}

// "_f_" keeps an FTP source apart from an ordinary source with the same number.
std::string ArquivoIndiceOrigemFtp(const std::string& pastaPrograma, const std::string& idComputador, int idTarefa,
                                   int idOrigemFtp) {
    return pastaPrograma + "zelbackup" + idComputador + "_t_" + std::to_string(idTarefa) + "_f_" +
           std::to_string(idOrigemFtp) + ".db3";
}

void RemoveArquivoIndice(const std::string& caminho) {
    // The empty suffix is the database itself; the others are the files SQLite keeps beside it.
    for (const char* sufixo : {"", "-journal", "-wal", "-shm"}) ::unlink((caminho + sufixo).c_str());
}

void RemoveIndicesObsoletos(const std::string& pastaPrograma, const std::string& idComputador,
                            const std::vector<IndiceObsoleto>& indices) {
    for (const IndiceObsoleto& i : indices)
        RemoveArquivoIndice(i.ftp ? ArquivoIndiceOrigemFtp(pastaPrograma, idComputador, i.id_tarefa, i.id_origem)
                                  : ArquivoIndiceOrigem(pastaPrograma, idComputador, i.id_tarefa, i.id_origem));
}

}  // namespace zel
