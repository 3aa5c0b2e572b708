#pragma once
// Item collection: files, folders (with -r, everything below) and folder paths ending in a mask.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "archiver/options.h"
#include "archiver/output.h"

namespace zel::arquivador {

struct Entrada {
    std::string nome;      // stored name, "/" separators
    std::string caminho;   // the file on disk; empty for a folder entry
    std::time_t modificacao = 0;
    uint64_t tamanho = 0;  // when listed: the most that is read of it
    mode_t modo = 0;
    bool pasta = false;
};

// The entries in order, their texts packed in large blocks: memory grows by the text, not by allocations.
class ListaEntradas {
public:
    void Adiciona(const Entrada& entrada);
    size_t size() const { return registros_.size(); }
    bool empty() const { return registros_.empty(); }
    Entrada operator[](size_t indice) const;

private:
    struct Registro {
        uint64_t texto;  // where nome then caminho start in blocos_
        uint32_t tamanhoNome, tamanhoCaminho;
        int64_t modificacao;
        uint64_t tamanho;
        uint32_t modo;
        bool pasta;
        bool nomeNoCaminho;  // the name is the end of the path and is not kept apart
    };
    static constexpr size_t kBloco = 1 << 20;

    std::deque<Registro> registros_;
    std::deque<std::string> blocos_;
};

// Unreadable files become warnings on saida; a missing item throws ErroFatal.
ListaEntradas ColetaItens(const Opcoes& opcoes, Saida& saida);

}  // namespace zel::arquivador
