#pragma once
// What the program itself made, which a walk of a file source leaves out: the work folders of the temporary root
// (with everything they hold) and the archives that runs delivered to local folders. Both are known by what they
// are (device and inode), so a walk also recognises them through a link or another spelling of the path.
//
// A work folder is looked up when it is noted: the run uses it anyway. A delivered archive may lie on any task's
// destination, which can be a mount that no longer answers: it is looked up only when a walk meets a file that can
// be it (one of the same name, or a link to a file of its size), and then not at all when the file is at its path
// (or a symbolic link names that path), first when it lies on the file's device, on another local device only when
// none there is the file, and never on another network mount; so one task's dead mount holds no other run.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace zel {

// The file-system look-up of a path (stat, links followed): 0 and `info` filled, or -1. Tests replace it to see
// which paths are looked up.
using ConsultaCaminho = std::function<int(const std::string& caminho, struct stat& info)>;

// What a walk knows of a file it met, from its listing.
struct ArquivoVisto {
    std::string_view nome;  // its name in its folder
    dev_t dispositivo = 0;  // of what a link points to
    ino_t inode = 0;
    int64_t tamanho = -1;   // bytes; -1: not known
    bool ligacao = false;   // a symbolic link, or a file with more than one name (a hard link)
    std::string_view pasta;  // the folder the walk met it in, as the walk spells it, ending in "/"; empty: not known
    bool simbolica = false;  // a symbolic link: what it names, as written, is read when it can be an archive
};

class ArquivosProprios {
public:
    explicit ArquivosProprios(ConsultaCaminho consulta = {});

    // A work folder at that absolute path, looked up now; a path that is no folder (or a link) is passed over.
    void AdicionaPasta(const std::string& caminho);
    // A file left out wherever a walk meets it, looked up now; a path that is no regular file is passed over.
    void AdicionaArquivo(const std::string& caminho);
    // A delivered archive at that absolute path, of that size: only noted.
    void AdicionaCopia(const std::string& caminho, int64_t tamanho);
    // The mount table (the text of /proc/self/mountinfo) that tells on which device each archive lies, from its
    // path alone. Without one, every archive that a file can be is looked up, in the order they were noted.
    void DefineMontagens(const std::string& mountinfo);

    bool TemCopias() const { return !copias_.empty(); }
    // The paths of the work folders noted, as they were given.
    const std::vector<std::string>& Pastas() const { return pastasDadas_; }

    // The noted archives as a list for another process: for each, its size in decimal, a blank and its path, ended
    // by a NUL (a path may hold any other character).
    std::string ListaCopias() const;
    // Notes the archives of such a list; false (and nothing noted) when the text is not one.
    bool LeListaCopias(const std::string& texto);

    // The folder a walk met (not through a link) is a work folder.
    bool PastaPropria(dev_t dispositivo, ino_t inode) const;
    // The folder at that path (the start of a walk) is a work folder or lies in one.
    bool DentroDePastaPropria(const std::string& pasta) const;
    // The file a walk met is a noted file or delivered archive. Looks up the archives it can be, each once.
    // Not for use by two threads at once.
    bool ArquivoProprio(const ArquivoVisto& visto) const;

private:
    bool Identidade(const std::string& caminho, struct stat& info) const;
    // The noted archive at copias_[indice] is that file.
    bool EhCopia(size_t indice, dev_t dispositivo, ino_t inode) const;
    // The device of the mount that holds the archive's path.
    void SituaCopia(size_t indice);

    struct Copia {
        std::string caminho;
        int64_t tamanho = -1;
        dev_t dispositivo = 0;  // of the mount its path lies on; 0: not known
        bool rede = false;      // that mount is a network one
    };

    ConsultaCaminho consulta_;
    std::set<std::pair<dev_t, ino_t>> pastas_;
    std::vector<std::string> pastasDadas_;
    std::vector<std::string> pastasReais_;  // with a trailing "/"
    std::set<std::pair<dev_t, ino_t>> arquivos_;
    std::vector<Copia> copias_;
    std::vector<Montagem> montagens_;
    std::multimap<std::string, size_t, std::less<>> porNome_;  // name -> index in copias_
    std::multimap<int64_t, size_t> porTamanho_;                // size -> index in copias_
    // The identity of each archive once looked up; nullopt: nothing there.
    mutable std::map<size_t, std::optional<std::pair<dev_t, ino_t>>> vistas_;
};

}  // namespace zel
