#pragma once
// The one folder walker of the file copies (full, incremental and differential copies of folder sources and of FTP
// sources). The listing is a function, so the same walk runs over any kind of folder.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/descritor.h"
#include "shared/arquivos_proprios.h"

namespace zel {

struct EntradaPasta {
    static constexpr long long kSemData = -1;
    std::string nome;
    unsigned char tipo;  // DT_DIR for a folder (never one behind a link); anything else is copied as a file
    // The modification time (seconds) of a regular file, read with the listing; kSemData when not known.
    long long modificacao = kSemData;
    // What the entry is (for a file, what a link points to), read with the listing; 0 when not known.
    dev_t dispositivo = 0;
    ino_t inode = 0;
    int64_t tamanho = -1;  // bytes of a regular file; -1 when not known
    bool ligacao = false;  // a link, or a file with more than one name
};
struct ListagemPasta {
    std::vector<EntradaPasta> entradas;
    int erroAbertura = 0;  // errno of a folder that could not be opened
    int erroLeitura = 0;   // errno of a listing cut short; the entries read before it are kept
    // The error of the listing, 0 when it is whole.
    int Erro() const { return erroAbertura ? erroAbertura : erroLeitura; }
};

// The entries of pasta (ending in "/") that match the mask, in the order the folder gives them.
using FuncaoListagem = std::function<ListagemPasta(const std::string& pasta, const std::string& mascara)>;

// The listings of local folders during one walk (CorrespondeMascara), with the modification time of each regular
// file read relative to the open folder; links to folders are left out. The folders of the branch being walked are
// held open and each subfolder is opened relative to its parent without following links, so a folder renamed or
// replaced by a link during the walk does not lead the walk elsewhere (such a folder lists as vanished).
class ListagemLocal {
public:
    ListagemPasta operator()(const std::string& pasta, const std::string& mascara);

private:
    struct Aberta {
        std::string caminho;  // ends in "/"
        Descritor pasta;
    };
    std::vector<Aberta> ramo_;  // the folders above the one being listed, the deepest last
};

// A mask without wildcards names one entry: true when pasta (ending in "/") was read whole and holds nothing it
// matches. A mask with wildcards, or a folder that cannot be read, is never a missing name.
bool NomeAusente(const std::string& pasta, const std::string& mascara);

// What a walk does with what it finds. Each call returns the errors it counts.
class VisitaPasta {
public:
    virtual ~VisitaPasta() = default;
    // A listing with an error: it may clear the entries, so that none of them is visited.
    virtual int ListagemComErro(const std::string& pasta, const std::string& mascara, ListagemPasta& listagem) = 0;
    // An entry that is not a folder, to be copied into the work-tree folder destino (ending in "/").
    virtual int Arquivo(const std::string& pasta, const std::string& nome, const std::string& destino) = 0;
    // The same with what the listing read about the entry.
    virtual int ArquivoListado(const std::string& pasta, const EntradaPasta& entrada, const std::string& destino) {
        return Arquivo(pasta, entrada.nome, destino);
    }
    // Each folder walked is made below destino before its entries are visited; false: the visitor makes the
    // folders it needs.
    virtual bool EspelhaPastas() const { return true; }
    // An exception while walking pasta; the walk of that folder ends.
    virtual int Excecao(const std::string& pasta, const std::exception& erro) = 0;
};

// Walks pasta (ending in "/") and the mask, recursively (only subfolders that match the mask are entered), and
// mirrors its folders below destino (ending in "/") unless the visitor makes them itself. What the program made is
// passed over, without a line: the run's own work folder and archive (nomeTrabalho) and, when given (local folders
// only), the work folders and delivered archives of `proprios`; a walk that starts in a work folder finds nothing.
// The names are read first, so no folder stays open while the ones below it are walked.
int PercorrePasta(const std::string& pasta, const std::string& mascara, const std::string& destino,
                  const std::string& nomeTrabalho, const FuncaoListagem& lista, VisitaPasta& visita,
                  const ArquivosProprios* proprios = nullptr);

}  // namespace zel
