#pragma once
// The one routine that copies a file, for the work-tree copies and the copies at destinations.
#include <sys/types.h>

#include <functional>
#include <string>

namespace zel {

struct OpcoesCopia {
    // Empty: the copy is written in place (truncating a file of that name). Otherwise the copy is durable: the bytes
    // go to a new file in the destination's folder named temporario plus six random characters (created with O_EXCL
    // and locked while it is written), are flushed, the file is renamed to the final name and the folder is flushed.
    // A failed copy leaves nothing under the final name.
    std::string temporario;
    // A durable copy calls it once its bytes are flushed under the temporary name, right before the rename (it must
    // not throw).
    std::function<void()> antesDoNome;
    // The copy's permission bits; with modoDaOrigem, the source's.
    mode_t modo = 0600;
    bool modoDaOrigem = false;
};

// Copies the regular file origem (a FIFO or a device is refused without blocking) to destino, keeping its
// modification time and never writing through a link at destino. The data is shared (a reflink) where the file
// system allows it, else copied by the kernel (copy_file_range), else through a buffer. False with the system's message in erro; a
// partial copy is removed.
bool CopiaArquivo(const std::string& origem, const std::string& destino, const OpcoesCopia& opcoes, std::string& erro);

// Bytes from one descriptor to the other until the end of the input: in the kernel when it can, else through a
// buffer. False with errno set.
bool CopiaDados(int entrada, int saida);

// A file left by a durable copy that ended without its rename (its writer died): true when nobody holds its lock.
bool TemporarioAbandonado(int pasta, const std::string& nome);

}  // namespace zel
