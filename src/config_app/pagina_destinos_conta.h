#pragma once
// What the "Dropbox", "Google Drive" and "OneDrive" tabs of the destinations share: each row names one stored account
// of this computer and a remote folder (Google Drive also the folder's id). The account comes from the account
// picker, the folder from the cloud's folder picker; rows are edited through the item-editor pattern. No token sits
// in a widget: the account is kept by its key.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/provedor_nuvem.h"
#include "config_app/editor_itens.h"
#include "config_app/pagina_tarefa.h"

class QAbstractButton;
class QLineEdit;

namespace zel {

// The rows of one cloud among the copy's cloud rows, in the copy's order (none before the copy is loaded).
std::vector<LinhaDestinoNuvem*> LinhasDaNuvem(DadosTarefa* copia, Nuvem nuvem);

// The folder as the runner reads it: Amazon S3 "/x/" ("backup" -> "/backup/"); Dropbox the same without accents
// (its old copies are removed at folder + name); Google Drive and OneDrive without a closing "/". "/" stays "/".
std::string PastaDestinoNuvem(Nuvem nuvem, const std::string& pasta);

// A folder chosen in a cloud folder picker: its path and, for Google Drive, its id (empty: the drive's root).
struct PastaEscolhida {
    std::string caminho;
    std::string id;
};

// The account chosen in the account picker; id 0 when cancelled.
struct ContaEscolhida {
    int id = 0;
    std::string nome;
};

// The message a failure while choosing an account shows (the editor stays open with its edits).
inline constexpr const char* kFalhaAoObterConta = "Não foi possível obter as informações da tarefa, tente novamente.";

class PaginaDestinosConta : public PaginaTarefa {
public:
    void Mostra(DadosTarefa& copia) override;
    bool Editando() const override;

    // Seams: the cloud's account picker, and its folder picker for an account (nullopt when cancelled).
    std::function<ContaEscolhida()> escolheConta;
    std::function<std::optional<PastaEscolhida>(int idConta, const std::string& conta)> escolhePasta;
    // Seam: the providers of the folder picker and the connection test (null: the real ones).
    const FabricaNuvem* fabricaNuvem = nullptr;

    // The account button (Dropbox brings in the accounts linked on the site first) and the folder button (Dropbox
    // checks the account first).
    void SelecionaConta();
    virtual void ProcuraPasta();

protected:
    struct Controles {
        EditorItens::Controles lista;
        QLineEdit* conta = nullptr;
        QAbstractButton* botaoConta = nullptr;
        QLineEdit* pasta = nullptr;
        QAbstractButton* botaoPasta = nullptr;
    };

    PaginaDestinosConta(ContextoEditor& contexto, QWidget* pai, Nuvem nuvem);
    // Called by the tab once its page is set up.
    void Monta(const Controles& controles);
    // The account of the row being edited (0: none).
    int IdConta() const { return id_conta_; }
    // The folder field as it would be stored.
    std::string PastaNormalizada() const;

private:
    void EscolheConta();
    void Limpa();

    Nuvem nuvem_;
    Controles c_;
    EditorItens* lista_ = nullptr;
    int id_conta_ = 0;
    std::string idPasta_;  // Google Drive: the folder's id
};

}  // namespace zel
