/*
 * Signs and sends Amazon S3 REST requests over HTTPS, to list buckets and top-level folders,
 * delete objects and upload files whole or in parts. The operations go through Executa, which
 * repeats ExecutaUmaVez on passing failures; that one builds the address, signs the headers and
 * reduces the answer to status, body and ETag. Verifica then turns a failed answer into an ErroS3,
 * so an operation that returns normally has succeeded. Replies are read by searching the XML text
 * for tags, without a parser.
 */
#include "cloud/s3_cliente.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "shared/cliente_https.h"
#include "shared/text.h"

namespace zel::nuvem {
namespace {

// Counts the first attempt too, so a request is repeated at most twice.
constexpr int kTentativas = 3;
// The most parts S3 accepts in one multipart upload; EnviaPartes enlarges the parts to stay within
// it.
constexpr int64_t kMaximoPartes = 10000;

// Text of every <tag>...</tag> in order, entities decoded.
std::vector<std::string> TextosTag(const std::string& xml, const std::string& tag) {
    std::vector<std::string> textos;
    // The opening tag is matched literally, so an element written with attributes is not found.
    const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
    size_t pos = 0;
    while ((pos = xml.find(abre, pos)) != std::string::npos) {
        pos += abre.size();
        const size_t fim = xml.find(fecha, pos);
        // A reply cut off inside an element ends the search; the texts already complete are kept.
        if (fim == std::string::npos) break;
        std::string texto = xml.substr(pos, fim - pos);
        std::string decodificado;
        for (size_t i = 0; i < texto.size(); ++i) {
            if (texto[i] != '&') {
                decodificado += texto[i];
                continue;
            }
            // A known entity is replaced and i jumps to its semicolon. In a&lt;b the ampersand is
            // at 1 and the semicolon at 4, so the loop goes on with b at 5.
            const size_t pv = texto.find(';', i);
            const std::string entidade = pv == std::string::npos ? "" : texto.substr(i + 1, pv - i - 1);
            if (entidade == "amp") decodificado += '&';
            else if (entidade == "lt") decodificado += '<';
            else if (entidade == "gt") decodificado += '>';
            else if (entidade == "quot") decodificado += '"';
            else if (entidade == "apos") decodificado += '\'';
            else if (entidade.size() > 1 && entidade[0] == '#') {
                // Numeric references come in hexadecimal or decimal: #x41 and #65 both give 65,
                // the letter A.
                const unsigned long cp = entidade[1] == 'x' ? std::stoul(entidade.substr(2), nullptr, 16)
                                                            : std::stoul(entidade.substr(1));
                // Surrogates and values above 0x10FFFF are not characters and can't be encoded as
                // UTF-8, so the replacement character takes their place.
                const bool valido = cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
                AcrescentaUtf8(decodificado, valido ? static_cast<char32_t>(cp) : U'\uFFFD');
            } else {
                // An unknown entity, or an ampersand with no semicolon after it, stays as it is: i
                // is not moved, so the characters that follow are copied one by one.
                decodificado += '&';
                continue;
            }
            i = pv;
        }
        textos.push_back(decodificado);
        pos = fim + fecha.size();
    }
    return textos;
}

// Takes the first occurrence at any depth. A missing element and an empty one both give an empty
// string, so callers can't tell them apart.
std::string TextoTag(const std::string& xml, const std::string& tag) {
    const auto textos = TextosTag(xml, tag);
    return textos.empty() ? "" : textos.front();
}

std::string EscapaXml(const std::string& texto) {
    std::string s;
    for (char c : texto) {
        if (c == '&') s += "&amp;";
        else if (c == '<') s += "&lt;";
        else if (c == '>') s += "&gt;";
        else if (c == '"') s += "&quot;";
        else s += c;
    }
    return s;
}

// The status alone is not enough: S3 can answer 200 and still carry an Error element in the body,
// notably when completing a multipart upload.
bool Falhou(const ClienteS3::Resposta& r) {
    return r.status < 200 || r.status >= 300 || r.corpo.find("<Error>") != std::string::npos;
}

// The service's error as one line: "Code: Message (HTTP status)".
std::string DescreveErro(const ClienteS3::Resposta& r) {
    // Status 0 is how ExecutaUmaVez marks that no answer came; the body then holds the connection
    // error instead of XML.
    if (r.status == 0) return "Falha de conexão com o Amazon S3: " + r.corpo;
    std::string codigo = TextoTag(r.corpo, "Code"), mensagem = TextoTag(r.corpo, "Message");
    // A 404 with code NoSuchKey gives "NoSuchKey: ... (HTTP 404)"; a 503 without XML gives "Erro
    // do Amazon S3 (HTTP 503)".
    std::string texto = codigo.empty() ? "Erro do Amazon S3" : codigo;
    if (!mensagem.empty()) texto += ": " + mensagem;
    return texto + " (HTTP " + std::to_string(r.status) + ")";
}

void Verifica(const ClienteS3::Resposta& r) {
    if (Falhou(r)) throw ErroS3(DescreveErro(r));
}

}  // namespace

// EU is the old S3 location name for eu-west-1, and an empty region means us-east-1. Both must
// become real region codes because the result goes into the signature and the host name.
std::string RegiaoS3(const std::string& regiao) {
    if (regiao.empty()) return "us-east-1";
    if (regiao == "EU") return "eu-west-1";
    return regiao;
}

// No separator is added, so the folder must bring its own final slash: "/docs/" and "a.zip" give
// "docs/a.zip", but "docs" and "a.zip" give "docsa.zip". Leading slashes are dropped, and a name
// made only of slashes gives an empty key, which Envia and Remove refuse.
std::string ChaveObjeto(const std::string& pasta, const std::string& nome) {
    std::string chave = pasta + nome;
    const auto inicio = chave.find_first_not_of('/');
    return inicio == std::string::npos ? "" : chave.substr(inicio);
}

// Gives the host and the encoded path, used both for the signature and for the URL. Without
// urlBase, bucket "fotos" in sa-east-1 gets the host "fotos.s3.sa-east-1.amazonaws.com", while
// "Fotos" or "fotos.2" stays in the path under "s3.sa-east-1.amazonaws.com".
EnderecoS3 EnderecoObjeto(const std::string& urlBase, const std::string& regiao, const std::string& bucket,
                          const std::string& chave) {
    EnderecoS3 e;
    const std::string chaveCodificada = CodificaUri(chave, true);
    if (urlBase.empty()) {
        const std::string servico = "s3." + regiao + ".amazonaws.com";
        // Bucket names with dots do not match the service's wildcard certificate, and only a valid name may become
        // part of the host name: path-style for the others.
        const bool nomeDeHost = std::all_of(bucket.begin(), bucket.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
        // all_of is true for an empty name, so the empty bucket needs its own test; it addresses
        // the service root, where buckets are listed.
        if (bucket.empty() || !nomeDeHost) {
            e.host = servico;
            e.caminho = bucket.empty() ? "/" : "/" + CodificaUri(bucket, false) + "/" + chaveCodificada;
        } else {
            e.host = bucket + "." + servico;
            e.caminho = "/" + chaveCodificada;
        }
    } else {
        const std::string prefixo = "https://";
        // Checked before a request is built, so nothing signed is sent over plain HTTP.
        if (urlBase.rfind(prefixo, 0) != 0)
            throw ErroS3("Endereço do Amazon S3 recusado (somente https é aceito): " + urlBase);
        std::string resto = urlBase.substr(prefixo.size());
        const auto barra = resto.find('/');
        e.host = resto.substr(0, barra);
        std::string base = barra == std::string::npos ? "" : resto.substr(barra);
        while (!base.empty() && base.back() == '/') base.pop_back();
        if (bucket.empty()) e.caminho = base + "/";
        else if (chave.empty()) e.caminho = base + "/" + CodificaUri(bucket, false);
        else e.caminho = base + "/" + CodificaUri(bucket, false) + "/" + chaveCodificada;
    }

    return e;
}

// RegiaoS3 runs before the check, so an empty region or "EU" is accepted, while capitals, dots or
// slashes in any other value throw.
ClienteS3::ClienteS3(std::string chaveId, std::string segredo, const std::string& regiao, OpcoesS3 opcoes)
    : credenciais_{std::move(chaveId), std::move(segredo), RegiaoS3(regiao), "s3"}, opcoes_(std::move(opcoes)) {
    // The region becomes part of the host name: only a region code may get there.
    const bool valida = std::all_of(credenciais_.regiao.begin(), credenciais_.regiao.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!valida) throw ErroS3("Região inválida: " + credenciais_.regiao);
}

ClienteS3::Resposta ClienteS3::ExecutaUmaVez(const std::string& metodo, const std::string& bucket,
                                             const std::string& chave, const ParesTexto& consulta,
                                             const std::string& corpo, const std::string& tipoConteudo) {
    // One attempt, with no retry and no judgement of the answer; callers decide with Executa or
    // Verifica.
    const EnderecoS3 e = EnderecoObjeto(opcoes_.urlBase, credenciais_.regiao, bucket, chave);

    RequisicaoAws requisicao;
    requisicao.metodo = metodo;
    requisicao.caminho = e.caminho;
    requisicao.consulta = consulta;
    // The hash is sent as a header and enters the signature, so the body sent below must be these
    // same bytes.
    requisicao.hashCorpo = Sha256Hex(corpo);
    // Read anew on every attempt: S3 refuses a signature whose date is too far from its own clock,
    // so a retry can't reuse the old headers.
    const std::string data =
        DataAmz(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
    // These are the signed headers, and the loop below sends the same list. Changing a value
    // between signing and sending would invalidate the signature; Content-Type is added later and
    // stays outside it.
    requisicao.cabecalhos = {{"host", e.host}, {"x-amz-content-sha256", requisicao.hashCorpo}, {"x-amz-date", data}};

    // The URL's query names a parameter without value alone ("?uploads").
    std::string query;
    for (const auto& [nome, valor] : consulta)
        query += (query.empty() ? "?" : "&") + CodificaUri(nome, false) + (valor.empty() ? "" : "=" + CodificaUri(valor, false));
    const std::string url = "https://" + e.host + e.caminho + query;

    PedidoHttp pedido{metodo, url, {}, corpo};
    for (const auto& [nome, valor] : requisicao.cabecalhos) pedido.cabecalhos.push_back(nome + ": " + valor);
    pedido.cabecalhos.push_back("Authorization: " + CabecalhoAutorizacao(requisicao, credenciais_));
    if (!tipoConteudo.empty()) pedido.cabecalhos.push_back("Content-Type: " + tipoConteudo);
    OpcoesHttp opcoes;
    opcoes.caCertificados = opcoes_.caCertificados;
    opcoes.limites = opcoes_.limites;
    // Only PUT carries file data here; listings, deletions and the start and end of a multipart
    // upload leave the progress alone.
    if (metodo == "PUT") opcoes.progresso = opcoes_.progresso;
    const RespostaHttp r = ExecutaHttp(pedido, opcoes);
    // No answer becomes status 0 with the error in the body, the form that Executa retries and
    // DescreveErro prints.
    if (!r.Respondeu()) return {0, r.erro, ""};
    return {r.status, r.corpo, r.Cabecalho("etag")};
}

ClienteS3::Resposta ClienteS3::Executa(const std::string& metodo, const std::string& bucket, const std::string& chave,
                                       const ParesTexto& consulta, const std::string& corpo,
                                       const std::string& tipoConteudo) {
    Resposta resposta;
    for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
        // Each attempt is signed again. A 4xx ends the loop at once, as repeating the same request
        // would not change it; after the last attempt the failed answer is returned, so callers
        // must still pass it to Verifica.
        resposta = ExecutaUmaVez(metodo, bucket, chave, consulta, corpo, tipoConteudo);
        // Connection failures and the service's 5xx answers are worth another try.
        if (resposta.status != 0 && resposta.status < 500) break;
        // The wait grows with the attempt: at a scale of 1 it is 1 s after the first and 2 s after
        // the second. None follows the last, where it would only delay the error.
        if (tentativa < kTentativas)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                static_cast<int64_t>(1000.0 * tentativa * opcoes_.escalaEsperas)));
    }
    return resposta;
}

std::vector<std::string> ClienteS3::ListaBuckets() {
    const Resposta r = Executa("GET", "", "", {}, "");
    Verifica(r);
    return TextosTag(r.corpo, "Name");
}

// With the delimiter "/", S3 groups keys by their first folder: "docs/a", "docs/b/c" and "x.txt"
// give only "docs/". Pages are followed until the service stops giving a continuation token.
std::vector<std::string> ClienteS3::ListaPastas(const std::string& bucket) {
    std::vector<std::string> pastas;
    std::string continuacao;
    do {
        ParesTexto consulta{{"delimiter", "/"}, {"list-type", "2"}};
        if (!continuacao.empty()) consulta.emplace_back("continuation-token", continuacao);
        const Resposta r = Executa("GET", bucket, "", consulta, "");
        Verifica(r);
        // Prefix is read only inside CommonPrefixes, because the reply also has a Prefix element
        // of its own that repeats the request's.
        for (const std::string& bloco : TextosTag(r.corpo, "CommonPrefixes"))
            for (const std::string& prefixo : TextosTag(bloco, "Prefix")) pastas.push_back(prefixo);
        continuacao = TextoTag(r.corpo, "IsTruncated") == "true" ? TextoTag(r.corpo, "NextContinuationToken") : "";
    } while (!continuacao.empty());
    return pastas;
}

void ClienteS3::Remove(const std::string& bucket, const std::string& chave) {
    // An empty key would address the bucket itself, and the DELETE would ask for the bucket to be
    // removed.
    if (chave.empty()) throw ErroS3("Nome do arquivo não informado.");
    Verifica(Executa("DELETE", bucket, chave, {}, ""));
}

void ClienteS3::Envia(const std::string& bucket, const std::string& chave, const std::string& caminhoLocal) {
    // Here too an empty key would turn the PUT of an object into a request on the bucket.
    if (chave.empty()) throw ErroS3("Nome do arquivo não informado.");
    // Opened at the end so that tellg gives the size; the read below must first go back to the
    // start.
    std::ifstream arquivo(caminhoLocal, std::ios::binary | std::ios::ate);
    if (!arquivo) throw ErroS3("Não foi possível abrir o arquivo " + caminhoLocal);
    const int64_t tamanho = arquivo.tellg();
    if (tamanho < 0) throw ErroS3("Não foi possível ler o arquivo " + caminhoLocal);
    // A file of exactly kTamanhoParte still goes in a single PUT, so at most that much is held in
    // memory here. EnviaPartes opens the file again by its path.
    if (tamanho > kTamanhoParte) {
        arquivo.close();
        EnviaPartes(bucket, chave, caminhoLocal, tamanho);
        return;
    }
    std::string dados(static_cast<size_t>(tamanho), '\0');
    arquivo.seekg(0);
    if (!arquivo.read(dados.data(), tamanho)) throw ErroS3("Não foi possível ler o arquivo " + caminhoLocal);
    const Resposta r = Executa("PUT", bucket, chave, {}, dados);
    Verifica(r);
    // S3 gives an ETag for each stored object, so a success status without one is not taken as
    // proof of the upload.
    if (r.etag.empty())
        throw ErroS3("O Amazon S3 não informou o ETag do arquivo enviado (HTTP " + std::to_string(r.status) + ").");
}

void ClienteS3::EnviaPartes(const std::string& bucket, const std::string& chave, const std::string& caminhoLocal,
                            int64_t tamanho) {
    // Whole MiB parts, large enough that no file needs more parts than the service takes.
    constexpr int64_t kMiB = 1024 * 1024;
    // Both divisions round up. For 100 GiB, 107374182400 bytes, the minimum is 10737419 per part,
    // which becomes 11 MiB; that makes 9310 parts, within the 10000, unless kTamanhoParte is
    // larger still.
    const int64_t minimo = (tamanho + kMaximoPartes - 1) / kMaximoPartes;
    const int64_t tamanhoParte = std::max(kTamanhoParte, (minimo + kMiB - 1) / kMiB * kMiB);

    // Opens the multipart upload; the identifier it returns ties the parts, the completion and the
    // cancellation together.
    const Resposta inicio = Executa("POST", bucket, chave, {{"uploads", ""}}, "");
    Verifica(inicio);
    const std::string idEnvio = TextoTag(inicio.corpo, "UploadId");
    // Checked outside the try: without an identifier there is no upload to cancel.
    if (idEnvio.empty()) throw ErroS3("O Amazon S3 não informou o identificador do envio em partes.");
    try {
        std::ifstream arquivo(caminhoLocal, std::ios::binary);
        if (!arquivo) throw ErroS3("Não foi possível abrir o arquivo " + caminhoLocal);
        std::string conclusao = "<CompleteMultipartUpload>";
        int numero = 0;
        for (int64_t enviado = 0; enviado < tamanho; enviado += tamanhoParte) {
            ++numero;
            // The last part takes only what is left: 25 MiB in parts of 10 gives 10, 10 and 5. If
            // the file has shrunk meanwhile, the read falls short and the upload is cancelled.
            std::string dados(static_cast<size_t>(std::min(tamanhoParte, tamanho - enviado)), '\0');
            if (!arquivo.read(dados.data(), static_cast<std::streamsize>(dados.size())))
                throw ErroS3("Não foi possível ler o arquivo " + caminhoLocal);
            const Resposta parte = Executa(
                "PUT", bucket, chave, {{"partNumber", std::to_string(numero)}, {"uploadId", idEnvio}}, dados);
            Verifica(parte);
            if (parte.etag.empty()) throw ErroS3("O Amazon S3 não informou o ETag da parte " + std::to_string(numero));
            // The completion must list the parts in ascending order, counted from 1, each with the
            // ETag the service returned. S3 wraps ETags in double quotes, which EscapaXml turns
            // into entities.
            conclusao += "<Part><PartNumber>" + std::to_string(numero) + "</PartNumber><ETag>" +
                         EscapaXml(parte.etag) + "</ETag></Part>";
        }
        conclusao += "</CompleteMultipartUpload>";
        const Resposta fim = Executa("POST", bucket, chave, {{"uploadId", idEnvio}}, conclusao, "application/xml");
        Verifica(fim);
        // The object exists only when the service answers with its completion result.
        if (fim.corpo.find("<CompleteMultipartUploadResult") == std::string::npos ||
            TextoTag(fim.corpo, "ETag").empty())
            throw ErroS3("O Amazon S3 não confirmou a conclusão do envio em partes (HTTP " +
                         std::to_string(fim.status) + ").");
    } catch (const ErroS3&) {
        // Leaves no stored parts behind; the original error is the one reported.
        ExecutaUmaVez("DELETE", bucket, chave, {{"uploadId", idEnvio}}, "", "");
        throw;
    }
}

}  // namespace zel::nuvem
