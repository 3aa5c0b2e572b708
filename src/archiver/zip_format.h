#pragma once
// ZIP records: local headers, central directory records and the end records (with ZIP64 when needed).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zel::arquivador {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kLimite32 = 0xFFFFFFFFu;
constexpr uint16_t kMetodoArmazenado = 0;
constexpr uint16_t kMetodoDeflate = 8;
constexpr uint16_t kMetodoAes = 99;
constexpr size_t kTamanhoCabecalhoLocal = 30;
constexpr size_t kTamanhoRegistroCentral = 46;
constexpr size_t kTamanhoFimCentral = 22;
constexpr size_t kTamanhoFimCentral64 = 56;
constexpr size_t kTamanhoLocalizador64 = 20;
constexpr size_t kTamanhoExtraAes = 11;
constexpr size_t kTamanhoExtraZip64 = 4 + 3 * 8;
// What an entry adds to the archive around its name and data, at most.
constexpr size_t kSobraCabecalhoLocal = kTamanhoCabecalhoLocal + 4 + 2 * 8 + kTamanhoExtraAes;
constexpr size_t kSobraRegistroCentral = kTamanhoRegistroCentral + kTamanhoExtraZip64 + kTamanhoExtraAes;
constexpr size_t kSobraFim = kTamanhoFimCentral64 + kTamanhoLocalizador64 + kTamanhoFimCentral;

// One entry as both headers describe it.
struct DadosEntrada {
    std::string nome;             // "/" at the end for a folder
    std::time_t modificacao = 0;
    uint32_t modo = 0;            // st_mode
    uint16_t metodo = kMetodoArmazenado;  // of the data itself (deflate or stored)
    uint16_t nivelFlags = 0;      // bits 1-2 for deflate
    bool aes = false;
    bool zip64Local = false;      // sizes in a ZIP64 field of the local header
    uint32_t crc = 0;
    uint64_t tamanho = 0;
    uint64_t comprimido = 0;
    uint64_t deslocamento = 0;    // of the local header
};

size_t TamanhoCabecalhoLocal(const DadosEntrada& entrada);
Bytes CabecalhoLocal(const DadosEntrada& entrada);
Bytes RegistroCentral(const DadosEntrada& entrada);
// The end records for a central directory at inicio with tamanho bytes and total entries.
Bytes FimCentral(uint64_t inicio, uint64_t tamanho, uint64_t total);

// General purpose bits 1-2 for a zlib level, as unzip shows them (F, N, X).
uint16_t FlagsDoNivel(int nivelZlib);

// Where an archive's central directory is, read from its end records.
struct Diretorio {
    uint64_t inicio = 0;
    uint64_t tamanho = 0;
    uint64_t total = 0;
    uint64_t fimArquivo = 0;  // the archive's size
};

// Reads the end records of the archive open on fd; false when it is not a ZIP archive we can add to.
bool LeDiretorio(int fd, Diretorio& diretorio);

// Checks one central directory record (as LeitorCentral gives it) against the local header it points to, in an
// archive whose directory starts at inicioCentral: the header is there, names the same file with the same method
// and, unless sizes follow the data, the same CRC and sizes, and its data ends before the directory. False with
// the reason otherwise.
bool ConfereEntrada(int fd, const Bytes& registro, uint64_t inicioCentral, std::string& motivo);

// Reads the central directory's records one at a time, through a bounded buffer.
class LeitorCentral {
public:
    LeitorCentral(int fd, uint64_t inicio, uint64_t tamanho) : fd_(fd), pos_(inicio), fim_(inicio + tamanho) {}
    // The next whole record (its bytes and its name); false at the end. Throws on a damaged directory.
    bool Proximo(Bytes& registro, std::string& nome);

private:
    bool Le(unsigned char* destino, size_t quantos);

    int fd_;
    uint64_t pos_, fim_;
    Bytes buffer_;
    size_t usado_ = 0;
};

}  // namespace zel::arquivador
