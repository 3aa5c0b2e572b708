#include "support/montagem_btrfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/process.h"

namespace zel::teste {

namespace {

// The command's output when it failed; empty when it ran and ended well.
std::string Falha(const std::vector<std::string>& argv) {
    const ResultadoProcesso r = ExecutaAguardando(argv);
    if (!r.iniciado) return argv[0] + ": não iniciou";
    return r.codigoSaida == 0 ? std::string() : argv[0] + ": " + r.saida;
}

}  // namespace

MontagemBtrfs::MontagemBtrfs(const std::string& pasta) : pasta_(pasta), imagem_(pasta + ".img") {
    if (geteuid() != 0) {
        erro_ = "precisa de root";
        return;
    }
    std::error_code erro;
    std::filesystem::create_directories(pasta_, erro);
    // Sparse: room enough for the file system, with no disk space taken up front.
    std::ofstream(imagem_, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(imagem_, 256ull << 20, erro);
    if (erro) {
        erro_ = "imagem: " + erro.message();
        return;
    }
    erro_ = Falha({"mkfs.btrfs", "-q", "-f", imagem_});
    if (!erro_.empty()) return;
    erro_ = Falha({"mount", "-t", "btrfs", "-o", "loop", imagem_, pasta_});
    if (!erro_.empty()) return;
    montou_ = true;
    erro_ = Falha({"btrfs", "subvolume", "create", Subvolume()});
    montada_ = erro_.empty();
}

MontagemBtrfs::~MontagemBtrfs() {
    // The loop device goes with the last unmount (mount sets it to clear itself).
    if (montou_) umount2(pasta_.c_str(), MNT_DETACH);
    std::error_code erro;
    std::filesystem::remove(imagem_, erro);
}

}  // namespace zel::teste
