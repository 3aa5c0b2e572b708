/*
 * Prepares a stored task for editing and checks the edited copy before it is saved.
 * CopiaDeTrabalho takes the task by value, filters its cloud destinations and numbers its events,
 * so the caller's own object stays as it was. VerificaTarefa changes nothing and reports one
 * problem at a time.
 */
#include "config_app/edicao_tarefa.h"

#include <algorithm>

namespace zel {

DadosTarefa CopiaDeTrabalho(DadosTarefa dados) {
    std::vector<LinhaDestinoNuvem> nuvem;
    bool propria = false;
    for (LinhaDestinoNuvem& n : dados.destinosNuvem) {
        if (!DestinoNuvemUtilizavel(n)) continue;
        if (EhTipo(TipoContaNuvem(n), Nuvem::ZelBackupCloud)) {
            // The first usable own-cloud row wins; later ones are dropped, so the copy holds at
            // most one.
            if (propria) continue;
            propria = true;
        }
        nuvem.push_back(std::move(n));
    }
    // The old list now holds moved-from rows, so it has to be replaced as a whole.
    dados.destinosNuvem = std::move(nuvem);
    NumeraEventos(dados.eventosAntes);
    NumeraEventos(dados.eventosDepois);
    return dados;
}

void NumeraEventos(std::vector<LinhaEvento>& eventos) {
    // Existing numbers are overwritten, which closes gaps: 2, 5, 9 become 1, 2, 3.
    for (size_t i = 0; i < eventos.size(); ++i) eventos[i].indice = static_cast<int>(i) + 1;
}

std::string VerificaTarefa(const DadosTarefa& c, bool itemAberto) {
    // Comes first because the checks below see only the copy.
    if (itemAberto) return "Termine a edição dos ítens antes de concluir!";
    if (c.tarefa.nome.empty()) return "Infome o nome da tarefa!";
    if (c.tarefa.status == "A" && c.agenda.empty()) return "Infome um agendamento!";
    const bool arquivos = !c.origensArquivos.empty() || !c.origensFtp.empty();
    const int tipo = c.tarefa.tipo_backup;
    // A direct compression without any source fails every run: it needs a source as a full backup does.
    if ((EhTipo(tipo, TipoBackup::Completo) || EhTipo(tipo, TipoBackup::CompressaoDireta)) && !arquivos &&
        c.origensBanco.empty())
        return "Informe uma origem!";
    // Databases do not count here: with a database as its only source a full backup passes, an
    // incremental one is refused.
    if (EhTipo(tipo, TipoBackup::Incremental) && !arquivos)
        return "Para o backup incremental é necessário informar uma origem \"Arquivos\" ou uma origem \"Arquivos FTP\"!";
    if (EhTipo(tipo, TipoBackup::Diferencial) && !arquivos)
        return "Para o backup diferencial é necessário informar uma origem \"Arquivos\" ou uma origem \"Arquivos FTP\"!";
    if (c.destinosPasta.empty() && c.destinosFtp.empty() && c.destinosNuvem.empty()) return "Informe um destino!";
    return "";
}

}  // namespace zel
