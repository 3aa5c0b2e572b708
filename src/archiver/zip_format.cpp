/*
 * Builds and reads the ZIP structures that surround the entries' data, with ZIP64 and AES fields
 * where an entry needs them. For writing, CabecalhoLocal, RegistroCentral and FimCentral each
 * return finished bytes, and the two headers share Comuns so their common fields are laid out
 * alike. For reading, LeDiretorio finds the central directory from the file's tail, LeitorCentral
 * streams its records, and ConfereEntrada compares one record with the local header it points to.
 * LeZip64 replaces saturated 32-bit fields before sizes are compared.
 */
#include "archiver/zip_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zel::arquivador {

namespace {

constexpr uint32_t kAssinaturaLocal = 0x04034b50;
constexpr uint32_t kAssinaturaCentral = 0x02014b50;
constexpr uint32_t kAssinaturaFim = 0x06054b50;
constexpr uint32_t kAssinaturaFim64 = 0x06064b50;
constexpr uint32_t kAssinaturaLocalizador = 0x07064b50;
// Host 3 is Unix: it tells readers that the upper half of the external attributes, filled in by
// RegistroCentral, holds a Unix mode.
constexpr uint16_t kFeitoPorUnix = (3 << 8) | 63;
constexpr uint16_t kFlagCifrado = 1;
constexpr uint16_t kFlagUtf8 = 1 << 11;

// Low byte first whatever the host's byte order, so 0x04034b50 goes out as 50 4b 03 04. Bits above
// the sixteenth are dropped without notice.
void Poe16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Poe32(Bytes& b, uint32_t v) {
    Poe16(b, v & 0xFFFF);
    Poe16(b, v >> 16);
}
void Poe64(Bytes& b, uint64_t v) {
    Poe32(b, static_cast<uint32_t>(v));
    Poe32(b, static_cast<uint32_t>(v >> 32));
}
uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }
uint64_t Le64(const unsigned char* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Packs local time, since the format stores no time zone. Seconds are halved to fit five bits, so
// odd ones are lost: 13:45:31 becomes 13 << 11 | 45 << 5 | 15 = 0x6DAF, which reads back as
// 13:45:30. Years count from 1980 and months from 1.
void HoraDos(std::time_t quando, uint16_t& hora, uint16_t& data) {
    std::tm tm{};
    localtime_r(&quando, &tm);
    // Outside 1980-2107 the date is held at the format's first or last instant.
    if (tm.tm_year < 80) {
        tm = std::tm{};
        tm.tm_mday = 1;
        tm.tm_year = 80;
    }
    if (tm.tm_year > 207) {
        tm = std::tm{};
        tm.tm_sec = 58;
        tm.tm_min = 59;
        tm.tm_hour = 23;
        tm.tm_mday = 31;
        tm.tm_mon = 11;
        tm.tm_year = 207;
    }
    hora = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    data = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

bool Ascii(const std::string& texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// e.metodo is the real compression method even for an encrypted entry, so the level bits survive
// encryption. ASCII names need no UTF-8 flag because they read the same without it.
uint16_t Flags(const DadosEntrada& e) {
    uint16_t flags = e.metodo == kMetodoDeflate ? e.nivelFlags : 0;
    if (e.aes) flags |= kFlagCifrado;
    if (!Ascii(e.nome)) flags |= kFlagUtf8;
    return flags;
}

uint16_t VersaoNecessaria(const DadosEntrada& e, bool zip64) {
    // Tested first because 51 also covers the 45 that ZIP64 asks for.
    if (e.aes) return 51;
    return zip64 ? 45 : 20;
}

// Appends 11 bytes, 4 of id and length plus 7 of content. kTamanhoExtraAes must equal that,
// because the headers announce the extra length before this runs. The real method is kept here
// since the header's own method field says kMetodoAes.
void ExtraAes(Bytes& b, const DadosEntrada& e) {
    if (!e.aes) return;
    Poe16(b, 0x9901);
    Poe16(b, 7);
    Poe16(b, 2);  // AE-2: no CRC, the authentication code checks the data
    b.push_back('A');
    b.push_back('E');
    b.push_back(3);  // AES-256
    Poe16(b, e.metodo);
}

// Fixed fields shared by both headers, from the version needed to the extra field's length.
void Comuns(Bytes& b, const DadosEntrada& e, bool zip64, uint32_t tamanho, uint32_t comprimido, size_t extra) {
    uint16_t hora, data;
    HoraDos(e.modificacao, hora, data);
    Poe16(b, VersaoNecessaria(e, zip64));
    Poe16(b, Flags(e));
    Poe16(b, e.aes ? kMetodoAes : e.metodo);
    Poe16(b, hora);
    Poe16(b, data);
    // Zero in both headers of an encrypted entry, so the CRC comparison in ConfereEntrada still
    // matches.
    Poe32(b, e.aes ? 0 : e.crc);
    Poe32(b, comprimido);
    Poe32(b, tamanho);
    Poe16(b, static_cast<uint32_t>(e.nome.size()));
    Poe16(b, static_cast<uint32_t>(extra));
}

}  // namespace

// Deflate's hint in flag bits 1 and 2: level 1 gives 4 (fast), level 6 gives 0 (normal), level 9
// gives 2 (maximum). Inflating does not depend on it.
uint16_t FlagsDoNivel(int nivelZlib) {
    if (nivelZlib < 3) return 2 << 1;
    if (nivelZlib > 7) return 1 << 1;
    return 0;
}

// Depends on the name and two switches but not on the sizes or CRC, so a header rebuilt once those
// are known has the same length and can overwrite the first one. The 20 is a 4-byte heading plus
// two 8-byte sizes.
size_t TamanhoCabecalhoLocal(const DadosEntrada& e) {
    return kTamanhoCabecalhoLocal + e.nome.size() + (e.zip64Local ? 20 : 0) + (e.aes ? kTamanhoExtraAes : 0);
}

Bytes CabecalhoLocal(const DadosEntrada& e) {
    Bytes b;
    b.reserve(TamanhoCabecalhoLocal(e));
    Poe32(b, kAssinaturaLocal);
    const size_t extra = (e.zip64Local ? 20 : 0) + (e.aes ? kTamanhoExtraAes : 0);
    // With zip64Local both fields are saturated even for a small entry, and the real sizes go in
    // the extra field. Without it the casts keep just the low 32 bits, so zip64Local must be set
    // beforehand for an entry that may reach the limit.
    Comuns(b, e, e.zip64Local, e.zip64Local ? kLimite32 : static_cast<uint32_t>(e.tamanho),
           e.zip64Local ? kLimite32 : static_cast<uint32_t>(e.comprimido), extra);
    b.insert(b.end(), e.nome.begin(), e.nome.end());
    if (e.zip64Local) {
        Poe16(b, 1);
        Poe16(b, 16);
        Poe64(b, e.tamanho);
        Poe64(b, e.comprimido);
    }
    ExtraAes(b, e);
    return b;
}

Bytes RegistroCentral(const DadosEntrada& e) {
    // The comparisons use >= because the limit itself is the marker for "see the ZIP64 field".
    // Only the values that need it go there: a small entry beyond 4 GiB stores the offset alone,
    // campos64 = 8 and 12 bytes of extra, while zip64Local with a low offset gives 16 and 20.
    const bool tamanho64 = e.zip64Local || e.tamanho >= kLimite32;
    const bool comprimido64 = e.zip64Local || e.comprimido >= kLimite32;
    const bool deslocamento64 = e.deslocamento >= kLimite32;
    const size_t campos64 = (tamanho64 ? 8 : 0) + (comprimido64 ? 8 : 0) + (deslocamento64 ? 8 : 0);
    const size_t extra = (campos64 ? 4 + campos64 : 0) + (e.aes ? kTamanhoExtraAes : 0);
    const bool pasta = !e.nome.empty() && e.nome.back() == '/';
    Bytes b;
    b.reserve(kTamanhoRegistroCentral + e.nome.size() + extra);
    Poe32(b, kAssinaturaCentral);
    Poe16(b, kFeitoPorUnix);
    Comuns(b, e, campos64 > 0, tamanho64 ? kLimite32 : static_cast<uint32_t>(e.tamanho),
           comprimido64 ? kLimite32 : static_cast<uint32_t>(e.comprimido), extra);
    Poe16(b, 0);  // comment
    Poe16(b, 0);  // disk
    Poe16(b, 0);  // internal attributes
    // The Unix mode sits in the upper 16 bits; 0x10 is the DOS directory bit, for readers that
    // ignore the mode.
    Poe32(b, (e.modo << 16) | (pasta ? 0x10 : 0));
    Poe32(b, deslocamento64 ? kLimite32 : static_cast<uint32_t>(e.deslocamento));
    b.insert(b.end(), e.nome.begin(), e.nome.end());
    if (campos64) {
        Poe16(b, 1);
        Poe16(b, static_cast<uint32_t>(campos64));
        // The values carry no tags, so their order is what identifies them; LeZip64 reads them
        // back in this same order.
        if (tamanho64) Poe64(b, e.tamanho);
        if (comprimido64) Poe64(b, e.comprimido);
        if (deslocamento64) Poe64(b, e.deslocamento);
    }
    ExtraAes(b, e);
    return b;
}

Bytes FimCentral(uint64_t inicio, uint64_t tamanho, uint64_t total) {
    Bytes b;
    // 0xFFFF and the 32-bit limit are markers themselves, so exactly 65535 entries already need
    // the 64-bit record.
    const bool zip64 = total >= 0xFFFF || tamanho >= kLimite32 || inicio >= kLimite32;
    if (zip64) {
        // The 64-bit record directly follows the directory; the locator below points to it, and
        // LeDiretorio requires this adjacency.
        const uint64_t fim64 = inicio + tamanho;
        Poe32(b, kAssinaturaFim64);
        // The record's length field leaves out its own 8 bytes and the 4 of the signature.
        Poe64(b, kTamanhoFimCentral64 - 12);
        Poe16(b, kFeitoPorUnix);
        Poe16(b, 45);
        Poe32(b, 0);
        Poe32(b, 0);
        Poe64(b, total);
        Poe64(b, total);
        Poe64(b, tamanho);
        Poe64(b, inicio);
        Poe32(b, kAssinaturaLocalizador);
        Poe32(b, 0);
        Poe64(b, fim64);
        Poe32(b, 1);
    }
    Poe32(b, kAssinaturaFim);
    Poe16(b, 0);
    Poe16(b, 0);
    // Once any value overflows all of these are saturated, which sends readers to the 64-bit
    // record for every one.
    Poe16(b, zip64 ? 0xFFFF : static_cast<uint32_t>(total));
    Poe16(b, zip64 ? 0xFFFF : static_cast<uint32_t>(total));
    Poe32(b, zip64 ? kLimite32 : static_cast<uint32_t>(tamanho));
    Poe32(b, zip64 ? kLimite32 : static_cast<uint32_t>(inicio));
    Poe16(b, 0);
    return b;
}

bool LeDiretorio(int fd, Diretorio& d) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kTamanhoFimCentral)) return false;
    const uint64_t tamanhoArquivo = static_cast<uint64_t>(info.st_size);
    // Enough for the longest possible comment, the end record and the ZIP64 locator before it; a
    // shorter file is read whole.
    const size_t cauda = static_cast<size_t>(std::min<uint64_t>(tamanhoArquivo, 0xFFFF + kTamanhoFimCentral + kTamanhoLocalizador64));
    Bytes b(cauda);
    if (pread(fd, b.data(), cauda, static_cast<off_t>(tamanhoArquivo - cauda)) != static_cast<ssize_t>(cauda)) return false;
    // The last end record whose comment reaches the end of the file.
    size_t i = cauda - kTamanhoFimCentral + 1;
    bool achou = false;
    while (i-- > 0) {
        // The signature may also occur inside a comment, so the recorded comment length must land
        // on the end of the file too. In a tail of 1000 bytes with a 30-byte comment, the record
        // is accepted at 1000 - 22 - 30 = 948.
        if (Le32(&b[i]) == kAssinaturaFim && i + kTamanhoFimCentral + Le16(&b[i + 20]) == cauda) {
            achou = true;
            break;
        }
    }
    if (!achou) return false;
    const uint64_t posFim = tamanhoArquivo - cauda + i;
    d.total = Le16(&b[i + 10]);
    d.tamanho = Le32(&b[i + 12]);
    d.inicio = Le32(&b[i + 16]);
    // Where the directory must end: at the end record, or at the 64-bit record when there is one.
    uint64_t fimDiretorio = posFim;
    // The locator's presence, not saturated fields, decides that the 64-bit values replace the
    // ones read above.
    if (i >= kTamanhoLocalizador64 && Le32(&b[i - kTamanhoLocalizador64]) == kAssinaturaLocalizador) {
        const uint64_t pos64 = Le64(&b[i - kTamanhoLocalizador64 + 8]);
        unsigned char r[kTamanhoFimCentral64];
        if (pos64 + kTamanhoFimCentral64 > posFim ||
            pread(fd, r, sizeof r, static_cast<off_t>(pos64)) != static_cast<ssize_t>(sizeof r) ||
            Le32(r) != kAssinaturaFim64)
            return false;
        d.total = Le64(r + 32);
        d.tamanho = Le64(r + 40);
        d.inicio = Le64(r + 48);
        fimDiretorio = pos64;
    }
    if (d.inicio + d.tamanho != fimDiretorio) return false;  // a prefix or a damaged end record
    d.fimArquivo = tamanhoArquivo;
    return true;
}

namespace {

// The values of a ZIP64 extended information field for the 32-bit fields that hold 0xFFFFFFFF, in the order the
// format gives them (size, compressed size, offset). False when a needed value is missing.
bool LeZip64(const unsigned char* extra, size_t tamanho, uint64_t* valores[], size_t quantos) {
    // Walks the items, each an id, a length and that many bytes; an item that overruns the field
    // fails the whole field.
    for (size_t i = 0; i + 4 <= tamanho;) {
        const uint32_t id = Le16(extra + i), comprimento = Le16(extra + i + 2);
        if (i + 4 + comprimento > tamanho) return false;
        if (id == 1) {
            size_t pos = i + 4;
            for (size_t k = 0; k < quantos; ++k) {
                // A field that is not saturated has no slot and must not consume one: when only
                // the offset is saturated, the first 8 bytes are the offset.
                if (*valores[k] != kLimite32) continue;
                if (pos + 8 > i + 4 + comprimento) return false;
                *valores[k] = Le64(extra + pos);
                pos += 8;
            }
            return true;
        }
        i += 4 + comprimento;
    }
    // Without a ZIP64 item the 32-bit values stand, unless one of them is the marker.
    for (size_t k = 0; k < quantos; ++k)
        if (*valores[k] == kLimite32) return false;
    return true;
}

}  // namespace

// registro must be a complete record as LeitorCentral::Proximo delivers it, since its name and
// extra lengths are used here without checking them against its size. The first failed check sets
// motivo and ends the comparison.
bool ConfereEntrada(int fd, const Bytes& registro, uint64_t inicioCentral, std::string& motivo) {
    const unsigned char* c = registro.data();
    const size_t nomeCentral = Le16(c + 28), extraCentral = Le16(c + 30);
    const std::string nome(reinterpret_cast<const char*>(c + kTamanhoRegistroCentral), nomeCentral);
    uint64_t tamanho = Le32(c + 24), comprimido = Le32(c + 20), deslocamento = Le32(c + 42);
    uint64_t* centrais[] = {&tamanho, &comprimido, &deslocamento};
    if (!LeZip64(c + kTamanhoRegistroCentral + nomeCentral, extraCentral, centrais, 3)) {
        motivo = "bad ZIP64 field in the central directory: " + nome;
        return false;
    }
    unsigned char l[kTamanhoCabecalhoLocal];
    // The whole local header has to lie before the central directory.
    if (deslocamento + kTamanhoCabecalhoLocal > inicioCentral ||
        pread(fd, l, sizeof l, static_cast<off_t>(deslocamento)) != static_cast<ssize_t>(sizeof l) ||
        Le32(l) != kAssinaturaLocal) {
        motivo = "no local header for " + nome;
        return false;
    }
    const size_t nomeLocal = Le16(l + 26), extraLocal = Le16(l + 28);
    Bytes resto(nomeLocal + extraLocal);
    if (pread(fd, resto.data(), resto.size(), static_cast<off_t>(deslocamento + kTamanhoCabecalhoLocal)) !=
            static_cast<ssize_t>(resto.size()) ||
        std::string(reinterpret_cast<const char*>(resto.data()), nomeLocal) != nome) {
        motivo = "the local header names another file than " + nome;
        return false;
    }
    if (Le16(l + 8) != Le16(c + 10)) {
        motivo = "the local header of " + nome + " gives another method";
        return false;
    }
    uint64_t tamanhoLocal = Le32(l + 22), comprimidoLocal = Le32(l + 18);
    uint64_t* locais[] = {&tamanhoLocal, &comprimidoLocal};
    // Such an entry's local header need not hold the final values, so the comparison is skipped
    // and the central ones are used.
    const bool descritor = (Le16(l + 6) & 8) != 0;  // CRC and sizes follow the data
    // LeZip64 has to run first, as it replaces the saturated local sizes that are compared after
    // it.
    if (!descritor && (!LeZip64(resto.data() + nomeLocal, extraLocal, locais, 2) || Le32(l + 14) != Le32(c + 16) ||
                       tamanhoLocal != tamanho || comprimidoLocal != comprimido)) {
        motivo = "the local header of " + nome + " gives other sizes or CRC";
        return false;
    }
    // At offset 0 with a 5-byte name, no extra field and 100 compressed bytes, the data ends at 30
    // + 5 + 100 = 135, so the directory may start at 135 but not before.
    if (deslocamento + kTamanhoCabecalhoLocal + resto.size() + comprimido > inicioCentral) {
        motivo = "the data of " + nome + " runs into the central directory";
        return false;
    }
    return true;
}

// Copies across buffer refills, so a record may straddle two of them. On false the directory ended
// early and destino may be partly filled.
bool LeitorCentral::Le(unsigned char* destino, size_t quantos) {
    while (quantos > 0) {
        if (usado_ == buffer_.size()) {
            if (pos_ >= fim_) return false;
            buffer_.resize(static_cast<size_t>(std::min<uint64_t>(fim_ - pos_, 1 << 20)));
            usado_ = 0;
            const ssize_t lidos = pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(pos_));
            if (lidos <= 0) throw std::runtime_error("cannot read the central directory");
            // pread may return less than asked; the buffer must shrink to match, since usado_
            // reaching its size is what triggers the next refill.
            buffer_.resize(static_cast<size_t>(lidos));
            pos_ += static_cast<uint64_t>(lidos);
        }
        const size_t parte = std::min(quantos, buffer_.size() - usado_);
        std::memcpy(destino, buffer_.data() + usado_, parte);
        usado_ += parte;
        destino += parte;
        quantos -= parte;
    }
    return true;
}

bool LeitorCentral::Proximo(Bytes& registro, std::string& nome) {
    registro.resize(kTamanhoRegistroCentral);
    // Running out of bytes is a normal end only here, between records; anywhere later it means a
    // truncated record and throws.
    if (usado_ == buffer_.size() && pos_ >= fim_) return false;
    if (!Le(registro.data(), kTamanhoRegistroCentral) || Le32(registro.data()) != kAssinaturaCentral)
        throw std::runtime_error("damaged central directory");
    const size_t tamanhoNome = Le16(&registro[28]);
    // The comment is counted too, so that the next call starts on a signature: an 8-byte name, 12
    // of extra and no comment make a record of 46 + 20 = 66 bytes.
    const size_t resto = tamanhoNome + Le16(&registro[30]) + Le16(&registro[32]);
    registro.resize(kTamanhoRegistroCentral + resto);
    if (!Le(registro.data() + kTamanhoRegistroCentral, resto)) throw std::runtime_error("damaged central directory");
    nome.assign(reinterpret_cast<const char*>(&registro[kTamanhoRegistroCentral]), tamanhoNome);
    return true;
}

}  // namespace zel::arquivador
