#include "task_runner/destinos_nuvem.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "cloud/amazon_s3.h"
#include "cloud/utf16.h"
#include "platform/system.h"
#include "shared/json.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/compactacao.h"
#include "task_runner/nuvem_comum.h"

namespace zel {

namespace {

namespace fs = std::filesystem;
using nuvem::Utf16;
using nuvem::Utf8;

std::string Chama(FuncoesS3::Funcao funcao, const ContaS3& conta, const std::string& pasta, const std::string& valor) {
    if (!funcao) return "";
    return Utf8(funcao(Utf16(conta.chaveId).c_str(), Utf16(conta.segredo).c_str(), Utf16(conta.regiao).c_str(),
                       Utf16(conta.bucket).c_str(), Utf16(pasta).c_str(), Utf16(valor).c_str()));
}

// A quota is a count of bytes: decimal digits only.
bool Decimal(const std::string& texto) {
    if (texto.empty() || texto.size() > 18) return false;
    for (char c : texto)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool Vazio(const std::string& valor) { return valor.empty() || valor == "null"; }

}  // namespace

const FuncoesS3& FuncoesS3Ligadas() {
    static const FuncoesS3 funcoes{&AmazonS3UploadMultipart, &AmazonS3Delete};
    return funcoes;
}

DestinoS3::DestinoS3(const LinhaDestinoNuvem& linha, const FuncoesS3& funcoes) : linha_(linha), funcoes_(funcoes) {
    if (NuvemPropria()) {
        computador_ = NomeComputador();
    } else {
        conta_ = {linha.accesskeyid, linha.secretaccesskey, linha.region, linha.bucket};
    }
}

ChaveDestino DestinoS3::Chave() const {
    return {TabelaDestino::Nuvem, linha_.id_tarefa, linha_.id_tarefa_destino_nuvem};
}

std::string DestinoS3::NomeLog() const {
    if (NuvemPropria()) return "Zel Backup Cloud";
    return linha_.bucket + RemoveAcentos(linha_.destino);
}

std::string DestinoS3::CopiaLog(const std::string& nome) const { return linha_.destino + nome; }

std::string DestinoS3::LinhaRemovida(const std::string& nome) const {
    return std::string("Arquivo antigo removido do ") + (NuvemPropria() ? "Zel Backup Cloud" : "Amazon S3") + ": " +
           Aspas(CopiaLog(nome));
}

std::string DestinoS3::LinhaNaoRemovida(const std::string& nome) const {
    std::string linha = std::string("Erro ao remover arquivo antigo do ") +
                        (NuvemPropria() ? "Zel Backup Cloud" : "Amazon S3") + ": " + Aspas(CopiaLog(nome));
    if (!erroRemocao_.empty()) linha += " " + Aspas(erroRemocao_);
    return linha;
}

std::string DestinoS3::LinhaCicloRemovido(const std::string& nome) const {
    if (NuvemPropria()) {
        const std::string prefixo = computador_ + "/";
        return "Arquivo antigo removido do Zel Backup Cloud: " +
               Aspas(nome.compare(0, prefixo.size(), prefixo) == 0 ? nome.substr(prefixo.size()) : nome);
    }
    return "Arquivo antigo removido do Amazon S3: " + Aspas(" " + linha_.bucket + linha_.destino + nome);
}

std::string DestinoS3::NomeCopia(const std::string& nomeArquivo) const {
    return NuvemPropria() ? computador_ + "/" + nomeArquivo : nomeArquivo;
}

bool DestinoS3::ObtemConta(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const auto falha = [&](const std::string& detalhe) {
        painel.AdicionaLinhaFase("Erro ao obter as informações da conta.");
        painel.AdicionaLinha("Detalhes do Erro: " + detalhe);
        painel.RolaParaFim();
        return false;
    };
    std::string resposta;
    HttpPost(AcessoApiDe(contexto.ajustes), "cloud/getbucket",
             {"computador=" + SerialHd(), "mac=" + PrimeiroMacNuvem()}, resposta, contexto.espera);
    std::string erro;
    GetJSONValue(resposta, "error", erro);
    if (!Vazio(erro)) return falha(TrocaQuebrasPorEspaco(erro));

    std::string bucket;
    GetJSONValue(resposta, "bucket", bucket);
    ContaS3 conta;
    std::string cota;
    if (!Vazio(bucket)) {
        GetJSONValue(bucket, "bucket", conta.bucket);
        GetJSONValue(bucket, "region", conta.regiao);
        GetJSONValue(bucket, "accesskeyid", conta.chaveId);
        GetJSONValue(bucket, "secretaccesskey", conta.segredo);
        GetJSONValue(bucket, "cota_disponivel", cota);
    }
    // A reply without usable credentials fails the row: nothing can be sent.
    if (Vazio(conta.bucket) || Vazio(conta.chaveId) || Vazio(conta.segredo))
        return falha("O JSON não veio conforme o esperado.");
    if (!Vazio(cota)) {
        if (!Decimal(cota)) return falha("Cota disponível inválida: " + Aspas(cota) + ".");
        if (TamanhoArquivoBytes(arquivo) > std::stoll(cota))
            return falha("Espaço insuficiente. Por favor contrate mais espaço de armazenamento.");
    }
    conta_ = conta;
    return true;
}

bool DestinoS3::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const bool propria = NuvemPropria();
    const auto erroEnvio = [&](const std::string& erro) {
        if (propria) {
            painel.AdicionaLinhaFase("Erro no envio ao Zel Backup Cloud " + Aspas(erro) + ".");
        } else {
            painel.AdicionaLinhaFase("Erro no envio ao Amazon S3 para o destino: " + Aspas(NomeLog()) + " " +
                                     Aspas(erro) + ".");
        }
        painel.RolaParaFim();
        return false;
    };

    painel.AdicionaLinhaFase(propria ? std::string("Enviando arquivo ao Zel Backup Cloud")
                                     : "Enviando arquivo ao Amazon S3 para o destino: " + Aspas(NomeLog()));
    painel.RolaParaFim();
    painel.ProcessaMensagens();

    if (!ArquivoLegivel(arquivo)) return erroEnvio(TextoArquivoIlegivel(arquivo));
    if (propria && !ObtemConta(contexto, arquivo)) return false;

    const std::string pasta = propria ? "/" + computador_ + "/" : linha_.destino;
    const std::string resposta = Chama(funcoes_.envia, conta_, pasta, arquivo);
    std::string sucesso, erro;
    GetJSONValue(resposta, "success", sucesso);
    GetJSONValue(resposta, "error", erro);
    // Only an explicit success counts: anything else would let old copies go after a failed upload.
    if (sucesso != "true") return erroEnvio(Vazio(erro) ? resposta : TrocaQuebrasPorEspaco(erro));

    painel.AdicionaLinhaFase(propria ? std::string("Arquivo enviado ao Zel Backup Cloud")
                                     : "Arquivo enviado ao Amazon S3 para o destino: " + Aspas(NomeLog()));
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    return true;
}

Destino::Remocao DestinoS3::Remove(const std::string& nome) {
    erroRemocao_.clear();
    if (conta_.bucket.empty()) return Remocao::Falhou;
    const std::string resposta = Chama(funcoes_.remove, conta_, NuvemPropria() ? "/" : linha_.destino, nome);
    std::string sucesso;
    GetJSONValue(resposta, "success", sucesso);
    if (sucesso == "true") return Remocao::Removida;
    GetJSONValue(resposta, "error", erroRemocao_);
    erroRemocao_ = TrocaQuebrasPorEspaco(erroRemocao_);
    return Remocao::Falhou;
}

}  // namespace zel
