// ZelBackupUpdate: "Y" creates and migrates the databases; anything else is refused.
#include <string>
#include <vector>

#include "updater/form_atualizar.h"

int main(int argc, char** argv) {
    // Qt may take its own options out of argv: keep the command line as given.
    const std::vector<std::string> argumentos(argv, argv + argc);
    zel::UsaTelaInvisivelSemMonitor();

    zel::AplicacaoQt aplicacao(argc, argv);
    zel::TFormAtualizar FormAtualizar(aplicacao, argumentos);
    FormAtualizar.show();
    return aplicacao.exec();
}
