#include "cloud/amazon_s3.h"

#include <dlfcn.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/s3_cliente.h"
#include "cloud/utf16.h"
#include "shared/caminhos.h"
#include "shared/settings.h"

#define ZEL_EXPORTA __attribute__((visibility("default")))

namespace zel::nuvem {
namespace {

// The settings of the folder this library was loaded from; without a settings file, the public service.
OpcoesS3 OpcoesDaPasta() {
    OpcoesS3 opcoes;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OpcoesDaPasta), &info) == 0 || !info.dli_fname) return opcoes;
    try {
        const Configuracao c = Configuracao::Carrega(PastaDoCaminho(info.dli_fname));
        opcoes.urlBase = c.Valor("url_s3");
        opcoes.caCertificados = c.CaCertificados();
        opcoes.escalaEsperas = c.EscalaEsperas();
        opcoes.limites = c.Limites();
    } catch (const ErroConfiguracao&) {
    }
    return opcoes;
}

// What this thread asked for with AmazonS3DefineProgresso.
zel::ProgressoTransferencia& ProgressoDaThread() {
    thread_local zel::ProgressoTransferencia progresso;
    return progresso;
}

ClienteS3 Cliente(const char16_t* chaveId, const char16_t* segredo, const char16_t* regiao,
                  const zel::ProgressoTransferencia* progresso = nullptr) {
    OpcoesS3 opcoes = OpcoesDaPasta();
    opcoes.progresso = progresso;
    return ClienteS3(Utf8(chaveId), Utf8(segredo), Utf8(regiao), opcoes);
}

std::string Junta(const std::vector<std::string>& itens) {
    std::string texto;
    for (const auto& item : itens) texto += (texto.empty() ? "" : ",") + item;
    return texto;
}

std::string Resultado(bool sucesso, const std::string& erro) {
    return nlohmann::json{{"success", sucesso ? "true" : "false"}, {"error", erro}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename F>
std::string ResultadoDe(F operacao) {
    try {
        operacao();
        return Resultado(true, "");
    } catch (const std::exception& e) {
        return Resultado(false, e.what());
    }
}

// Per export and thread, so one call's result stays valid while the caller copies it.
const char16_t* Devolve(std::u16string& guardado, const std::string& texto) {
    guardado = Utf16(texto);
    return guardado.c_str();
}

}  // namespace
}  // namespace zel::nuvem

using namespace zel::nuvem;

extern "C" {

ZEL_EXPORTA const char16_t* AmazonS3ListBuckets(const char16_t* chaveId, const char16_t* segredo,
                                                const char16_t* regiao) {
    thread_local std::u16string resultado;
    std::string texto;
    try {
        texto = Junta(Cliente(chaveId, segredo, regiao).ListaBuckets());
    } catch (const std::exception& e) {
        texto = std::string("Erro ao listar os buckets: ") + e.what();
    }
    return Devolve(resultado, texto);
}

ZEL_EXPORTA const char16_t* AmazonS3UploadMultipart(const char16_t* chaveId, const char16_t* segredo,
                                                    const char16_t* regiao, const char16_t* bucket,
                                                    const char16_t* pasta, const char16_t* caminhoLocal) {
    thread_local std::u16string resultado;
    return Devolve(resultado, ResultadoDe([&] {
                       const std::string caminho = Utf8(caminhoLocal);
                       const zel::ProgressoTransferencia& progresso = ProgressoDaThread();
                       Cliente(chaveId, segredo, regiao, progresso.inicio || progresso.andamento ? &progresso : nullptr)
                           .Envia(Utf8(bucket), ChaveObjeto(Utf8(pasta), zel::UltimoElemento(caminho)), caminho);
                   }));
}

ZEL_EXPORTA const char16_t* AmazonS3Delete(const char16_t* chaveId, const char16_t* segredo, const char16_t* regiao,
                                           const char16_t* bucket, const char16_t* pasta, const char16_t* nome) {
    thread_local std::u16string resultado;
    return Devolve(resultado, ResultadoDe([&] {
                       Cliente(chaveId, segredo, regiao).Remove(Utf8(bucket), ChaveObjeto(Utf8(pasta), Utf8(nome)));
                   }));
}

ZEL_EXPORTA const char16_t* AmazonS3ListFolders(const char16_t* chaveId, const char16_t* segredo,
                                                const char16_t* bucket, const char16_t* regiao) {
    thread_local std::u16string resultado;
    std::string texto;
    try {
        texto = Junta(Cliente(chaveId, segredo, regiao).ListaPastas(Utf8(bucket)));
    } catch (const std::exception& e) {
        texto = std::string("Erro ao listar as pastas: ") + e.what();
    }
    return Devolve(resultado, texto);
}

ZEL_EXPORTA void AmazonS3DefineProgresso(AmazonS3Progresso inicio, AmazonS3Progresso andamento, void* dados) {
    zel::ProgressoTransferencia& progresso = ProgressoDaThread();
    progresso = {};
    if (inicio) progresso.inicio = [inicio, dados](int64_t tamanho) { inicio(dados, tamanho); };
    if (andamento) progresso.andamento = [andamento, dados](int64_t bytes) { andamento(dados, bytes); };
}
}
