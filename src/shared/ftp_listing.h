#pragma once
// FTP folder listings parsed into entries: MLSD facts (RFC 3659) and LIST lines in the Unix and the Windows/IIS
// styles. Pure functions; the client (ftp_client.h) feeds them what the server sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

enum class TipoEntradaFtp { Arquivo, Pasta, Outro };

// A civil date and time as the listing gave it. MLSD times are UTC (utc = true); LIST times are the server's own
// clock, taken as they stand. valida = false when the listing gave none.
struct DataHoraFtp {
    int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
    bool utc = false;
    bool valida = false;
    bool operator==(const DataHoraFtp&) const = default;
};

struct EntradaFtp {
    TipoEntradaFtp tipo = TipoEntradaFtp::Outro;
    std::string nome;
    int64_t tamanho = 0;  // bytes; 0 when not listed
    DataHoraFtp modificacao;
};

struct ListagemFtp {
    std::vector<EntradaFtp> entradas;   // in the server's order, names checked (NomeFtpSeguro)
    std::vector<std::string> recusadas;  // names refused as unsafe, as the server sent them
};

// One MLSD line ("fact=value;...; name"). false when the line is not one. cdir and pdir entries come back named
// "." and "..".
bool InterpretaLinhaMlsd(std::string_view linha, EntradaFtp& entrada);
// One LIST line in the Unix ("drwxr-xr-x 2 u g 4096 Dec 16 12:00 name") or the Windows style
// ("12-16-26  03:04PM  <DIR>  name"). hoje fixes the year of Unix lines that give the time instead of the year:
// this year, or the year before when that date would lie more than a day in the future. Symbolic links and
// devices are kind Outro (a link's name without its " -> target"). false for totals and other lines.
bool InterpretaLinhaLista(std::string_view linha, EntradaFtp& entrada, const DataHoraFtp& hoje);

// A name that may be used as one local and remote path element: not empty, not "." or "..", without "/", "\",
// CR, LF or NUL.
bool NomeFtpSeguro(std::string_view nome);

// A whole listing answer (lines split at LF, a CR before it dropped). Lines that are not entries are skipped.
// Names that repeat the listed folder as a prefix (servers that list full paths) are reduced to their last
// element when pastaListada is that folder; "." and ".." are dropped; other unsafe names go to recusadas.
ListagemFtp InterpretaListagem(std::string_view texto, bool mlsd, const std::string& pastaListada,
                               const DataHoraFtp& hoje);

// The date and time of an entry in this computer's local time (MLSD's UTC converted; LIST's kept).
DataHoraFtp HoraLocal(const DataHoraFtp& d);

}  // namespace zel
