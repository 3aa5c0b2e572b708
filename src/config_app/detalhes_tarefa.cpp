/*
 * Builds the text report of one stored task as a list of formatted lines and decides which lines
 * are red. ObtemDetalhesTarefa loads the task, reads the mount table once and appends the sections
 * in a fixed order: task, schedule, sources, destinations, events. Look-ups on disk go through the
 * DiscoDoRelatorio functions, so a caller can replace them. The path rules test for network paths
 * first, so that such a path is settled from its text and the mount table without touching the
 * disk.
 */
#include "config_app/detalhes_tarefa.h"

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/database.h"
#include "shared/repositorio_tarefas.h"
#include "shared/files.h"
#include "shared/text.h"

namespace zel {
namespace {

// The comparison ignores ASCII case, so "LocalSystem" matches. The cast to unsigned char is needed
// because toupper is undefined for negative values, which bytes of accented letters can be.
bool ContaSistema(const std::string& conta) {
    std::string maiusculas;
    for (char c : conta) maiusculas += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return maiusculas == "LOCALSYSTEM";
}

// Told from the text alone, before any look-up on disk.
bool RegrasDeRede(const std::string& caminho, const std::string& contaServico, const std::string& mountinfo) {
    // A network mount counts under any service account; the "//" form below counts only under the
    // system account.
    if (EmMontagemDeRede(caminho, mountinfo)) return true;
    // rfind with position 0 tests the start alone: "//srv/dados" matches, "/srv//dados" does not.
    return ContaSistema(contaServico) && caminho.rfind("//", 0) == 0;
}

// Appends to the caller's vector through a reference, so the lines written before an exception
// remain with the caller.
struct Relatorio {
    std::vector<LinhaRelatorio>& linhas;
    void Titulo(const std::string& texto, int tamanho = 0) { linhas.push_back({texto, true, tamanho, false}); }
    void Linha(const std::string& texto, bool vermelho = false) { linhas.push_back({texto, false, 0, vermelho}); }
};

// The row names an account of this kind, and the account exists.
bool ContaDoTipo(const LinhaDestinoNuvem& n, Nuvem tipo) {
    // A row can name the right kind of account while the account itself is gone, so both
    // conditions are needed.
    return EhTipo(TipoContaNuvem(n), tipo) && n.contaEncontrada;
}

}  // namespace

DiscoDoRelatorio DiscoReal() {
    return {[](const std::string& c) { return ArquivoExiste(c); }, [](const std::string& c) { return PastaExiste(c); },
            [](const std::string& c, const std::string& m) { return InfoEspacoDisco(c, m); },
            [] { return LeMountinfo(); }};
}

bool OrigemEmVermelho(const std::string& caminho, const std::string& contaServico, const std::string& mountinfo,
                      const DiscoDoRelatorio& disco) {
    // This must stay ahead of the look-ups below: returning here keeps the report from waiting on
    // a server that does not answer.
    if (RegrasDeRede(caminho, contaServico, mountinfo)) return true;
    // The length test comes first because size() - 4 would wrap around for a shorter path.
    // "/dados/LOJA.FDB" is red even when the file exists.
    if (Minusculas(caminho).size() >= 4 && Minusculas(caminho).substr(caminho.size() - 4) == ".fdb") return true;
    // A missing file alone is not red: "/dados/a.txt" stays unmarked while "/dados" exists, and
    // turns red once that folder is gone too.
    return !disco.arquivoExiste(caminho) && !disco.pastaExiste(caminho) && !disco.pastaExiste(PastaDoCaminho(caminho));
}

bool DestinoEmVermelho(const std::string& pasta, const std::string& contaServico, const std::string& mountinfo,
                       const DiscoDoRelatorio& disco) {
    // The || stops at the network rules, so pastaExiste is not called for a folder they already
    // mark.
    return RegrasDeRede(pasta, contaServico, mountinfo) || !disco.pastaExiste(pasta);
}

void ObtemDetalhesTarefa(Conexao& banco, const std::string& idComputador, int id_tarefa,
                         const std::string& contaServico, std::vector<LinhaRelatorio>& linhas,
                         const DiscoDoRelatorio& disco) {
    Relatorio r{linhas};
    const std::optional<DadosTarefa> lida = RepositorioTarefas(banco, idComputador).Carrega(id_tarefa);
    // An id that Carrega does not find ends the report with this one line and no sections.
    if (!lida) {
        r.Linha("Nenhuma tarefa selecionada...");
        return;
    }
    const DadosTarefa& d = *lida;
    // Read once, so that all paths of the report are judged by the same mount table.
    const std::string mountinfo = disco.mountinfo();
    const LinhaTarefa& t = d.tarefa;
    r.Titulo("Informações da Tarefa", 16);
    r.Linha("Nome da Tafera: " + t.nome);
    // A backup type without a text gets no line at all.
    if (const char* tipo = TextoTipoBackup(t.tipo_backup)) r.Linha(std::string("Tipo de Backup: ") + tipo);
    // Zero means no limit. With 5 copies and "S" the line reads "Ciclo de Cópias: 5 cópias
    // (Deletar ciclos anteriores)".
    if (t.manter_copias == 0)
        r.Linha("Ciclo de Cópias: ilimitado");
    else
        r.Linha("Ciclo de Cópias: " + std::to_string(t.manter_copias) +
                (t.incremental_ciclo_remover == "S" ? " cópias (Deletar ciclos anteriores)"
                                                    : " cópias (Manter ciclos anteriores)"));
    r.Titulo("Agendamento", 14);
    const bool ativa = t.status == "A";
    r.Linha(ativa ? "Status: Ativo" : "Status: Inativo", !ativa);
    r.Titulo("Horários:");
    for (const LinhaAgenda& a : d.agenda) r.Linha(TextoAgenda(a));
    if (d.agenda.empty()) r.Linha("Nenhum horário definido", true);

    // Kept as an index, since later push_backs may move the vector's storage and would leave a
    // pointer or reference dangling. Taking it from the current size also works when the caller's
    // vector already holds lines.
    const size_t posOrigens = linhas.size();
    r.Titulo("Origens", 16);
    r.Titulo("Arquivos");
    for (const LinhaOrigemArquivo& o : d.origensArquivos)
        r.Linha(o.origem, OrigemEmVermelho(o.origem, contaServico, mountinfo, disco));
    if (d.origensArquivos.empty()) r.Linha("Nenhum arquivo selecionado.");
    r.Titulo("Bancos");
    size_t bancosValidos = 0;
    for (const LinhaOrigemBanco& b : d.origensBanco) {
        // TextoSgbd gives null for a database system it does not know; such a row is neither
        // listed nor counted in bancosValidos.
        if (!TextoSgbd(b.banco_sgbd)) continue;
        ++bancosValidos;
        r.Linha(TextoOrigemBanco(b) + (EhTipo(b.banco_sgbd, Sgbd::PostgreSQL) ? " " + b.banco_schema : ""));
    }
    if (d.origensBanco.empty()) r.Linha("Nenhum banco selecionado.");
    r.Titulo("Arquivos FTP");
    for (const LinhaOrigemFtp& f : d.origensFtp) r.Linha(f.host + f.origem);
    if (d.origensFtp.empty()) r.Linha("Nenhum arquivo selecionado.");
    // Reddens the "Origens" title written earlier, which can be decided only now that the valid
    // databases are counted. A task whose only source is a database row of an unknown system is
    // marked as well.
    if (d.origensArquivos.size() + bancosValidos + d.origensFtp.size() == 0) linhas[posOrigens].vermelho = true;

    const size_t posDestinos = linhas.size();
    r.Titulo("Destinos", 16);
    r.Titulo("Pastas");
    for (const LinhaDestinoPasta& p : d.destinosPasta) {
        // A network folder gets no space text, as InfoEspacoDisco gives it, without asking its server.
        const std::string espaco = EmMontagemDeRede(p.destino, mountinfo) ? "" : disco.espacoDisco(p.destino, mountinfo);
        // The red mark is worked out apart from the space text: a folder on a network mount shows
        // "()" and is red.
        r.Linha(p.destino + "   - (" + espaco + ")", DestinoEmVermelho(p.destino, contaServico, mountinfo, disco));
    }
    if (d.destinosPasta.empty()) r.Linha("Nenhum destino selecionado.");
    r.Titulo("FTP");
    for (const LinhaDestinoFtp& f : d.destinosFtp) r.Linha(f.host + f.diretorio);
    if (d.destinosFtp.empty()) r.Linha("Nenhum destino FTP selecionado.");
    r.Titulo("Nuvem");
    for (const LinhaDestinoNuvem& n : d.destinosNuvem) {
        switch (n.id_nuvem) {
            // A Dropbox row is listed also without its account: the folder alone.
            case static_cast<int>(Nuvem::Dropbox): r.Linha("Dropbox: " + n.dropbox_conta + n.destino); break;
            case static_cast<int>(Nuvem::GoogleDrive):
                // A row whose account is gone is skipped, because without it the line would show a
                // folder that belongs to no account.
                if (ContaDoTipo(n, Nuvem::GoogleDrive)) r.Linha("Google Drive: " + n.google_conta + n.destino);
                break;
            case static_cast<int>(Nuvem::AmazonS3):
                if (ContaDoTipo(n, Nuvem::AmazonS3)) r.Linha("Amazon S3: " + n.bucket + n.destino);
                break;
            case static_cast<int>(Nuvem::OneDrive):
                if (ContaDoTipo(n, Nuvem::OneDrive)) r.Linha("OneDrive: " + n.onedrive_conta + n.destino);
                break;
            // Listed without an account check, as the line shows the folder alone.
            case static_cast<int>(Nuvem::ZelBackupCloud): r.Linha("Zel Backup Cloud: " + n.destino); break;
            default: break;
        }
    }
    if (d.destinosPasta.size() + d.destinosFtp.size() + d.destinosNuvem.size() == 0)
        linhas[posDestinos].vermelho = true;

    r.Titulo("Eventos", 16);
    r.Titulo("Eventos anteriores ao backup");
    for (const LinhaEvento& e : d.eventosAntes) r.Linha(e.evento + " " + e.parametros);
    if (d.eventosAntes.empty()) r.Linha("Nenhum evento anterior ao backup.");
    r.Titulo("Eventos posteriores ao backup");
    for (const LinhaEvento& e : d.eventosDepois) r.Linha(e.evento + " " + e.parametros);
    if (d.eventosDepois.empty()) r.Linha("Nenhum evento posterior ao backup.");
}

}  // namespace zel
