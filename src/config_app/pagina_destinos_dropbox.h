#pragma once
// Tab "Dropbox" of the destinations: a stored Dropbox account and a folder per row, and the connection test that
// sends a test file into that folder and removes it.
#include <memory>

#include "config_app/pagina_destinos_conta.h"

namespace Ui {
class PaginaDestinosDropbox;
}

namespace zel {

class PaginaDestinosDropbox : public PaginaDestinosConta {
public:
    PaginaDestinosDropbox(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosDropbox() override;

    void SpeedButtonDestinosNuvemTestarClick();
    // The folder button: the account is checked on a worker first; the picker opens only when it answers.
    void ProcuraPasta() override;

private:
    std::unique_ptr<Ui::PaginaDestinosDropbox> ui_;
};

}  // namespace zel
