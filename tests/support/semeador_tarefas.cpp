/*
 * Fills a configuration database with options and tasks for tests. A new task is gathered in a
 * Construtor and inserted by Grava through RepositorioTarefas. Rows added to a stored task go
 * through Acrescenta, which loads the whole task, appends the row and saves it again, so the task
 * must exist first. Opcoes and CopiaGuardada write their rows with SQL of their own on the same
 * connection.
 */
#include "support/semeador_tarefas.h"

#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "shared/repositorio_tarefas.h"
#include "support/linhas_tarefa.h"

namespace zel::teste {

std::string IdComputadorDaPasta(const std::string& pasta) {
    struct statvfs estado {};
    if (statvfs(pasta.c_str(), &estado) != 0) throw std::runtime_error("statvfs falhou em " + pasta);
    // Keeps the low 32 bits as an unsigned decimal: an f_fsid of 0x1234567800000010 gives "16".
    return std::to_string(static_cast<uint32_t>(estado.f_fsid & 0xFFFFFFFFu));
}

void SemeadorTarefas::Opcoes(const std::string& dirtemp, const std::string& emailsomenteerros, int compressao) {
    banco_.Executa(
        "insert into tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
        "proxy_porta, verificarversaoauto, audio) values (?, ?, ?, ?, 'N', 0, 'N', 'N')",
        {computador_, dirtemp, emailsomenteerros, compressao});
}

int SemeadorTarefas::Construtor::Grava() {
    DadosTarefa dados;
    dados.tarefa.id_tarefa = id_;
    dados.tarefa.nome = nome_;
    dados.tarefa.status = status_;
    dados.tarefa.manter_copias = manter_;
    dados.tarefa.tipo_backup = tipo_;
    // Only 1 gives "S"; both 0 and the initial -1 give "N".
    dados.tarefa.incremental_ciclo_remover = removeCiclo_ == 1 ? "S" : "N";
    for (const auto& origem : origens_) dados.origensArquivos.push_back(NovaOrigem(origem));
    for (const auto& destino : destinos_) dados.destinosPasta.push_back(NovoDestinoPasta(destino));
    // This computador_ is the builder's own, which starts as the seeder's and may have been
    // replaced through Computador.
    RepositorioTarefas(semeador_.banco_, computador_).Insere(dados);
    return dados.tarefa.id_tarefa;
}

// The member pointers choose the list and its id field, so one body serves each kind of row:
// Origem passes origensArquivos with id_tarefa_origem, Destino passes destinosPasta with
// id_tarefa_destino_p.
template <typename Linha>
int SemeadorTarefas::Acrescenta(int tarefa, std::vector<Linha> DadosTarefa::*lista, Linha linha, int Linha::*chave) {
    RepositorioTarefas repositorio(banco_, computador_);
    std::optional<DadosTarefa> dados = repositorio.Carrega(tarefa);
    if (!dados) throw std::runtime_error("tarefa " + std::to_string(tarefa) + " não encontrada");
    ((*dados).*lista).push_back(std::move(linha));
    repositorio.Grava(*dados);
    // The id is read only after Grava, from the last element, which is the row just appended.
    return ((*dados).*lista).back().*chave;
}

int SemeadorTarefas::Origem(int tarefa, const std::string& origem) {
    return Acrescenta(tarefa, &DadosTarefa::origensArquivos, NovaOrigem(origem), &LinhaOrigemArquivo::id_tarefa_origem);
}

int SemeadorTarefas::Destino(int tarefa, const std::string& destino) {
    return Acrescenta(tarefa, &DadosTarefa::destinosPasta, NovoDestinoPasta(destino),
                      &LinhaDestinoPasta::id_tarefa_destino_p);
}

int SemeadorTarefas::OrigemFtp(int tarefa, const std::string& origem, const LoginFtpSemeado& l) {
    return Acrescenta(tarefa, &DadosTarefa::origensFtp, NovaOrigemFtp(l.host, l.porta, origem, l.usuario, l.senha, l.passivo),
                      &LinhaOrigemFtp::id_tarefa_origem_ftp);
}

int SemeadorTarefas::DestinoFtp(int tarefa, const std::string& diretorio, const LoginFtpSemeado& l) {
    return Acrescenta(tarefa, &DadosTarefa::destinosFtp,
                      NovoDestinoFtp(l.host, l.porta, diretorio, l.usuario, l.senha, l.passivo),
                      &LinhaDestinoFtp::id_tarefa_destino_ftp);
}

int SemeadorTarefas::Evento(const std::string& tabela, int tarefa, const std::string& evento,
                            const std::string& parametros, int indice) {
    // Without this check, a misspelt name would fall into the second branch below and land in
    // eventosDepois.
    if (tabela != "antes" && tabela != "depois") throw std::invalid_argument("tabela de eventos: " + tabela);
    return Acrescenta(tarefa, tabela == "antes" ? &DadosTarefa::eventosAntes : &DadosTarefa::eventosDepois,
                      NovoEvento(evento, parametros, 1, indice), &LinhaEvento::id_evento);
}

int SemeadorTarefas::CopiaGuardada(int tarefa, const std::string& coluna, int destino, const std::string& nome) {
    // A column name cannot be a bound parameter, so coluna is joined into the SQL text; only these
    // two names get that far.
    if (coluna != "id_tarefa_destino_p" && coluna != "id_tarefa_destino_ftp")
        throw std::invalid_argument("coluna de destino: " + coluna);
    banco_.Executa("insert into tb_tarefas_arquivos (id_tarefa, " + coluna +
                       ", data_hora, nomearquivobkp, tamanho) values (?, ?, '2024-01-01 00:00:00', ?, 10)",
                   {tarefa, destino, nome});
    // Read right after the insert, since another insert on this connection would change the last
    // id.
    return static_cast<int>(banco_.UltimoId());
}

}  // namespace zel::teste
