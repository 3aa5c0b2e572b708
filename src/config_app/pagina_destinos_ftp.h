#pragma once
// Tab "FTP" of the destinations: FTP servers and folders the archive is sent to, edited in a panel (item-editor
// pattern) with the remote folder browser and a connection test that writes, sends and deletes a test file.
#include <memory>

#include "config_app/painel_ftp.h"
#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosFtp;
}

namespace zel {

class EditorItens;

class PaginaDestinosFtp : public PaginaTarefa {
public:
    PaginaDestinosFtp(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosFtp() override;

    void Mostra(DadosTarefa& copia) override;
    bool Editando() const override;

    PainelFtp* painel() { return &painel_; }

private:
    // The checks the save and the test share (server data and folder); empty when they pass.
    std::string VerificaCampos() const;
    std::string Verifica(char modo, int k);

    std::unique_ptr<Ui::PaginaDestinosFtp> ui_;
    PainelFtp painel_;
    EditorItens* editor_ = nullptr;
};

}  // namespace zel
