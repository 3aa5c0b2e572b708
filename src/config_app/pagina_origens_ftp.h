#pragma once
// Tab "FTP" of the sources: folders on FTP servers that the runner downloads, edited in a panel (item-editor
// pattern) with the remote folder browser and a connection test.
#include <memory>

#include "config_app/painel_ftp.h"
#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaOrigensFtp;
}

namespace zel {

class EditorItens;

class PaginaOrigensFtp : public PaginaTarefa {
public:
    PaginaOrigensFtp(ContextoEditor& contexto, QWidget* pai);
    ~PaginaOrigensFtp() override;

    void Mostra(DadosTarefa& copia) override;
    bool Editando() const override;

    // The panel (its folder browser seam: painel->escolhe).
    PainelFtp* painel() { return &painel_; }

private:
    std::string Verifica(char modo, int k);

    std::unique_ptr<Ui::PaginaOrigensFtp> ui_;
    PainelFtp painel_;
    EditorItens* editor_ = nullptr;
};

}  // namespace zel
