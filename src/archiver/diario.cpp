/*
 * Keeps the record that lets an append cut short by a kill be rolled back. GravaDiario writes a
 * fixed header, the old end records and a closing checksum; MarcaEtapa later overwrites the step
 * byte alone. RecuperaAcrescimo reads the record through LeDiario, compares the archive with it in
 * CorrespondeAoDiario, then either calls DesfazAcrescimo or keeps the archive as it stands. A
 * valid journal is deleted after the undo has been flushed, so a recovery that is itself killed
 * still finds it.
 */
#include "archiver/diario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "archiver/writer.h"
#include "shared/sobras_execucao.h"

namespace zel::arquivador {

namespace {

namespace fs = std::filesystem;

constexpr char kMarca[8] = {'Z', 'E', 'L', 'D', 'I', 'A', 'R', '1'};
constexpr size_t kPosicaoEtapa = 8;
// Byte offsets: mark 0, step 8, fimArquivo 16, inicio 24, tamanho 32, total 40, copia 48, length
// of cauda 56. The cauda starts at 64 and four checksum bytes end the file, so a cauda of 22 bytes
// makes 64 + 22 + 4 = 90.
constexpr size_t kCabecalho = 64;  // mark, step (and padding), five numbers, the tail's length

// Lowest byte first, whatever the host's byte order: 0x0102 is stored as 02 01 and six zeros. Le64
// must mirror it.
void Poe64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
uint64_t Le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The checksum covers everything after the step (which changes in place) up to the checksum itself.
uint32_t Soma(const Bytes& b, size_t fim) {
    // fim must be at least 16 or the length wraps; both callers pass kCabecalho or more.
    return static_cast<uint32_t>(crc32(0, b.data() + 16, static_cast<uInt>(fim - 16)));
}

// Flushing a file does not make its name in the folder durable, so creating or deleting the
// journal needs this too. It is best effort: failures are not reported. A bare file name has no
// parent path and uses ".".
void SincronizaPasta(const std::string& arquivo) {
    const fs::path pasta = fs::path(arquivo).parent_path().empty() ? "." : fs::path(arquivo).parent_path();
    const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

enum class EstadoDiario { Ausente, Ilegivel, Incompleto, Valido };

// Fills diario only when it returns Valido. Ausente means just ENOENT; any other failure to open
// is Ilegivel, which stops the recovery instead of letting it go on.
EstadoDiario LeDiario(const std::string& arquivo, Diario& diario) {
    const int fd = open(CaminhoDiario(arquivo).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? EstadoDiario::Ausente : EstadoDiario::Ilegivel;
    struct stat info {};
    Bytes b;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= static_cast<off_t>(kCabecalho + 4) &&
        info.st_size <= (1 << 20)) {
        b.resize(static_cast<size_t>(info.st_size));
        try {
            if (LeDe(fd, b.data(), b.size(), 0) != b.size()) b.clear();
        } catch (const FalhaEscrita&) {
            b.clear();
        }
    }
    close(fd);
    // A file of the wrong type or size, or a failed read, leaves b empty and ends here too.
    if (b.size() < kCabecalho + 4 || std::memcmp(b.data(), kMarca, sizeof kMarca) != 0) return EstadoDiario::Incompleto;
    const uint64_t cauda = Le64(&b[56]);
    // The size check above keeps this subtraction from wrapping. A file of 90 bytes must state a
    // cauda of 22.
    if (cauda != b.size() - kCabecalho - 4) return EstadoDiario::Incompleto;
    const size_t fim = b.size() - 4;
    // The top byte is widened first because shifting it by 24 as an int could reach the sign bit.
    const uint32_t soma = b[fim] | (b[fim + 1] << 8) | (b[fim + 2] << 16) | (static_cast<uint32_t>(b[fim + 3]) << 24);
    if (soma != Soma(b, fim)) return EstadoDiario::Incompleto;
    const unsigned char etapa = b[kPosicaoEtapa];
    // The checksum leaves the step out, so its value is checked on its own before the cast to the
    // enum.
    if (etapa != static_cast<unsigned char>(EtapaAcrescimo::Copiando) &&
        etapa != static_cast<unsigned char>(EtapaAcrescimo::Copiado))
        return EstadoDiario::Incompleto;
    diario.etapa = static_cast<EtapaAcrescimo>(etapa);
    diario.antigo.fimArquivo = Le64(&b[16]);
    diario.antigo.inicio = Le64(&b[24]);
    diario.antigo.tamanho = Le64(&b[32]);
    diario.antigo.total = Le64(&b[40]);
    diario.copia = Le64(&b[48]);
    diario.cauda.assign(b.begin() + kCabecalho, b.begin() + static_cast<std::ptrdiff_t>(fim));
    return EstadoDiario::Valido;
}

// The archive open on fd is the one the journal was written for, at the step it names.
bool CorrespondeAoDiario(int fd, const Diario& d, uint64_t tamanhoAtual, bool& concluido) {
    concluido = false;
    const Diretorio& a = d.antigo;
    if (d.etapa == EtapaAcrescimo::Copiando) {
        // Nothing before the old end was touched: the old end records are still in place.
        if (tamanhoAtual < a.fimArquivo) return false;
        Bytes cauda(d.cauda.size());
        // With inicio 1000 and tamanho 200, the bytes from 1200 on must equal the saved cauda.
        return LeDe(fd, cauda.data(), cauda.size(), a.inicio + a.tamanho) == cauda.size() && cauda == d.cauda;
    }
    Diretorio atual;
    // With copia 5000 and tamanho 200, a file shorter than 5200 plus an end record cannot still
    // hold the whole copy.
    if (tamanhoAtual < d.copia + a.tamanho + kTamanhoFimCentral) {
        // Cut to its new end: the append had completed; the archive must read as one.
        concluido = true;
        return LeDiretorio(fd, atual);
    }
    // Still ending with the copy of the old directory.
    return LeDiretorio(fd, atual) && atual.inicio == d.copia && atual.tamanho == a.tamanho && atual.total == a.total;
}

}  // namespace

std::string CaminhoDiario(const std::string& arquivo) { return arquivo + kSufixoDiario; }

// O_EXCL makes a journal left by an earlier run an error, so RecuperaAcrescimo has to settle that
// one first.
void GravaDiario(const std::string& arquivo, const Diario& diario) {
    Bytes b(kMarca, kMarca + sizeof kMarca);
    b.resize(16, 0);
    b[kPosicaoEtapa] = static_cast<unsigned char>(diario.etapa);
    Poe64(b, diario.antigo.fimArquivo);
    Poe64(b, diario.antigo.inicio);
    Poe64(b, diario.antigo.tamanho);
    Poe64(b, diario.antigo.total);
    Poe64(b, diario.copia);
    Poe64(b, diario.cauda.size());
    b.insert(b.end(), diario.cauda.begin(), diario.cauda.end());
    const uint32_t soma = Soma(b, b.size());

    const std::string caminho = CaminhoDiario(arquivo);
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw FalhaEscrita(errno);
    try {
        // The checksum goes last, in a write of its own. With a cauda of 22, a kill between the
        // two writes leaves 86 bytes, where LeDiario expects a cauda of 18 and reports Incompleto.
        EscreveEm(fd, b.data(), b.size(), 0);
        PontoDeInterrupcao("diario");
        const unsigned char fim[4] = {static_cast<unsigned char>(soma), static_cast<unsigned char>(soma >> 8),
                                      static_cast<unsigned char>(soma >> 16), static_cast<unsigned char>(soma >> 24)};
        EscreveEm(fd, fim, sizeof fim, b.size());
        if (fsync(fd) != 0) throw FalhaEscrita(errno);
    } catch (...) {
        close(fd);
        // A partial file left here would make the next GravaDiario fail on O_EXCL.
        unlink(caminho.c_str());
        throw;
    }
    close(fd);
    SincronizaPasta(arquivo);
}

// One byte is written in place, so the rest of the journal and its checksum stay valid. It is
// flushed before returning because the step decides how a recovery treats the old directory's
// place.
void MarcaEtapa(const std::string& arquivo, EtapaAcrescimo etapa) {
    const int fd = open(CaminhoDiario(arquivo).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw FalhaEscrita(errno);
    const unsigned char valor = static_cast<unsigned char>(etapa);
    try {
        EscreveEm(fd, &valor, 1, kPosicaoEtapa);
        if (fdatasync(fd) != 0) throw FalhaEscrita(errno);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

void ApagaDiario(const std::string& arquivo) {
    unlink(CaminhoDiario(arquivo).c_str());
    SincronizaPasta(arquivo);
}

void DesfazAcrescimo(int fd, const Diario& diario) {
    const Diretorio& a = diario.antigo;
    if (diario.etapa == EtapaAcrescimo::Copiado) {
        // The new entries may lie where the old directory was: it comes back from its copy.
        CopiaRegiao(fd, diario.copia, a.inicio, a.tamanho);
        EscreveEm(fd, diario.cauda.data(), diario.cauda.size(), a.inicio + a.tamanho);
    }
    // The restored bytes are flushed before the cut, since the cut removes the copy they came
    // from. In the other order a kill could lose both.
    if (fdatasync(fd) != 0 || ftruncate(fd, static_cast<off_t>(a.fimArquivo)) != 0 || fsync(fd) != 0)
        throw FalhaEscrita(errno);
}

// Whenever this returns false the journal stays, so a later run can try again.
bool RecuperaAcrescimo(const std::string& arquivo, std::string& erro) {
    Diario diario;
    switch (LeDiario(arquivo, diario)) {
        case EstadoDiario::Ausente: return true;
        case EstadoDiario::Ilegivel:
            erro = "cannot read the journal of an interrupted update " + CaminhoDiario(arquivo);
            return false;
        case EstadoDiario::Incompleto:
            // Killed while writing the journal: the archive was not touched yet.
            ApagaDiario(arquivo);
            return true;
        case EstadoDiario::Valido: break;
    }
    const int fd = open(arquivo.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            erro = std::string("cannot open the archive to undo an interrupted update: ") + std::strerror(errno);
            return false;
        }
        // The archive is gone, so there is nothing to undo and the journal would only get in the
        // way of a new one.
        ApagaDiario(arquivo);
        return true;
    }
    try {
        struct stat info {};
        if (fstat(fd, &info) != 0) throw FalhaEscrita(errno);
        bool concluido = false;
        if (!CorrespondeAoDiario(fd, diario, static_cast<uint64_t>(info.st_size), concluido)) {
            close(fd);
            erro = "an interrupted update cannot be undone: the archive does not match its journal " +
                   CaminhoDiario(arquivo);
            return false;
        }
        // When concluido is set the new entries are kept and just the journal goes.
        if (!concluido) DesfazAcrescimo(fd, diario);
    } catch (const FalhaEscrita& falha) {
        close(fd);
        erro = std::string("cannot undo an interrupted update: ") + falha.what();
        return false;
    }
    close(fd);
    ApagaDiario(arquivo);
    return true;
}

void PontoDeInterrupcao(const char* ponto) {
    // Read once, at the first call; later changes to the environment have no effect. SIGKILL
    // cannot be caught, so no destructor or catch block tidies up.
    static const char* escolhido = std::getenv("ZEL_RAR_INTERROMPE");
    if (escolhido != nullptr && std::strcmp(escolhido, ponto) == 0) kill(getpid(), SIGKILL);
}

}  // namespace zel::arquivador
