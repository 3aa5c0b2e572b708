#pragma once
// A btrfs file system of its own for a test: an image file in a folder, mounted there through a loop device, with
// a subvolume to work in (whose files report a device of their own, not the mount's). Needs root, a loop device and
// btrfs-progs; Montada() tells whether it worked.
#include <string>

namespace zel::teste {

class MontagemBtrfs {
public:
    // Mounts on pasta (made when missing); the image file goes beside it.
    explicit MontagemBtrfs(const std::string& pasta);
    ~MontagemBtrfs();
    MontagemBtrfs(const MontagemBtrfs&) = delete;
    MontagemBtrfs& operator=(const MontagemBtrfs&) = delete;

    bool Montada() const { return montada_; }
    // Why it could not mount.
    const std::string& Erro() const { return erro_; }
    // The subvolume's folder.
    std::string Subvolume() const { return pasta_ + "/vol"; }

private:
    std::string pasta_;
    std::string imagem_;
    bool montou_ = false;   // mounted (to be unmounted)
    bool montada_ = false;  // and the subvolume made
    std::string erro_;
};

}  // namespace zel::teste
