/*
 * Builds the AWS Signature Version 4 Authorization header for a request, with OpenSSL computing
 * the hashes and HMACs. CabecalhoAutorizacao asks AssinaturaSigV4 for the signature; that signs
 * the text from TextoParaAssinar, which holds the hash of RequisicaoCanonica's output. Nothing is
 * kept between calls, so the headers are normalised again wherever they are needed, and the same
 * request must go through the whole chain. The x-amz-date header is the only source of the date:
 * scope and signing key are cut from it, not from the clock.
 */
#include "cloud/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace zel::nuvem {
namespace {

std::string Hex(const unsigned char* dados, size_t n) {
    static const char* digitos = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digitos[dados[i] >> 4];
        s += digitos[dados[i] & 15];
    }
    return s;
}

// Returns the raw 32 bytes, not hex, because each result is the key of the next HMAC in the chain.
// They may hold zero bytes, hence the explicit length in the returned string.
std::string Hmac(const std::string& chave, const std::string& texto) {
    unsigned char saida[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()),
         reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), saida, &n);
    return std::string(reinterpret_cast<char*>(saida), n);
}

// Changes ASCII letters only and ignores the locale, so header names give the same bytes on every
// machine.
std::string Minusculas(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Leading and trailing blanks removed, inner runs of blanks made one.
std::string ValorCanonico(const std::string& valor) {
    std::string s;
    bool espaco = false;
    for (char c : valor) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A blank is only noted here and written before the next other character, so a
            // trailing run is never written and a leading one is dropped while s is empty: "  a \t
            // b " becomes "a b".
            espaco = !s.empty();
            continue;
        }
        if (espaco) s += ' ';
        espaco = false;
        s += c;
    }
    return s;
}

// Lower-cased names, sorted; values of repeated names joined by ",".
ParesTexto CabecalhosCanonicos(const ParesTexto& cabecalhos) {
    ParesTexto lista;
    for (const auto& [nome, valor] : cabecalhos) lista.emplace_back(Minusculas(nome), ValorCanonico(valor));
    // The sort must be stable: repeated names keep the order in which the caller gave them, and
    // their values are joined in that order. Another order would change the signature.
    std::stable_sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ParesTexto unidos;
    for (auto& par : lista) {
        // Equal names are adjacent after the sort, so comparing with the last kept entry is
        // enough.
        if (!unidos.empty() && unidos.back().first == par.first)
            unidos.back().second += "," + par.second;
        else
            unidos.push_back(std::move(par));
    }
    return unidos;
}

// Compares names exactly, so it needs the canonical list and a lower-case nome.
std::string ValorCabecalho(const ParesTexto& canonicos, const std::string& nome) {
    for (const auto& [n, v] : canonicos)
        if (n == nome) return v;
    throw std::invalid_argument("A requisição a assinar não tem o cabeçalho " + nome + ".");
}

// The first eight characters of the timestamp are the day: "20240131T101500Z" gives
// "20240131/eu-west-1/s3/aws4_request".
std::string Escopo(const std::string& data, const CredenciaisAws& c) {
    return data.substr(0, 8) + "/" + c.regiao + "/" + c.servico + "/aws4_request";
}

// Keeps the order of the canonical list, since the names must stand in the same order as the
// header lines that were hashed.
std::string CabecalhosAssinados(const ParesTexto& canonicos) {
    std::string nomes;
    for (const auto& [nome, valor] : canonicos) nomes += (nomes.empty() ? "" : ";") + nome;
    return nomes;
}

}  // namespace

std::string CodificaUri(const std::string& texto, bool mantemBarra) {
    static const char* digitos = "0123456789ABCDEF";
    std::string s;
    // The byte is taken as unsigned so that values from 0x80 up index the digit table correctly:
    // "é" in UTF-8 is C3 A9 and becomes "%C3%A9". The digits are upper-case here, unlike in Hex,
    // as the signature rules ask.
    for (unsigned char c : texto) {
        const bool livre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || (mantemBarra && c == '/');
        if (livre) {
            s += static_cast<char>(c);
        } else {
            s += '%';
            s += digitos[c >> 4];
            s += digitos[c & 15];
        }
    }
    return s;
}

std::string Sha256Hex(const std::string& dados) {
    unsigned char saida[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(dados.data(), dados.size(), saida, &n, EVP_sha256(), nullptr);
    return Hex(saida, n);
}

std::string ConsultaCanonica(const ParesTexto& consulta) {
    ParesTexto codificados;
    for (const auto& [nome, valor] : consulta) codificados.emplace_back(CodificaUri(nome, false), CodificaUri(valor, false));
    // Sorting comes after encoding because the encoded bytes decide the order: the names "-" and
    // "/" end up as "%2F", "-". Equal names are ordered by value.
    std::sort(codificados.begin(), codificados.end());
    std::string s;
    // The "=" is written even for an empty value, so a parameter "uploads" without value becomes
    // "uploads=".
    for (const auto& [nome, valor] : codificados) s += (s.empty() ? "" : "&") + nome + "=" + valor;
    return s;
}

std::string RequisicaoCanonica(const RequisicaoAws& r) {
    const ParesTexto canonicos = CabecalhosCanonicos(r.cabecalhos);
    std::string texto = r.metodo + "\n" + (r.caminho.empty() ? "/" : r.caminho) + "\n" + ConsultaCanonica(r.consulta) + "\n";
    for (const auto& [nome, valor] : canonicos) texto += nome + ":" + valor + "\n";
    // Each header line already ends in a newline, so this one makes the empty line that closes the
    // header block. hashCorpo is used as given; it must be the hash of the bytes really sent.
    texto += "\n" + CabecalhosAssinados(canonicos) + "\n" + r.hashCorpo;
    return texto;
}

std::string TextoParaAssinar(const RequisicaoAws& r, const CredenciaisAws& c) {
    const std::string data = ValorCabecalho(CabecalhosCanonicos(r.cabecalhos), "x-amz-date");
    // Only the length is checked; it ensures the full eight-character day that Escopo and
    // AssinaturaSigV4 take from fixed positions.
    if (data.size() != 16) throw std::invalid_argument("Data x-amz-date inválida: " + data);
    return "AWS4-HMAC-SHA256\n" + data + "\n" + Escopo(data, c) + "\n" + Sha256Hex(RequisicaoCanonica(r));
}

std::string AssinaturaSigV4(const RequisicaoAws& r, const CredenciaisAws& c) {
    const std::string texto = TextoParaAssinar(r, c);
    const std::string data = texto.substr(17, 8);  // after "AWS4-HMAC-SHA256\n"
    // The key is derived through day, region, service and the closing word, in the order Escopo
    // writes them. Both must agree, and a key is valid for that one combination only.
    const std::string chave =
        Hmac(Hmac(Hmac(Hmac("AWS4" + c.segredo, data), c.regiao), c.servico), "aws4_request");
    const std::string assinatura = Hmac(chave, texto);
    return Hex(reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size());
}

std::string CabecalhoAutorizacao(const RequisicaoAws& r, const CredenciaisAws& c) {
    const ParesTexto canonicos = CabecalhosCanonicos(r.cabecalhos);
    // Called only for its exception when host is absent; the value is not needed here.
    ValorCabecalho(canonicos, "host");
    const std::string data = ValorCabecalho(canonicos, "x-amz-date");
    return "AWS4-HMAC-SHA256 Credential=" + c.chaveId + "/" + Escopo(data, c) +
           ", SignedHeaders=" + CabecalhosAssinados(canonicos) + ", Signature=" + AssinaturaSigV4(r, c);
}

std::string DataAmz(long long segundosUnix) {
    const std::time_t t = static_cast<std::time_t>(segundosUnix);
    std::tm tm{};
    // UTC, because the text ends in a literal Z: 0 gives "19700101T000000Z", 16 characters plus
    // the terminator.
    gmtime_r(&t, &tm);
    char texto[20];
    std::strftime(texto, sizeof texto, "%Y%m%dT%H%M%SZ", &tm);
    return texto;
}

}  // namespace zel::nuvem
