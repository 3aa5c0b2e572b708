#pragma once
// What the program itself made, which a walk of a file source leaves out: the work folders of the temporary root
// (with everything they hold) and the archives that runs delivered to local folders. Both are known by what they
// are (device and inode), so a walk also recognises them through a link or another spelling of the path.
//
// A work folder is looked up when it is noted: the run uses it anyway. A delivered archive may lie on any task's
// destination, which can be a mount that no longer answers: it is looked up only when a walk meets a file that can
// be it (one of the same name, or a link to a file of its size), not at all when the file is at its path (or a
// symbolic link names that path), and then only on the file systems the run uses anyway: its path is followed from
// "/" one element at a time, each link read as it comes, and given up before the first element that lies on another
// mount. So one task's dead mount holds no other run.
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

// The file-system calls by which a delivered archive's path is followed.
enum class Chamada { Lstat, Readlink, Stat };
// One such call on caminho: lstat and stat fill info, readlink puts what the link names in alvo; 0, or -1 when it
// failed. Tests replace it to see which paths are touched.
using ConsultaCaminho =
    std::function<int(Chamada chamada, const std::string& caminho, struct stat& info, std::string& alvo)>;
// The calls themselves.
int ConsultaDoSistema(Chamada chamada, const std::string& caminho, struct stat& info, std::string& alvo);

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
    // A path the run reads or delivers to anyway (a source as typed, one of its local destinations): its mount, and
    // the mounts that one lies on, are where archives are looked up.
    void AdicionaCaminhoUsado(const std::string& caminho);
    // The mount table (the text of /proc/self/mountinfo) that tells on which mount each path lies, from its text.
    // Without one, every archive that a file can be is followed wherever its path leads, in the order they were
    // noted.
    void DefineMontagens(const std::string& mountinfo);

    bool TemCopias() const { return !copias_.empty(); }
    // The paths of the work folders noted, as they were given.
    const std::vector<std::string>& Pastas() const { return pastasDadas_; }

    // The noted archives and used paths as a list for another process: for each archive, its size in decimal, a
    // blank and its path; for each used path, "usado", a blank and the path; each ended by a NUL (a path may hold
    // any other character).
    std::string ListaCopias() const;
    // Notes the archives and used paths of such a list; false (and nothing noted) when the text is not one.
    bool LeListaCopias(const std::string& texto);

    // The folder a walk met (not through a link) is a work folder.
    bool PastaPropria(dev_t dispositivo, ino_t inode) const;
    // The folder at that path (the start of a walk) is a work folder or lies in one.
    bool DentroDePastaPropria(const std::string& pasta) const;
    // The file a walk met is a noted file or delivered archive. Follows the archives it can be, each to its end
    // at most once. Not for use by two threads at once.
    bool ArquivoProprio(const ArquivoVisto& visto) const;

private:
    // The noted archive at copias_[indice] is that file, followed only through the mounts of permitidas.
    bool EhCopia(size_t indice, const ArquivoVisto& visto, const std::set<int>& permitidas) const;
    // The path followed from "/", as EhCopia does: nullopt when it would touch a mount outside permitidas; empty
    // when something on the way is missing or is no folder; else the path reached, with no link left in it.
    std::optional<std::string> Segue(const std::string& caminho, const std::set<int>& permitidas) const;
    // The mount of the file a walk met: the one its mount ID names, else the one of the path it was met at.
    const Montagem* MontagemDoVisto(const ArquivoVisto& visto) const;
    // Adds the ID of the mount and of each mount it lies on (its parents), up to the root.
    void ComPais(const Montagem* montagem, std::set<int>& ids) const;
    void AtualizaUsadas();

    struct Copia {
        std::string caminho;
        int64_t tamanho = -1;
    };

    ConsultaCaminho consulta_;
    std::set<std::pair<dev_t, ino_t>> pastas_;
    std::vector<std::string> pastasDadas_;
    std::vector<std::string> pastasReais_;  // with a trailing "/"
    std::set<std::pair<dev_t, ino_t>> arquivos_;
    std::vector<Copia> copias_;
    std::vector<std::string> usados_;
    std::vector<Montagem> montagens_;
    std::set<int> usadas_;  // the IDs of the mounts of usados_, with their parents
    std::multimap<std::string, size_t, std::less<>> porNome_;  // name -> index in copias_
    std::multimap<int64_t, size_t> porTamanho_;                // size -> index in copias_
    // The identity of each archive once followed to its end; nullopt: nothing there.
    mutable std::map<size_t, std::optional<std::pair<dev_t, ino_t>>> vistas_;
};

}  // namespace zel
