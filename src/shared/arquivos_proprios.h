#pragma once
// The archives that runs delivered to local folders. A walk of a file source leaves them out, so a task whose
// destination lies inside its source never saves the archives of the runs before it.
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zel {

class ArquivosProprios {
public:
    // Notes the regular file at that absolute path, by what it is (so a walk knows it also through a link or
    // another path); a path with nothing there is passed over.
    void Adiciona(const std::string& caminho);
    bool Vazio() const { return identidades_.empty(); }

    // The file whose device and inode a walk read is one of them.
    bool Contem(dev_t dispositivo, ino_t inode) const {
        return !identidades_.empty() && identidades_.count({dispositivo, inode}) != 0;
    }

    // The real paths (links resolved) of those that lie below the real folder pastaReal (ending in "/").
    std::vector<std::string> Abaixo(const std::string& pastaReal) const;

private:
    std::set<std::pair<dev_t, ino_t>> identidades_;
    std::vector<std::string> reais_;
};

}  // namespace zel
