// Amazon S3 and the vendor's own cloud, both through the exports of libAmazonS3.so.
#include <filesystem>

#include "cloud/programa_nuvem.h"
#include "cloud/provedores.h"
#include "cloud/utf16.h"
#include "platform/system.h"
#include "shared/json.h"
#include "shared/text.h"
#include "shared/web_api.h"

namespace zel {

namespace {

namespace fs = std::filesystem;
using nuvem::Utf16;
using nuvem::Utf8;

// A quota is a count of bytes: decimal digits only.
bool Decimal(const std::string& texto) {
    // The 18-digit limit keeps std::stoll from overflowing: the largest accepted value,
    // 999999999999999999, fits in 64 bits. A sign or a space is refused too, so an accepted quota
    // is zero or more.
    if (texto.empty() || texto.size() > 18) return false;
    return texto.find_first_not_of("0123456789") == std::string::npos;
}

// Gives an empty reply when the library lacks the function; Envia and Remove find no success in it
// and report a failure. The temporary UTF-16 strings live until the end of the full expression, so
// their pointers stay valid during the call and while its result is converted.
std::string Chama(FuncoesS3::Funcao funcao, const ContaS3& conta, const std::string& pasta, const std::string& valor) {
    if (!funcao) return "";
    return Utf8(funcao(Utf16(conta.chaveId).c_str(), Utf16(conta.segredo).c_str(), Utf16(conta.regiao).c_str(),
                       Utf16(conta.bucket).c_str(), Utf16(pasta).c_str(), Utf16(valor).c_str()));
}

// Hands one report of the library to the send's progress; nothing thrown goes back into the library.
template <auto membro>
void RelataS3(void* dados, int64_t valor) {
    try {
        // dados is the ProgressoTransferencia registered below, and membro selects which of its
        // callbacks this instance runs. An unset callback is skipped.
        const auto& funcao = static_cast<const ProgressoTransferencia*>(dados)->*membro;
        if (funcao) funcao(valor);
    } catch (...) {
    }
}

// The library reports this thread's uploads to the progress while this lives.
class ProgressoNaBiblioteca {
public:
    // Registers nothing when the library has no progress export or when neither callback is set.
    // The library gets the address of progresso and this object keeps a reference to funcoes, so
    // both must outlive it.
    ProgressoNaBiblioteca(const FuncoesS3& funcoes, const ProgressoTransferencia& progresso) : funcoes_(funcoes) {
        if (!funcoes_.defineProgresso || (!progresso.inicio && !progresso.andamento)) return;
        // The const_cast only fits the library's untyped pointer; RelataS3 turns it back into a
        // pointer to const before use.
        funcoes_.defineProgresso(&RelataS3<&ProgressoTransferencia::inicio>, &RelataS3<&ProgressoTransferencia::andamento>,
                                 const_cast<ProgressoTransferencia*>(&progresso));
        ativo_ = true;
    }
    ~ProgressoNaBiblioteca() {
        // Clears the registration only if this object made it, so the library keeps no pointer to
        // a progress that may be gone.
        if (ativo_) funcoes_.defineProgresso(nullptr, nullptr, nullptr);
    }
    // A copy would clear the registration in its own destructor while the first object still
    // counts on it.
    ProgressoNaBiblioteca(const ProgressoNaBiblioteca&) = delete;
    ProgressoNaBiblioteca& operator=(const ProgressoNaBiblioteca&) = delete;

private:
    const FuncoesS3& funcoes_;
    bool ativo_ = false;
};

// Serves two clouds with the same code. For Amazon S3, conta_ holds the user's credentials from
// the start; for the own cloud (propria_) it starts empty and ObtemContaPropria fills it during
// VerificaConta or Envia.
class ProvedorS3 : public ProvedorNuvem {
public:
    ProvedorS3(const ContaS3& conta, const AmbienteNuvem& ambiente, bool propria)
        : conta_(conta), ambiente_(ambiente), propria_(propria) {}

    Nuvem Tipo() const override { return propria_ ? Nuvem::ZelBackupCloud : Nuvem::AmazonS3; }

    // Folders of a bucket are typed by the user, never listed.
    ListagemPastas ListaPastas(const std::string&) override {
        ListagemPastas listagem;
        listagem.erro = "A listagem de pastas não está disponível para esta nuvem.";
        return listagem;
    }

    ResultadoNuvem VerificaConta() override {
        ResultadoNuvem r;
        if (propria_) {
            // With -1 the quota check can't fail, since an accepted quota is never below zero:
            // this only proves that the service hands out usable credentials.
            r = ObtemContaPropria(-1);
            return r;
        }
        const FuncoesS3& funcoes = Funcoes();
        const std::string lista =
            funcoes.listaBuckets ? Utf8(funcoes.listaBuckets(Utf16(conta_.chaveId).c_str(),
                                                             Utf16(conta_.segredo).c_str(),
                                                             Utf16(conta_.regiao).c_str()))
                                 : std::string();
        std::vector<std::string> buckets;
        Split(',', lista, buckets);
        // The bucket must match a whole item of the comma-separated list. The test for an empty
        // item keeps an account without a bucket name from matching an empty piece of the list.
        for (const std::string& b : buckets)
            if (b == conta_.bucket && !b.empty()) {
                r.ok = true;
                r.info = b;
                return r;
            }
        r.falha = FalhaNuvem::Conta;
        // The library's answer is the bucket list or its error: either way it says why.
        r.erro = "O bucket " + Aspas(conta_.bucket) + " não foi encontrado" +
                 (lista.empty() ? std::string(".") : ": " + TrocaQuebrasPorEspaco(lista));
        return r;
    }

    ResultadoNuvem Envia(const std::string& arquivo, const std::string& pasta) override {
        ResultadoNuvem r;
        if (propria_) {
            std::error_code falhaTamanho;
            const auto tamanho = fs::file_size(arquivo, falhaTamanho);
            // A file whose size can't be read counts as 0 bytes, which passes any quota, so the
            // failure is left for the upload itself to report.
            r = ObtemContaPropria(falhaTamanho ? 0 : static_cast<int64_t>(tamanho));
            if (!r.ok) return r;
            // So far ok only meant that the credentials arrived; it must be false again, or a
            // failed upload below would return as a success.
            r.ok = false;
        }
        std::string resposta;
        {
            // The named object keeps the progress registered for exactly the length of the upload;
            // the block ends it before the reply is read.
            const ProgressoNaBiblioteca progresso(Funcoes(), ambiente_.progresso.http);
            resposta = Chama(Funcoes().envia, conta_, pasta, arquivo);
        }
        std::string sucesso, erro;
        GetJSONValue(resposta, "success", sucesso);
        GetJSONValue(resposta, "error", erro);
        // Only an explicit success counts: anything else would let old copies go after a failed upload.
        if (sucesso != "true") {
            r.falha = FalhaNuvem::Operacao;
            // Without an error member the raw reply becomes the message, so an answer that isn't
            // the expected JSON can still be seen.
            r.erro = VazioOuNulo(erro) ? resposta : TrocaQuebrasPorEspaco(erro);
            return r;
        }
        r.ok = true;
        return r;
    }

    RemocaoNuvem Remove(const CopiaNuvem& copia, std::string& erro) override {
        erro.clear();
        // For the own cloud the bucket stays empty until a VerificaConta or Envia on this same
        // object has obtained it; until then nothing can be removed, and erro is left empty.
        if (conta_.bucket.empty()) return RemocaoNuvem::Falhou;
        const std::string resposta = Chama(Funcoes().remove, conta_, copia.pasta, copia.nome);
        std::string sucesso;
        GetJSONValue(resposta, "success", sucesso);
        if (sucesso == "true") return RemocaoNuvem::Removida;
        GetJSONValue(resposta, "error", erro);
        erro = TrocaQuebrasPorEspaco(erro);
        return RemocaoNuvem::Falhou;
    }

private:
    // A table given in the environment takes precedence over the linked one. The reference is kept
    // by ProgressoNaBiblioteca during a send, so the table must stay in place that long.
    const FuncoesS3& Funcoes() const { return ambiente_.s3 ? *ambiente_.s3 : FuncoesS3Ligadas(); }

    // Asks the vendor service for the own cloud's bucket; a file of `tamanho` bytes (-1: none) must fit its quota.
    ResultadoNuvem ObtemContaPropria(int64_t tamanho) {
        ResultadoNuvem r;
        // Failure is the preset: the early returns below only add their text, and the last lines
        // turn the result into a success.
        r.falha = FalhaNuvem::Conta;
        std::string resposta;
        HttpPost(AcessoApiDe(ambiente_.ajustes), "cloud/getbucket",
                 {"computador=" + SerialHd(), "mac=" + PrimeiroMacNuvem()}, resposta, ambiente_.espera);
        std::string erro;
        GetJSONValue(resposta, "error", erro);
        if (!VazioOuNulo(erro)) {
            r.erro = TrocaQuebrasPorEspaco(erro);
            return r;
        }
        std::string bucket;
        // The outer bucket member is itself a JSON object, kept here as text; the reads below take
        // the bucket's name and credentials out of it.
        GetJSONValue(resposta, "bucket", bucket);
        ContaS3 conta;
        std::string cota;
        if (!VazioOuNulo(bucket)) {
            GetJSONValue(bucket, "bucket", conta.bucket);
            GetJSONValue(bucket, "region", conta.regiao);
            GetJSONValue(bucket, "accesskeyid", conta.chaveId);
            GetJSONValue(bucket, "secretaccesskey", conta.segredo);
            GetJSONValue(bucket, "cota_disponivel", cota);
        }
        // A reply without usable credentials fails: nothing can be sent.
        if (VazioOuNulo(conta.bucket) || VazioOuNulo(conta.chaveId) || VazioOuNulo(conta.segredo)) {
            r.erro = "O JSON não veio conforme o esperado.";
            return r;
        }
        // An absent or null quota means no limit is checked; one that is present but not a plain
        // number refuses the account.
        if (!VazioOuNulo(cota)) {
            if (!Decimal(cota)) {
                r.erro = "Cota disponível inválida: " + Aspas(cota) + ".";
                return r;
            }
            // A file exactly as large as the quota still fits: with a quota of 1000, 1000 bytes
            // pass and 1001 fail.
            if (tamanho > std::stoll(cota)) {
                r.erro = "Espaço insuficiente. Por favor contrate mais espaço de armazenamento.";
                return r;
            }
        }
        // Replaced only after every check has passed, so a refused reply leaves the earlier
        // credentials in place. Envia and Remove read the account from here.
        conta_ = conta;
        r.ok = true;
        r.falha = FalhaNuvem::Nenhuma;
        r.info = conta.bucket;
        return r;
    }

    ContaS3 conta_;
    AmbienteNuvem ambiente_;
    bool propria_;
};

}  // namespace

std::unique_ptr<ProvedorNuvem> CriaProvedorS3(const ContaNuvem& conta, const AmbienteNuvem& ambiente) {
    return std::make_unique<ProvedorS3>(conta.s3, ambiente, false);
}

// Starts with an empty account, which the vendor service fills in later.
std::unique_ptr<ProvedorNuvem> CriaProvedorNuvemPropria(const AmbienteNuvem& ambiente) {
    return std::make_unique<ProvedorS3>(ContaS3{}, ambiente, true);
}

}  // namespace zel
