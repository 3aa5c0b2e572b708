// ZelBackupTask: runs the backup tasks given on its command line, shows their progress and ends by itself.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "shared/data_module.h"
#include "shared_qt/qt_text.h"
#include "task_runner/form_principal_runner.h"

int main(int argc, char** argv) {
    // Work copies, archives and the archiver's files are private to this user.
    umask(077);
    // Qt may take its own options out of argv: keep the command line as given.
    const std::vector<std::string> argumentos(argv, argv + argc);
    zel::UsaTelaInvisivelSemMonitor();

    zel::AplicacaoQt aplicacao(argc, argv);
    QApplication::setApplicationName(zel::ParaQString("Zel Backup - Tarefa de Backup"));
    // The data module is made by the window once it has read the settings.
    int codigo = 0;
    {
        zel::TForm_Principal Form_Principal(aplicacao, argumentos);
        Form_Principal.show();
        codigo = aplicacao.exec();
        if (codigo == 0) codigo = Form_Principal.CodigoSaida();
    }
    zel::DefineDMConexao(nullptr);
    return codigo;
}
