/*
 * Parses the text of an FTP listing into entries, with no state between calls. InterpretaListagem
 * cuts the text into lines and hands each to the MLSD parser or the LIST parser, as its caller's
 * flag says; the LIST parser picks the Windows or the Unix reader by the line's first character.
 * Names then lose a listed-folder prefix and pass NomeFtpSeguro before they reach the result. A
 * parser that returns false may already have written to its entry, so the entry counts only after
 * true. HoraLocal is a separate step for callers that want local times.
 */
#include "shared/ftp_listing.h"

#include <cctype>
#include <charconv>
#include <ctime>

namespace zel {

namespace {

bool Digitos(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Digitos runs first because from_chars alone would accept a leading minus. A value too large for
// int64_t comes back as false.
bool Numero(std::string_view s, int64_t& valor) {
    if (!Digitos(s)) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), valor);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Gives -1 for anything that is not a plain number below 100000, so the range checks of the
// callers reject bad text without a separate error path. The limit also keeps the cast to int
// lossless.
int NumeroCurto(std::string_view s) {
    int64_t v = -1;
    return Numero(s, v) && v < 100000 ? static_cast<int>(v) : -1;
}

std::string Minusculas(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Fields that NumeroCurto could not read arrive as -1 and fail here. Second 60 is accepted for
// leap seconds.
bool DataValida(const DataHoraFtp& d) {
    return d.ano >= 1900 && d.mes >= 1 && d.mes <= 12 && d.dia >= 1 && d.dia <= 31 && d.hora >= 0 && d.hora < 24 &&
           d.minuto >= 0 && d.minuto < 60 && d.segundo >= 0 && d.segundo < 61;
}

// Tokens separated by blanks, each with where it starts in the line.
struct Token {
    // A view into the line, usable only while the line's text lives.
    std::string_view texto;
    size_t inicio;
};

// Stops after maximo tokens; the rest of the line stays unsplit, and callers go back to it through
// inicio to take names that hold blanks.
std::vector<Token> Tokens(std::string_view linha, size_t maximo) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < linha.size() && tokens.size() < maximo) {
        while (i < linha.size() && linha[i] == ' ') ++i;
        if (i >= linha.size()) break;
        const size_t inicio = i;
        while (i < linha.size() && linha[i] != ' ') ++i;
        tokens.push_back({linha.substr(inicio, i - inicio), inicio});
    }
    return tokens;
}

int Mes(std::string_view s) {
    static const char* nomes[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string m = Minusculas(s);
    for (int i = 0; i < 12; ++i)
        if (m == nomes[i]) return i + 1;
    return 0;
}

// "12:00" or "3:47".
bool HoraMinuto(std::string_view s, int& hora, int& minuto) {
    const size_t p = s.find(':');
    if (p == std::string_view::npos) return false;
    hora = NumeroCurto(s.substr(0, p));
    minuto = NumeroCurto(s.substr(p + 1));
    return hora >= 0 && hora < 24 && minuto >= 0 && minuto < 60;
}

// For "drwxr-xr-x 2 u g 4096 Dec 16 12:00 name" the month is token 5, the size token 4, and day
// and time tokens 6 and 7. Requiring a number before the month keeps a group called "may" from
// being taken for one when the owner before it is not numeric.
bool LinhaUnix(std::string_view linha, EntradaFtp& e, const DataHoraFtp& hoje) {
    if (linha.size() < 10) return false;
    const char tipo = linha[0];
    if (std::string_view("-dlbcps").find(tipo) == std::string_view::npos) return false;
    const auto tokens = Tokens(linha, 9);
    // The month is the first token after the permissions that names one, with a size before it and day and
    // time-or-year after it; owner and group columns vary between servers.
    for (size_t i = 3; i + 2 < tokens.size(); ++i) {
        const int mes = Mes(tokens[i].texto);
        int64_t tamanho = 0;
        if (mes == 0 || !Numero(tokens[i - 1].texto, tamanho)) continue;
        const int dia = NumeroCurto(tokens[i + 1].texto);
        if (dia < 1 || dia > 31) continue;
        DataHoraFtp d;
        d.mes = mes;
        d.dia = dia;
        const std::string_view anoOuHora = tokens[i + 2].texto;
        if (HoraMinuto(anoOuHora, d.hora, d.minuto)) {
            // A month weighs 32, more than its days, so dates compare in calendar order. With hoje
            // on 10 January the limit is 32 + 10 + 1 = 43: 16 December gives 12 * 32 + 16 = 400
            // and goes to the previous year.
            d.ano = hoje.ano;
            // Listed without a year: within the last months, so a date ahead of today is last year's.
            if (d.mes * 32 + d.dia > hoje.mes * 32 + hoje.dia + 1) d.ano = hoje.ano - 1;
        } else {
            d.ano = NumeroCurto(anoOuHora);
            if (d.ano < 1900) continue;
        }
        // Exactly one blank is skipped after the date, so a name that itself begins with blanks
        // keeps them.
        const size_t fimData = tokens[i + 2].inicio + anoOuHora.size();
        if (fimData + 1 >= linha.size()) return false;
        std::string_view nome = linha.substr(fimData + 1);
        if (tipo == 'l') {
            const size_t seta = nome.find(" -> ");
            if (seta != std::string_view::npos) nome = nome.substr(0, seta);
        }
        e = EntradaFtp{};
        e.tipo = tipo == '-' ? TipoEntradaFtp::Arquivo : tipo == 'd' ? TipoEntradaFtp::Pasta : TipoEntradaFtp::Outro;
        e.nome = std::string(nome);
        e.tamanho = tamanho;
        d.valida = DataValida(d);
        // An entry without a usable date is still listed, with an empty date, for example when
        // hoje carries no year.
        e.modificacao = d.valida ? d : DataHoraFtp{};
        return !e.nome.empty();
    }
    return false;
}

// "12-16-26  03:04PM       <DIR>          name" or "12-16-2026  15:04  1234 name".
bool LinhaWindows(std::string_view linha, EntradaFtp& e) {
    const auto tokens = Tokens(linha, 3);
    if (tokens.size() < 3) return false;
    const std::string_view data = tokens[0].texto;
    // The length test comes first because positions 2 and 5 are read right after it.
    if (data.size() < 8 || (data[2] != '-' && data[2] != '/') || data[5] != data[2]) return false;
    DataHoraFtp d;
    d.mes = NumeroCurto(data.substr(0, 2));
    d.dia = NumeroCurto(data.substr(3, 2));
    d.ano = NumeroCurto(data.substr(6));
    // Two-digit years pivot at 70: 26 becomes 2026 and 99 becomes 1999.
    if (data.size() == 8) d.ano += d.ano < 70 ? 2000 : 1900;
    std::string_view hora = tokens[1].texto;
    std::string sufixo;
    if (hora.size() > 2 && std::isalpha(static_cast<unsigned char>(hora.back()))) {
        sufixo = Minusculas(hora.substr(hora.size() - 2));
        hora = hora.substr(0, hora.size() - 2);
    }
    if (!HoraMinuto(hora, d.hora, d.minuto)) return false;
    // "03:04PM" becomes 15:04; 12 PM stays 12 and 12 AM becomes 0. Times without a suffix are
    // taken as 24-hour ones.
    if (sufixo == "pm" && d.hora < 12) d.hora += 12;
    if (sufixo == "am" && d.hora == 12) d.hora = 0;
    d.valida = DataValida(d);
    if (!d.valida) return false;
    const std::string_view campo = tokens[2].texto;
    e = EntradaFtp{};
    if (Minusculas(campo) == "<dir>") {
        e.tipo = TipoEntradaFtp::Pasta;
    } else {
        if (!Numero(campo, e.tamanho)) return false;
        e.tipo = TipoEntradaFtp::Arquivo;
    }
    // The name is what follows the size or <DIR> column after its blanks; it may hold blanks itself.
    size_t i = tokens[2].inicio + campo.size();
    while (i < linha.size() && linha[i] == ' ') ++i;
    if (i >= linha.size()) return false;
    e.nome = std::string(linha.substr(i));
    e.modificacao = d;
    return true;
}

}  // namespace

// The first blank ends the facts, so later blanks belong to the name. A line without a type fact
// is refused, whatever else it holds.
bool InterpretaLinhaMlsd(std::string_view linha, EntradaFtp& e) {
    const size_t espaco = linha.find(' ');
    if (espaco == std::string_view::npos || espaco + 1 >= linha.size()) return false;
    const std::string_view fatos = linha.substr(0, espaco);
    e = EntradaFtp{};
    // Set before the facts are read, because a cdir or pdir type replaces it.
    e.nome = std::string(linha.substr(espaco + 1));
    bool temTipo = false;
    size_t i = 0;
    while (i < fatos.size()) {
        size_t fim = fatos.find(';', i);
        if (fim == std::string_view::npos) fim = fatos.size();
        const std::string_view fato = fatos.substr(i, fim - i);
        i = fim + 1;
        const size_t igual = fato.find('=');
        if (igual == std::string_view::npos) continue;
        const std::string nome = Minusculas(fato.substr(0, igual));
        const std::string_view valor = fato.substr(igual + 1);
        if (nome == "type") {
            temTipo = true;
            const std::string t = Minusculas(valor);
            e.tipo = t == "file" ? TipoEntradaFtp::Arquivo : t == "dir" ? TipoEntradaFtp::Pasta : TipoEntradaFtp::Outro;
            // The listed folder itself and its parent, whatever name the server gives them.
            if (t == "cdir") e.nome = ".";
            if (t == "pdir") e.nome = "..";
        } else if (nome == "size") {
            int64_t tamanho = 0;
            if (Numero(valor, tamanho)) e.tamanho = tamanho;
        } else if (nome == "modify" && valor.size() >= 14 && Digitos(valor.substr(0, 14))) {
            DataHoraFtp d;
            d.ano = NumeroCurto(valor.substr(0, 4));
            d.mes = NumeroCurto(valor.substr(4, 2));
            d.dia = NumeroCurto(valor.substr(6, 2));
            d.hora = NumeroCurto(valor.substr(8, 2));
            d.minuto = NumeroCurto(valor.substr(10, 2));
            d.segundo = NumeroCurto(valor.substr(12, 2));
            d.utc = true;
            d.valida = DataValida(d);
            if (d.valida) e.modificacao = d;
        }
    }
    return temTipo;
}

bool InterpretaLinhaLista(std::string_view linha, EntradaFtp& entrada, const DataHoraFtp& hoje) {
    if (linha.empty()) return false;
    // Windows lines begin with the date, Unix lines with a type letter or "-", so one character
    // decides.
    if (std::isdigit(static_cast<unsigned char>(linha[0]))) return LinhaWindows(linha, entrada);
    return LinhaUnix(linha, entrada, hoje);
}

bool NomeFtpSeguro(std::string_view nome) {
    if (nome.empty() || nome == "." || nome == "..") return false;
    // The explicit length 5 keeps the NUL in the set; without it the literal would end there.
    return nome.find_first_of(std::string_view("/\\\r\n\0", 5)) == std::string_view::npos;
}

ListagemFtp InterpretaListagem(std::string_view texto, bool mlsd, const std::string& pastaListada,
                               const DataHoraFtp& hoje) {
    // The closing "/" makes only whole folder names match: for "/pub", "/pub/a.txt" becomes
    // "a.txt" while "/public" is left alone.
    std::string prefixo = pastaListada;
    if (prefixo.empty() || prefixo.back() != '/') prefixo += '/';
    ListagemFtp resultado;
    size_t i = 0;
    while (i < texto.size()) {
        size_t fim = texto.find('\n', i);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string_view linha = texto.substr(i, fim - i);
        i = fim + 1;
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        EntradaFtp e;
        if (!(mlsd ? InterpretaLinhaMlsd(linha, e) : InterpretaLinhaLista(linha, e, hoje))) continue;
        if (e.nome.size() > prefixo.size() && e.nome.compare(0, prefixo.size(), prefixo) == 0 && prefixo != "/")
            e.nome.erase(0, prefixo.size());
        // Must come before the safety check, which also refuses these two and would report them in
        // recusadas.
        if (e.nome == "." || e.nome == "..") continue;
        if (!NomeFtpSeguro(e.nome)) {
            resultado.recusadas.push_back(e.nome);
            continue;
        }
        resultado.entradas.push_back(std::move(e));
    }
    return resultado;
}

DataHoraFtp HoraLocal(const DataHoraFtp& d) {
    if (!d.valida || !d.utc) return d;
    std::tm t{};
    t.tm_year = d.ano - 1900;
    t.tm_mon = d.mes - 1;
    t.tm_mday = d.dia;
    t.tm_hour = d.hora;
    t.tm_min = d.minuto;
    t.tm_sec = d.segundo;
    // timegm reads the fields as UTC, where mktime would take them as local time. In a zone three
    // hours behind, 1 January 01:30 becomes 31 December 22:30 of the year before.
    const time_t instante = timegm(&t);
    std::tm local{};
    localtime_r(&instante, &local);
    DataHoraFtp r;
    r.ano = local.tm_year + 1900;
    r.mes = local.tm_mon + 1;
    r.dia = local.tm_mday;
    r.hora = local.tm_hour;
    r.minuto = local.tm_min;
    r.segundo = local.tm_sec;
    // utc stays false in the result, so converting it again returns it unchanged.
    r.valida = true;
    return r;
}

}  // namespace zel
