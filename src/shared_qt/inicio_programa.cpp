/*
 * Loads the installation settings and publishes what depends on them: exception access, dialogs,
 * then the data module. The destructor withdraws the last two.
 */
#include "shared_qt/inicio_programa.h"

#include "shared/data_module.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"

namespace zel {

InicioPrograma::InicioPrograma() = default;

InicioPrograma::~InicioPrograma() {
    // A work the program's end left may still reach the data module: it stays until the process is gone.
    if (EsperaTodosOsTrabalhos(std::chrono::milliseconds(0))) DefineDMConexao(nullptr);
    // The process holds only a plain pointer to dialogos_, so it is cleared before the member is
    // destroyed.
    DefineDialogos(nullptr);
}

bool InicioPrograma::Carrega(const std::string& pasta) {
    try {
        // Nothing is published until all settings are read, so a failure leaves the process's
        // dialogs and data module as they were.
        const Configuracao configuracao = Configuracao::Carrega(pasta);
        senhaBanco = configuracao.SenhaBanco();
        ajustes = configuracao.Ajustes();
    } catch (const std::exception& e) {
        DialogosAtuais().Mensagem(nullptr, std::string("Não foi possível ler as configurações da instalação:\n") +
                                               e.what(),
                                  TipoDialogo::Erro);
        return false;
    }
    api = AcessoApiDe(ajustes);
    DefineAcessoExcecoes(api);
    dialogos_ = std::make_unique<DialogosQt>(api);
    DefineDialogos(dialogos_.get());
    DefineDMConexao(std::make_unique<TDMConexao>(pasta, senhaBanco));
    return true;
}

}  // namespace zel
