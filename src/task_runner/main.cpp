// ZelBackupTask: runs the backup tasks given on its command line, shows their progress and ends by itself.
#include <string>
#include <vector>

#include "shared/data_module.h"
#include "shared_qt/qt_text.h"
#include "task_runner/form_principal.h"

int main(int argc, char** argv) {
    // Qt may take its own options out of argv: keep the command line as given.
    const std::vector<std::string> argumentos(argv, argv + argc);
    zel::UsaTelaInvisivelSemMonitor();

    zel::AplicacaoQt aplicacao(argc, argv);
    QApplication::setApplicationName(zel::ParaQString("Zel Backup - Tarefa de Backup"));
    zel::DMConexao();
    int codigo = 0;
    {
        zel::TForm_Principal Form_Principal(aplicacao, argumentos);
        Form_Principal.show();
        codigo = aplicacao.exec();
    }
    zel::DefineDMConexao(nullptr);
    return codigo;
}
