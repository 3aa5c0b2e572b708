#pragma once
// The start that the configuration program and the tray share: the installation settings read once, the vendor
// service's access for exception reports and for the error window, and the process's dialogs and data module.
#include <memory>
#include <string>

#include "shared/settings.h"
#include "shared/web_api.h"

namespace zel {

class DialogosQt;

class InicioPrograma {
public:
    // Declared before the application, so the data module outlives the works its end waits for.
    InicioPrograma();
    // Lets the process's data module (unless a work left at the end still runs) and dialogs go.
    ~InicioPrograma();
    InicioPrograma(const InicioPrograma&) = delete;
    InicioPrograma& operator=(const InicioPrograma&) = delete;

    // Reads the settings of pasta and sets the process up with them; false, after telling the user why, when they
    // cannot be read.
    bool Carrega(const std::string& pasta);

    std::string senhaBanco;
    AjustesInstalacao ajustes;
    AcessoApi api;

private:
    std::unique_ptr<DialogosQt> dialogos_;
};

}  // namespace zel
