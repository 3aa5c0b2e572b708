#pragma once
// The read-only detail report of one task (tab "Detalhes da Tarefa") and the red-mark rules of its paths.
#include <string>
#include <vector>

namespace zel {

class Conexao;

struct LinhaRelatorio {
    std::string texto;
    bool negrito = false;
    int tamanho = 0;  // points; 0: the list's own size
    bool vermelho = false;
};

// The report lines of the task of this computer (idComputador) read through banco, a connection to the main
// database. contaServico is ContaServicoCache. Throws on a failure; the lines built so far are in `linhas`.
void ObtemDetalhesTarefa(Conexao& banco, const std::string& idComputador, int id_tarefa,
                         const std::string& contaServico, std::vector<LinhaRelatorio>& linhas);

// A file source is red when it is missing (and its folder too), is a Firebird file (.fdb), lies on a network
// mount, or is a network path while the service runs as the system account.
bool OrigemEmVermelho(const std::string& caminho, const std::string& contaServico);
// A destination folder is red when it is missing, on a network mount, or a network path under the system account.
bool DestinoEmVermelho(const std::string& pasta, const std::string& contaServico);

inline constexpr const char* kErroDetalhes = "Não foi possível obter as informações da tarefa, tente novamente.";

}  // namespace zel
