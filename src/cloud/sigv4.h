#pragma once
// AWS Signature Version 4 for requests signed in the Authorization header.
#include <string>
#include <utility>
#include <vector>

namespace zel::nuvem {

struct CredenciaisAws {
    std::string chaveId;
    std::string segredo;
    std::string regiao;   // "eu-west-1"
    std::string servico;  // "s3"
};

using ParesTexto = std::vector<std::pair<std::string, std::string>>;

struct RequisicaoAws {
    std::string metodo;    // "GET"
    std::string caminho;   // the path as sent, already percent-encoded ("/" when empty)
    ParesTexto consulta;   // query parameters, not encoded; a parameter without value has an empty value
    ParesTexto cabecalhos; // the headers to sign; must hold host and x-amz-date ("yyyymmddThhmmssZ")
    std::string hashCorpo; // hex SHA-256 of the payload
};

// Percent-encoding of RFC 3986: every byte but A-Z a-z 0-9 - _ . ~ (and "/" when mantemBarra) becomes %XX.
std::string CodificaUri(const std::string& texto, bool mantemBarra);
std::string Sha256Hex(const std::string& dados);
// "name=value" pairs encoded and sorted as the canonical query; also usable as the URL's query.
std::string ConsultaCanonica(const ParesTexto& consulta);

std::string RequisicaoCanonica(const RequisicaoAws& requisicao);
std::string TextoParaAssinar(const RequisicaoAws& requisicao, const CredenciaisAws& credenciais);
std::string AssinaturaSigV4(const RequisicaoAws& requisicao, const CredenciaisAws& credenciais);
// "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=...". Throws std::invalid_argument when the
// headers lack host or x-amz-date.
std::string CabecalhoAutorizacao(const RequisicaoAws& requisicao, const CredenciaisAws& credenciais);

// The x-amz-date text of a moment (seconds since 1970, UTC).
std::string DataAmz(long long segundosUnix);

}  // namespace zel::nuvem
