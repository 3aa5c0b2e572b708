#pragma once
// Reads the lines that runners append to log.log (Windows-1252, CR LF between lines, none after the last) from
// where the previous pass stopped. The file is followed by its identity (device and inode), the offset reached
// and the bytes just before that offset: when it shrank, was replaced or was rewritten, the next pass starts over
// at its beginning, so no line of the new file is missed and no old line comes back.
// Only a regular file is read (never through a link, never waiting on a pipe), and at most `limite` bytes a pass
// are kept: when more is new, the pass returns the newest whole lines within the last `limite` bytes and the older
// ones are passed over for good, so a flood never piles up for later passes. A caller that wants to know them gets
// them one by one while the pass reads them, `limite` bytes at a time.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zel {

class LeitorLog {
public:
    static constexpr std::size_t kLimitePorPassagem = 64 * 1024;

    explicit LeitorLog(std::string caminho, std::size_t limite = kLimitePorPassagem)
        : caminho_(std::move(caminho)), limite_(static_cast<off_t>(limite)) {}

    struct Leitura {
        bool existe = false;              // the file was there
        bool recomecou = false;           // read again from its beginning (first pass, shrunk, replaced)
        bool pulou = false;               // older new lines were passed over (more than the limit was new)
        std::vector<std::string> linhas;  // the new non-empty lines, in UTF-8
    };
    // Receives each non-empty line passed over, oldest first, in UTF-8 (cut to `limite` bytes).
    using AoPassar = std::function<void(const std::string& linha)>;

    // One pass; a missing or unreadable file gives no lines and is read from its beginning when it comes back.
    Leitura Le(const AoPassar& aoPassar = {});

    // The offset reached (bytes of the file already handled).
    off_t Posicao() const { return posicao_; }

private:
    void Esquece();

    std::string caminho_;
    off_t limite_;
    bool conhecido_ = false;
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;
    off_t posicao_ = 0;
    std::string cauda_;  // the last bytes before posicao_
};

}  // namespace zel
