// ZelBackupTray: the tray program. Puts the "Zel Backup 3.0" icon in the notification area, turns the runners'
// start and end lines of log.log into notifications and sounds, and runs tasks from its menu.
#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/execucao_manual.h"
#include "shared/json.h"
#include "shared/program_replacement.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "shared_qt/aplicacao_qt.h"
#include "shared_qt/canal_local.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/inicio_programa.h"
#include "shared_qt/qt_text.h"
#include "tray/form_zelbackup_tray.h"
#include "tray/notificador_dbus.h"
#include "tray/notificador_janelas.h"
#include "tray/tocador_qt.h"

int main(int argc, char** argv) {
    const std::vector<std::string> argumentos(argv, argv + argc);
    zel::UsaTelaInvisivelSemMonitor();
    // The installation's settings and the data module: they outlive the application, whose end waits for the works
    // that change something, and those may use the module.
    zel::InicioPrograma inicio;
    zel::AplicacaoQt aplicacao(argc, argv);

    // One tray per user, decided before anything is touched: a second start ends here. Without a private folder
    // for the socket the tray stops and says why.
    zel::CanalLocal canal(zel::kTituloBandeja);
    if (!canal.Escuta()) {
        if (canal.Erro().isEmpty()) return 0;
        zel::AvisaFalhaNoInicio(zel::ParaString(canal.Erro()));
        return 1;
    }
    // A pending new version takes over (the lock goes first, so the new copy is the first instance).
    zel::AplicaVersaoPendente(argumentos, [&canal] { canal.Libera(); });

    // The notification windows and dialogs come and go; only "Sair" (or the session's end) ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Zel Backup");
    zel::TTraducao::ChangeValues();
    zel::DefineFormatoBrasileiro();

    // The installation settings, read once and handed down.
    const std::string pasta = zel::PastaPrograma();
    if (!inicio.Carrega(pasta)) return 1;
    const zel::AcessoApi& api = inicio.api;
    const zel::AjustesInstalacao& ajustes = inicio.ajustes;

    // Where a program may not place its own windows (Wayland), the desktop's notification service shows them.
    std::unique_ptr<zel::Notificador> notificador;
    if (zel::SessaoWayland(QGuiApplication::platformName(), std::getenv("WAYLAND_DISPLAY"),
                           std::getenv("XDG_SESSION_TYPE")) &&
        zel::NotificadorDBus::Disponivel())
        notificador = std::make_unique<zel::NotificadorDBus>();
    else
        notificador = std::make_unique<zel::NotificadorJanelas>();
    zel::TocadorQt tocador;
    zel::LancadorReal lancador;

    int codigo = 0;
    {
        zel::TForm_ZelBackupTray Form_ZelBackupTray(zel::DependenciasBandeja{
            zel::DMConexao(),
            pasta,
            ajustes.siteFornecedor,
            lancador,
            *notificador,
            tocador,
            [](const QByteArray& mensagem) { return zel::CanalLocal::Envia(zel::kTituloConfiguracao, mensagem); },
            {},
            [api](const std::vector<std::string>& campos) {
                std::string resposta;
                zel::HttpPost(api, "apiexception/add", campos, resposta);
                std::string sucesso;
                zel::GetJSONValue(resposta, "success", sucesso);
                return sucesso == "true";
            },
            {},
            {},
            ajustes,
            {},
            {},
        });
        aplicacao.aoExcecao = [&](const std::string& mensagem) { Form_ZelBackupTray.OnException(mensagem); };
        QObject::connect(&canal, &zel::CanalLocal::fechar, &aplicacao, &QCoreApplication::quit);
        // The session ends while a backup runs: the user is told.
        QObject::connect(&aplicacao, &QGuiApplication::commitDataRequest, &Form_ZelBackupTray, [](QSessionManager&) {
            if (zel::RunnerEmExecucao()) zel::DialogosAtuais().Mensagem(nullptr, "Existem backups em andamento.");
        });
        Form_ZelBackupTray.FormCreate();
        codigo = aplicacao.exec();
    }
    return codigo;
}
