#pragma once
// Reads the lines that runners append to log.log (Windows-1252, CR LF between lines, none after the last) from
// where the previous pass stopped. The file is followed by its identity (device and inode), the offset reached
// and the bytes just before that offset: when it shrank, was replaced or was rewritten, the next pass starts over
// at its beginning, so no line of the new file is missed and no old line comes back.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zel {

class LeitorLog {
public:
    explicit LeitorLog(std::string caminho) : caminho_(std::move(caminho)) {}

    struct Leitura {
        bool existe = false;              // the file was there
        bool recomecou = false;           // read again from its beginning (first pass, shrunk, replaced)
        std::vector<std::string> linhas;  // the new non-empty lines, in UTF-8
    };
    // One pass; a missing or unreadable file gives no lines and is read from its beginning when it comes back.
    Leitura Le();

    // The offset reached (bytes of the file already handled).
    off_t Posicao() const { return posicao_; }

private:
    void Esquece();

    std::string caminho_;
    bool conhecido_ = false;
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;
    off_t posicao_ = 0;
    std::string cauda_;  // the last bytes before posicao_
};

}  // namespace zel
