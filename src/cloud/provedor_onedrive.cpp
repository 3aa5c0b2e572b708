// OneDrive: the stored token exchanged through the vendor service for every call, then Microsoft Graph.
#include "cloud/graph_onedrive.h"
#include "cloud/provedores.h"
#include "shared/contas_nuvem.h"

namespace zel {

namespace {

// Works on its own copies of the account and the environment. Listing, sending and removing each
// ask Token() for an access token first, so a renewed token kept in conta_ serves the next
// operation on the same object.
class ProvedorOneDrive : public ProvedorNuvem {
public:
    ProvedorOneDrive(const ContaNuvem& conta, const AmbienteNuvem& ambiente) : conta_(conta), ambiente_(ambiente) {}

    Nuvem Tipo() const override { return Nuvem::OneDrive; }

    ListagemPastas ListaPastas(const std::string& pai) override {
        const std::string token = Token();
        if (token.empty()) {
            ListagemPastas listagem;
            listagem.erro = kSemToken;
            return listagem;
        }
        return OneDriveListaPastas(ambiente_.ajustes, token, pai);
    }

    // ContaPelaRaiz calls back into ListaPastas with an empty folder, so a missing access token
    // comes out as a FalhaNuvem::Conta failure carrying kSemToken.
    ResultadoNuvem VerificaConta() override { return ContaPelaRaiz(*this); }

    // An empty token is not refused here: the upload session then fails with the service's own reply.
    ResultadoNuvem Envia(const std::string& arquivo, const std::string& pasta) override {
        ResultadoNuvem r;
        r.erro = OneDriveSessionUpload(ambiente_.ajustes, ambiente_.espera, arquivo, pasta, Token(),
                                       &ambiente_.progresso);
        // The upload reports only a text: an empty one means the file was sent, any other is the
        // error.
        r.ok = r.erro.empty();
        if (!r.ok) r.falha = FalhaNuvem::Operacao;
        return r;
    }

    RemocaoNuvem Remove(const CopiaNuvem& copia, std::string& erro) override {
        erro.clear();
        if (OneDriveDeleteFile(ambiente_.ajustes, Token(), copia.pasta + "/" + copia.nome, erro))
            return RemocaoNuvem::Removida;
        return RemocaoNuvem::Falhou;
    }

private:
    static constexpr const char* kSemToken = "Não foi possível obter o acesso à conta do OneDrive.";

    // Returns the access token, or an empty string when the exchange leaves acesso unfilled; no
    // error text is passed on. When the exchange renews the stored token, the callback updates
    // conta_ first and then tells the account's owner, if it set aoRenovarToken.
    std::string Token() {
        std::string acesso;
        OneDriveGetAccessToken(AcessoApiDe(ambiente_.ajustes), ambiente_.espera, conta_.nome, conta_.token, acesso,
                               [this](const std::string& novo) {
                                   conta_.token = novo;
                                   if (conta_.aoRenovarToken) conta_.aoRenovarToken(novo);
                               });
        return acesso;
    }

    ContaNuvem conta_;
    AmbienteNuvem ambiente_;
};

}  // namespace

std::unique_ptr<ProvedorNuvem> CriaProvedorOneDrive(const ContaNuvem& conta, const AmbienteNuvem& ambiente) {
    return std::make_unique<ProvedorOneDrive>(conta, ambiente);
}

}  // namespace zel
