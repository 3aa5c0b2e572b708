/*
 * Builds a zip with libzip from names and contents held in memory, storing each name as given and
 * marking the entry as a regular file or a symbolic link through its Unix mode.
 */
#include "pacote_teste.h"

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

namespace zel::teste {

void CriaZip(const std::string& caminho, const std::vector<EntradaZip>& entradas) {
    int erro = 0;
    zip_t* z = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("zip_open falhou: " + caminho);
    for (const auto& e : entradas) {
        // The entries' texts outlive zip_close (the caller keeps them).
        zip_source_t* fonte = zip_source_buffer(z, e.conteudo.data(), e.conteudo.size(), 0);
        const zip_int64_t i = fonte ? zip_file_add(z, e.nome.c_str(), fonte, ZIP_FL_ENC_RAW) : -1;
        if (i < 0) {
            // The archive owns the source only once zip_file_add succeeds.
            if (fonte) zip_source_free(fonte);
            zip_discard(z);
            throw std::runtime_error("zip_file_add recusou " + e.nome);
        }
        // The Unix mode belongs in the upper 16 bits of the attributes.
        const zip_uint32_t modo = e.link ? (S_IFLNK | 0777) : (S_IFREG | 0755);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, modo << 16);
    }
    if (zip_close(z) != 0) {
        // A failed zip_close leaves the handle open.
        zip_discard(z);
        throw std::runtime_error("zip_close falhou: " + caminho);
    }
}

}  // namespace zel::teste
