#pragma once
// Folders reached through held descriptors: a private folder checked once when it is opened, and creation and
// removal below a folder that never follow a symbolic link.
#include <string>
#include <vector>

namespace zel {

// An open folder descriptor, closed with the object.
class PastaAberta {
public:
    PastaAberta() = default;
    explicit PastaAberta(int fd) : fd_(fd) {}
    ~PastaAberta();
    PastaAberta(PastaAberta&& outra) noexcept : fd_(outra.fd_) { outra.fd_ = -1; }
    PastaAberta& operator=(PastaAberta&& outra) noexcept;
    PastaAberta(const PastaAberta&) = delete;
    PastaAberta& operator=(const PastaAberta&) = delete;

    int fd() const { return fd_; }
    bool Aberta() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The elements of a path, in order, without empty ones and "." (".." kept).
std::vector<std::string> Elementos(const std::string& caminho);

// Opens the folder caminho (absolute), creating it with mode 0700 when missing (its missing parents too). It is
// used only when it is a real folder owned by the effective user and not writable by group or others, and when
// no other user can swap any folder above it (each is owned by root or by the user, and sticky when group or
// others may write to it). Otherwise nothing is open and erro holds the reason (Portuguese, for the run log).
PastaAberta AbrePastaPrivada(const std::string& caminho, std::string& erro);

// The folder at the relative path below the folder base, each element opened without following links (".."
// refused). criar: missing elements are made (mode 0700). Not open (errno set) when any element is missing, a
// link or not a folder.
PastaAberta AbreAbaixo(int base, const std::string& relativo, bool criar);

// The names in the open folder pasta, without "." and ".." (empty when it cannot be read).
std::vector<std::string> NomesNaPasta(int pasta);

// Removes the entry nome of the folder pasta without following links: a file or link is unlinked, a folder is
// emptied and removed. False (errno set) when something could not be removed.
bool RemoveEntrada(int pasta, const std::string& nome);

// RemoveEntrada, with the files below a folder unlinked by several threads first: where the file system discards
// the blocks it frees, each unlink waits on the disk, and the waits overlap.
bool RemoveEntradaParalela(int pasta, const std::string& nome, unsigned trabalhadores);

}  // namespace zel
