#pragma once
// The providers the factory makes, and the Dropbox calls the Dropbox provider is built on.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/provedor_nuvem.h"

namespace zel {

// A listing that fails gives no folders at all, not the pages read before.
inline ListagemPastas ListagemFalha(ListagemPastas listagem, const std::string& erro) {
    listagem.ok = false;
    listagem.pastas.clear();
    listagem.erro = erro;
    return listagem;
}

// An account checked by listing its root: reachable when the listing works, else the listing's error.
inline ResultadoNuvem ContaPelaRaiz(ProvedorNuvem& provedor) {
    const ListagemPastas raiz = provedor.ListaPastas("");
    ResultadoNuvem r;
    r.ok = raiz.ok;
    if (!r.ok) {
        r.falha = FalhaNuvem::Conta;
        r.erro = raiz.erro;
    }
    return r;
}

// A member of a reply that is text; empty when it is missing or of another type.
inline std::string TextoJson(const nlohmann::json& objeto, const char* chave) {
    if (!objeto.is_object()) return "";
    const auto membro = objeto.find(chave);
    return membro != objeto.end() && membro->is_string() ? membro->get<std::string>() : std::string();
}

std::unique_ptr<ProvedorNuvem> CriaProvedorDropbox(const ContaNuvem& conta, const AmbienteNuvem& ambiente);
std::unique_ptr<ProvedorNuvem> CriaProvedorGoogleDrive(const ContaNuvem& conta, const AmbienteNuvem& ambiente);
std::unique_ptr<ProvedorNuvem> CriaProvedorOneDrive(const ContaNuvem& conta, const AmbienteNuvem& ambiente);
std::unique_ptr<ProvedorNuvem> CriaProvedorS3(const ContaNuvem& conta, const AmbienteNuvem& ambiente);
// The vendor's own cloud: an S3 bucket the vendor service hands out (cloud/getbucket) at the send.
std::unique_ptr<ProvedorNuvem> CriaProvedorNuvemPropria(const AmbienteNuvem& ambiente);

// The folders inside a Dropbox folder ("" or "/": the root), list_folder and every list_folder/continue page.
ListagemPastas DropboxListaPastas(const AjustesInstalacao& ajustes, const std::string& token,
                                  const std::string& pasta);
// Free space of the Dropbox account in bytes (allocation.allocated - used): up to 10 tries, waiting 10 s before
// the 3rd to the 10th; -1 when every try failed.
int64_t DropboxObtemEspacoDisponivel(const AjustesInstalacao& ajustes, Espera& espera, const std::string& token);
// Whether the Dropbox path is a file larger than 0 bytes (Existe), not there, empty or a folder (Ausente; erro set
// when the check says why) or could not be checked (Falhou, erro set).
enum class ArquivoDropbox { Existe, Ausente, Falhou };
ArquivoDropbox DropboxEstadoArquivo(const AjustesInstalacao& ajustes, const std::string& caminho,
                                    const std::string& token, std::string& erro);

}  // namespace zel
