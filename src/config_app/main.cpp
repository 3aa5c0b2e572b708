// ZelBackup: the configuration program. Logs the user in, lists the tasks with their details and history,
// starts runs and controls the scheduler service.
#include <QMessageBox>
#include <memory>
#include <string>
#include <vector>

#include "config_app/form_principal_config.h"
#include "platform/controle_servico.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/program_replacement.h"
#include "shared/settings.h"
#include "shared/sincroniza_tarefas.h"
#include "shared/web_api.h"
#include "shared_qt/aplicacao_qt.h"
#include "shared_qt/canal_local.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/inicio_programa.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/window_placement.h"

int main(int argc, char** argv) {
    const std::vector<std::string> argumentos(argv, argv + argc);
    // A pending new version replaces this one before any window exists (ends the process with code 1).
    zel::AplicaVersaoPendente(argumentos);
    zel::UsaTelaInvisivelSemMonitor();

    // The installation's settings and the data module: they outlive the application, whose end waits for the works
    // that change something, and those may use the module.
    zel::InicioPrograma inicio;
    zel::AplicacaoQt aplicacao(argc, argv);
    QApplication::setApplicationName("Zel Backup");
    zel::TTraducao::ChangeValues();
    zel::DefineFormatoBrasileiro();

    // Only one configuration program per user: a second start brings the first one to the front. Without a
    // private folder for the socket the program stops and says why.
    zel::CanalLocal canal("Zel Backup 3");
    if (!canal.Escuta()) {
        if (!canal.Erro().isEmpty()) {
            zel::AvisaFalhaNoInicio(zel::ParaString(canal.Erro()));
            return 1;
        }
        if (zel::CanalLocal::Envia("Zel Backup 3", "show")) return 0;
    }

    // The installation settings, read once and handed down.
    const std::string pasta = zel::PastaPrograma();
    if (!inicio.Carrega(pasta)) return 1;
    const zel::AcessoApi& api = inicio.api;
    const zel::AjustesInstalacao& ajustes = inicio.ajustes;
    const std::string& senhaBanco = inicio.senhaBanco;

    // The tray program, when it is installed and not running.
    const std::string bandeja = pasta + zel::NomeArquivoPrograma("ZelBackupTray.exe");
    if (zel::ArquivoExiste(bandeja) && !zel::CanalLocal::Existe("Zel Backup 3.0")) zel::IniciaProcesso({bandeja});

    int codigo = 0;
    {
        zel::TForm_ZelBackupPrincipal Form_ZelBackupPrincipal(zel::DMConexao(), zel::ControleServico(), pasta,
                                                              ajustes);
        // The task summary goes to the vendor's service on a worker, over a connection of its own. It changes
        // nothing here, and the service sends the whole summary again at its start: the program's end leaves it.
        Form_ZelBackupPrincipal.sincronizaTarefas = [pasta, senhaBanco, api] {
            zel::EmSegundoPlano<int>(qApp, [pasta, senhaBanco, api] {
                try {
                    zel::TDMConexao proprio(pasta, senhaBanco);
                    std::string resposta;
                    zel::SincronizaTarefasJson(api, proprio, resposta);
                } catch (...) {
                }
                return 0;
            }, [](int) {}, zel::AoSair::Abandona);
        };
        aplicacao.aoExcecao = [&](const std::string& mensagem) { Form_ZelBackupPrincipal.OnException(mensagem); };
        QObject::connect(&canal, &zel::CanalLocal::mostrar, &Form_ZelBackupPrincipal, [&] {
            Form_ZelBackupPrincipal.showNormal();
            Form_ZelBackupPrincipal.raise();
            Form_ZelBackupPrincipal.activateWindow();
        });
        QObject::connect(&canal, &zel::CanalLocal::fechar, &Form_ZelBackupPrincipal,
                         &zel::TForm_ZelBackupPrincipal::FechaComoUsuario);
        // Maximised where a window manager does it; otherwise inside the screen and centred on it.
        zel::CabeNaTela(&Form_ZelBackupPrincipal);
        zel::CentraNaTela(&Form_ZelBackupPrincipal);
        Form_ZelBackupPrincipal.showMaximized();
        if (!Form_ZelBackupPrincipal.Encerrado()) codigo = aplicacao.exec();
    }
    return codigo;
}
