#pragma once
// A cloud provider for window tests, scripted by a RoteiroNuvem the test keeps: folders listed from a fixed tree,
// the account check, send and removal answered as scripted, and every call recorded.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cloud/provedor_nuvem.h"

namespace zel::teste {

struct RoteiroNuvem {
    // Folders by the reference of their parent ("" = the root).
    std::map<std::string, std::vector<PastaNuvem>> arvore;
    ResultadoNuvem conta{true, FalhaNuvem::Nenhuma, "", "ana@exemplo.com.br"};
    ResultadoNuvem envio{true, FalhaNuvem::Nenhuma, "", ""};
    RemocaoNuvem remocao = RemocaoNuvem::Removida;
    std::string erroRemocao;
    std::string tokenRenovado;  // not empty: the account check hands it back as the provider's exchange would
    std::function<void()> aoListar;  // set: runs first in every listing, on its worker (a test may hold it there)

    std::vector<std::string> listagens;  // the parents listed
    int verificacoes = 0;
    struct Envio {
        std::string arquivo;
        std::string pasta;
        bool existia = false;  // the local file was there when it was sent
    };
    std::vector<Envio> envios;
    std::vector<CopiaNuvem> remocoes;
};

class ProvedorRoteiro : public ProvedorNuvem {
public:
    ProvedorRoteiro(Nuvem nuvem, RoteiroNuvem& roteiro, std::function<void(const std::string&)> renova = {})
        : nuvem_(nuvem), r_(roteiro), renova_(std::move(renova)) {}
    Nuvem Tipo() const override { return nuvem_; }
    ListagemPastas ListaPastas(const std::string& pai) override {
        if (r_.aoListar) r_.aoListar();
        r_.listagens.push_back(pai);
        ListagemPastas l;
        const auto it = r_.arvore.find(pai);
        if (it == r_.arvore.end()) {
            l.naoEncontrada = true;
            l.erro = "Diretório \"" + pai + "\" não encontrado.";
            return l;
        }
        l.ok = true;
        l.pastas = it->second;
        return l;
    }
    ResultadoNuvem VerificaConta() override {
        ++r_.verificacoes;
        if (!r_.tokenRenovado.empty() && renova_) renova_(r_.tokenRenovado);
        return r_.conta;
    }
    ResultadoNuvem Envia(const std::string& arquivo, const std::string& pasta) override {
        r_.envios.push_back({arquivo, pasta, std::filesystem::is_regular_file(arquivo)});
        return r_.envio;
    }
    RemocaoNuvem Remove(const CopiaNuvem& copia, std::string& erro) override {
        r_.remocoes.push_back(copia);
        erro = r_.erroRemocao;
        return r_.remocao;
    }

private:
    Nuvem nuvem_;
    RoteiroNuvem& r_;
    std::function<void(const std::string&)> renova_;
};

// A factory of scripted providers that records the account each was made for ("name|token").
inline FabricaNuvem FabricaRoteiro(RoteiroNuvem& roteiro, std::vector<std::string>& contas) {
    return [&roteiro, &contas](Nuvem nuvem, const ContaNuvem& conta, const AmbienteNuvem&) -> std::unique_ptr<ProvedorNuvem> {
        contas.push_back(conta.nome + "|" + (nuvem == Nuvem::AmazonS3 ? conta.s3.chaveId + "|" + conta.s3.bucket
                                                                       : conta.token));
        return std::make_unique<ProvedorRoteiro>(nuvem, roteiro, conta.aoRenovarToken);
    };
}

}  // namespace zel::teste
