#pragma once
// What the program itself made, which a walk of a file source leaves out: the work folders of the temporary root
// (with everything they hold) and the archives that runs delivered to local folders. Both are known by what they
// are (device and inode), so a walk also recognises them through a link or another spelling of the path.
//
// A work folder is looked up when it is noted: the run uses it anyway. A delivered archive may lie on any task's
// destination, which can be a mount that no longer answers: it is looked up only when a walk meets a file that can
// be it (one of the same name, or a link to a file of its size), so one task's dead mount holds no other run.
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

    ConsultaCaminho consulta_;
    std::set<std::pair<dev_t, ino_t>> pastas_;
    std::vector<std::string> pastasDadas_;
    std::vector<std::string> pastasReais_;  // with a trailing "/"
    std::set<std::pair<dev_t, ino_t>> arquivos_;
    std::vector<std::pair<std::string, int64_t>> copias_;
    std::multimap<std::string, size_t, std::less<>> porNome_;  // name -> index in copias_
    std::multimap<int64_t, size_t> porTamanho_;                // size -> index in copias_
    // The identity of each archive once looked up; nullopt: nothing there.
    mutable std::map<size_t, std::optional<std::pair<dev_t, ino_t>>> vistas_;
};

}  // namespace zel
