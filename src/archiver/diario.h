#pragma once
// The journal of an in-place append: <archive>.diario beside the archive, written and flushed before the archive
// grows, and removed once the append is complete. It holds the archive's old end (its size, where its central
// directory was, the end records) and where the directory's copy goes, so an append whose archiver was killed is
// undone by the next archiver run on that archive, whatever step it died in.
#include <cstdint>
#include <string>

#include "archiver/zip_format.h"

namespace zel::arquivador {

// The steps of an append the journal tells apart.
enum class EtapaAcrescimo : unsigned char {
    Copiando = 1,  // the old directory is being copied past the room of the new entries: the old bytes are intact
    Copiado = 2,   // the copy and its end records are flushed: the old directory is there until the final truncate
};

struct Diario {
    EtapaAcrescimo etapa = EtapaAcrescimo::Copiando;
    Diretorio antigo;   // the old directory, total and file size
    uint64_t copia = 0;  // where the directory's copy starts
    Bytes cauda;         // the old end records (and comment), from the end of the directory to the end of the file
};

std::string CaminhoDiario(const std::string& arquivo);

// Writes the journal (a new file, mode 0600) and flushes it and its folder. Throws FalhaEscrita.
void GravaDiario(const std::string& arquivo, const Diario& diario);
// Records that the append reached the next step (flushed). Throws FalhaEscrita.
void MarcaEtapa(const std::string& arquivo, EtapaAcrescimo etapa);
// Removes the journal and flushes its folder: the archive as it now is stays.
void ApagaDiario(const std::string& arquivo);

// Puts the old directory and end records back and cuts the file to its old size (the archive open on fd, as the
// journal describes it). Throws FalhaEscrita.
void DesfazAcrescimo(int fd, const Diario& diario);

// Settles an append that a killed run left on the archive: a journal that was never completed is dropped (the
// archive was not touched yet); an append that had not reached its final truncate is undone; one that had keeps
// its new entries. True when there was nothing to do or it was settled; false with the reason otherwise (the
// archive and the journal are then left as they are).
bool RecuperaAcrescimo(const std::string& arquivo, std::string& erro);

// Test seam: when the environment variable ZEL_RAR_INTERROMPE names this point, the archiver is killed here.
void PontoDeInterrupcao(const char* ponto);

}  // namespace zel::arquivador
