#pragma once
// The read-only detail report of one task (tab "Detalhes da Tarefa") and the red-mark rules of its paths.
#include <functional>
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

// Every look-up on disk the report makes about a path, and the text of /proc/self/mountinfo it tells network
// mounts by. A path on a network mount is never looked up: a server that went away would hold the report.
struct DiscoDoRelatorio {
    std::function<bool(const std::string&)> arquivoExiste;
    std::function<bool(const std::string&)> pastaExiste;
    // As InfoEspacoDisco, with the mount table the report read.
    std::function<std::string(const std::string& pasta, const std::string& mountinfo)> espacoDisco;
    std::function<std::string()> mountinfo;
};
// ArquivoExiste, PastaExiste, InfoEspacoDisco and LeMountinfo.
DiscoDoRelatorio DiscoReal();

// The report lines of the task of this computer (idComputador) read through banco, a connection to the main
// database. contaServico is ContaServicoCache. Throws on a failure; the lines built so far are in `linhas`.
void ObtemDetalhesTarefa(Conexao& banco, const std::string& idComputador, int id_tarefa,
                         const std::string& contaServico, std::vector<LinhaRelatorio>& linhas,
                         const DiscoDoRelatorio& disco = DiscoReal());

// A file source is red when it lies on a network mount (told by `mountinfo`), is a network path while the service
// runs as the system account, is a Firebird file (.fdb), or is missing (and its folder too); only the last is
// looked up on disk.
bool OrigemEmVermelho(const std::string& caminho, const std::string& contaServico, const std::string& mountinfo,
                      const DiscoDoRelatorio& disco);
// A destination folder is red when it lies on a network mount, is a network path under the system account, or is
// missing.
bool DestinoEmVermelho(const std::string& pasta, const std::string& contaServico, const std::string& mountinfo,
                       const DiscoDoRelatorio& disco);

inline constexpr const char* kErroDetalhes = "Não foi possível obter as informações da tarefa, tente novamente.";

}  // namespace zel
