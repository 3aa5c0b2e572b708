// Google Drive: every call goes through the cloud transfer program, the token only in its environment.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cloud/programa_nuvem.h"
#include "cloud/provedores.h"
#include "shared/json.h"
#include "shared/text.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// An empty folder id is the drive's root.
std::string IdOuRaiz(const std::string& id) { return id.empty() ? std::string("root") : id; }

// Turns each operation into one run of the cloud program, whose first arguments are "gdrive" and a
// letter: L lists, U uploads, D deletes. Nothing is remembered between calls; folders and copies
// are named by their Drive ids, not by paths.
class ProvedorGoogleDrive : public ProvedorNuvem {
public:
    ProvedorGoogleDrive(const ContaNuvem& conta, const AmbienteNuvem& ambiente)
        : conta_(conta), ambiente_(ambiente) {}

    Nuvem Tipo() const override { return Nuvem::GoogleDrive; }

    ListagemPastas ListaPastas(const std::string& pai) override {
        ListagemPastas listagem;
        const SaidaProgramaNuvem saida = Executa({"gdrive", "L", IdOuRaiz(pai)});
        if (saida.sucesso != "true") {
            // These flags let the caller tell a missing program and a reply without a reason from
            // an ordinary refusal; erro is filled in all three cases.
            listagem.semPrograma = saida.semPrograma;
            listagem.semMotivo = VazioOuNulo(saida.erro);
            listagem.erro = MotivoFalhaNuvem(saida);
            return listagem;
        }
        const nlohmann::json j = nlohmann::json::parse(saida.texto, nullptr, false);
        const nlohmann::json* arquivos = nullptr;
        // Each level is tested before it is indexed, because operator[] on a const JSON object
        // requires the key to exist. The pointer refers into j, which must stay alive through the
        // loop below.
        if (j.is_object() && j.contains("info") && j["info"].is_object() && j["info"].contains("files") &&
            j["info"]["files"].is_array())
            arquivos = &j["info"]["files"];
        if (!arquivos) {
            listagem.erro = "Resposta inesperada do zelbackupcloud: " + TrocaQuebrasPorEspaco(saida.texto);
            return listagem;
        }
        for (const nlohmann::json& f : *arquivos) {
            // An entry without a text id is skipped, since the id is what a later listing or
            // upload needs to name the folder.
            if (!f.is_object() || !f.contains("id") || !f["id"].is_string()) continue;
            listagem.pastas.push_back({TextoJson(f, "name"), f["id"].get<std::string>()});
        }
        listagem.ok = true;
        return listagem;
    }

    ResultadoNuvem VerificaConta() override { return ContaPelaRaiz(*this); }

    ResultadoNuvem Envia(const std::string& arquivo, const std::string& pasta) override {
        ResultadoNuvem r;
        const SaidaProgramaNuvem saida =
            Executa({"gdrive", "U", fs::path(arquivo).filename().string(), arquivo, IdOuRaiz(pasta)});
        if (saida.sucesso != "true") {
            r.falha = FalhaNuvem::Operacao;
            r.erro = MotivoFalhaNuvem(saida);
            return r;
        }
        r.ok = true;
        // The text "null" is turned into an empty id. Remove treats an empty id as nothing to
        // delete, whereas "null" would be sent to the program as if it named a file.
        r.info = VazioOuNulo(saida.info) ? std::string() : saida.info;
        return r;
    }

    RemocaoNuvem Remove(const CopiaNuvem& copia, std::string& erro) override {
        erro.clear();
        // Without a file id there is nothing the provider could delete.
        if (copia.id.empty()) return RemocaoNuvem::Ausente;
        // Only an explicit success counts as removed; any other reply is a failure with its reason
        // in erro, even if the file was already gone.
        const SaidaProgramaNuvem saida = Executa({"gdrive", "D", copia.id, "", ""});
        if (saida.sucesso == "true") return RemocaoNuvem::Removida;
        erro = MotivoFalhaNuvem(saida);
        return RemocaoNuvem::Falhou;
    }

private:
    // Passes the stored token as it is, with no exchange beforehand and no use of aoRenovarToken.
    SaidaProgramaNuvem Executa(const std::vector<std::string>& argumentos) const {
        return ExecutaProgramaNuvem(ambiente_.pastaPrograma, argumentos, conta_.token, ambiente_.aoAguardar);
    }

    ContaNuvem conta_;
    AmbienteNuvem ambiente_;
};

}  // namespace

std::unique_ptr<ProvedorNuvem> CriaProvedorGoogleDrive(const ContaNuvem& conta, const AmbienteNuvem& ambiente) {
    return std::make_unique<ProvedorGoogleDrive>(conta, ambiente);
}

}  // namespace zel
