/*
 * Delivers a run's archive to one destination, records it and then removes older copies.
 * EnviaParaDestino drives the sequence: the destination sends the file and may call back to have
 * it recorded, and only a sent and recorded copy leads to AplicaRetencao, which either clears the
 * archives of earlier cycles or keeps a number of copies through RemoveCopias. Records live both
 * in tb_tarefas_arquivos and in dados.tarefaArquivos, and the two are changed together because the
 * removal rules read the list in memory. The int results count errors, with 0 for none.
 */
#include "task_runner/destino.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/system.h"
#include "shared/database.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/fases.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// The id the database gave the row just inserted; when it cannot be read, one above every id held in memory
// (the database's ids only grow, so the order of the copies stays right).
int IdRegistro(const ContextoExecucao& contexto, const DadosTarefa& dados, const ChaveDestino& chave,
               const std::string& nomeArquivo) {
    // The same file name may have been recorded before for this destination, so the highest id is
    // taken as the row just inserted. An exception or a null result falls through to the estimate
    // from memory.
    try {
        Conexao conexao;
        conexao.Abre(contexto.pastaPrograma + kArquivoBancoPrincipal, contexto.senhaBanco);
        const Valor id = conexao.Escalar(std::string("select max(id_tarefa_arquivo) from tb_tarefas_arquivos where "
                                                     "id_tarefa = ? and ") +
                                             ColunaDestino(chave.tabela) + " = ? and nomearquivobkp = ?",
                                         {chave.idTarefa, chave.id, nomeArquivo});
        if (!id.Nulo()) return static_cast<int>(id.AsInteger());
    } catch (const std::exception&) {
    }
    int maior = 0;
    for (const auto& linha : dados.tarefaArquivos) maior = std::max(maior, linha.id_tarefa_arquivo);
    return maior + 1;
}

// Records the copy kept at the destination; false with the database's message when the record cannot be written.
bool RegistraCopia(ContextoExecucao& contexto, DadosTarefa& dados, const Destino& destino, const std::string& arquivo,
                   const std::string& nomeArquivo, std::string& erro) {
    // The record carries the archive's own modification time; when that gives no valid date, the
    // run's date and time take its place.
    const ChaveDestino chave = destino.Chave();
    std::string data;
    DataArquivo(arquivo, contexto.DataHora(), data);
    std::string dataHora = DataHoraParaBanco(data);
    if (dataHora.empty()) dataHora = DataHoraParaBanco(contexto.DataHora());
    const int64_t tamanho = TamanhoArquivoBytes(arquivo);

    // An empty copy id is written to the database as null, while the row in memory keeps the empty
    // text.
    const std::string idCopia = destino.IdCopia();
    if (!ScriptSQLFiredac(contexto,
                          std::string("insert into tb_tarefas_arquivos (id_tarefa, ") + ColunaDestino(chave.tabela) +
                              ", nomearquivobkp, data_hora, tamanho, google_file_id) values (?, ?, ?, ?, ?, ?)",
                          {chave.idTarefa, chave.id, nomeArquivo, dataHora, tamanho,
                           idCopia.empty() ? Valor() : Valor(idCopia)},
                          erro))
        return false;
    // The same record is added in memory only after the insert worked, so that removals later in
    // this run see the copy without reading the table again.
    LinhaTarefaArquivo linha;
    linha.id_tarefa_arquivo = IdRegistro(contexto, dados, chave, nomeArquivo);
    linha.id_tarefa = chave.idTarefa;
    // Just one of the three destination columns is filled, the one that matches the table;
    // IdDestinoDaLinha reads it back the same way.
    switch (chave.tabela) {
        case TabelaDestino::Pasta: linha.id_tarefa_destino_p = chave.id; break;
        case TabelaDestino::Ftp: linha.id_tarefa_destino_ftp = chave.id; break;
        case TabelaDestino::Nuvem: linha.id_tarefa_destino_nuvem = chave.id; break;
    }
    linha.data_hora = dataHora;
    linha.nomearquivobkp = nomeArquivo;
    linha.google_file_id = idCopia;
    dados.tarefaArquivos.push_back(linha);
    return true;
}

// Deletes the record of a removed copy; a failure is neither reported nor counted.
void ApagaRegistro(ContextoExecucao& contexto, DadosTarefa& dados, const ChaveDestino& chave,
                   const std::string& nome) {
    std::string erro;
    // The row in memory goes only once the database has deleted its own; on failure both remain
    // and the copy still counts as recorded. The match is by name, so several records of the same
    // name at this destination go together.
    if (!ScriptSQLFiredac(contexto,
                          std::string("delete from tb_tarefas_arquivos where id_tarefa = ? and ") +
                              ColunaDestino(chave.tabela) + " = ? and nomearquivobkp = ?",
                          {chave.idTarefa, chave.id, nome}, erro))
        return;
    std::erase_if(dados.tarefaArquivos, [&](const LinhaTarefaArquivo& linha) {
        return linha.id_tarefa == chave.idTarefa && IdDestinoDaLinha(linha, chave.tabela) == chave.id &&
               linha.nomearquivobkp == nome;
    });
}

// The removal rule, after the new copy (named novo there) reached the destination complete and was recorded.
int AplicaRetencao(ContextoExecucao& contexto, DadosTarefa& dados, Destino& destino, const RetencaoCopias& retencao,
                   const std::string& novo) {
    PainelExecucao& painel = contexto.painel;
    // With errors in the backup the older copies may be the only good ones, so none is removed.
    // This is logged but does not count as an error.
    if (!retencao.permissaoRemocao) {
        painel.AdicionaLinhaFase("A remoção de arquivos antigos foi abortada pois existem erros de backup.");
        return 0;
    }
    // Earlier cycles take precedence: when there are any, the number of copies to keep is not
    // applied in this run, even if the destination declines to remove cycles.
    if (!retencao.anteriores.empty()) {
        if (!destino.RemoveCiclosAnteriores()) return 0;
        // A new cycle: the archives of the earlier ones go; their records stay.
        int erros = 0;
        for (const auto& nome : retencao.anteriores) {
            const std::string arquivo = destino.NomeCopia(nome + ".rar");
            // An earlier cycle's archive can have the very name of the copy just delivered;
            // removing it would delete the new backup.
            if (arquivo == novo) continue;
            switch (destino.Remove(arquivo)) {
                case Destino::Remocao::Removida: painel.AdicionaLinhaFase(destino.LinhaCicloRemovido(arquivo)); break;
                case Destino::Remocao::Falhou: {
                    // The destination decides how a failure is treated: with an empty line it is
                    // neither logged nor counted, and with a line it counts only if the
                    // destination regards it as an error.
                    const std::string linha = destino.LinhaCicloNaoRemovido(arquivo);
                    if (linha.empty()) break;
                    painel.AdicionaLinhaFase(linha);
                    if (destino.CicloNaoRemovidoEErro()) ++erros;
                    break;
                }
                case Destino::Remocao::Ausente: {
                    const std::string linha = destino.LinhaCicloAusente(arquivo);
                    if (!linha.empty()) painel.AdicionaLinhaFase(linha);
                    break;
                }
                case Destino::Remocao::Ignorada: break;
            }
        }
        return erros;
    }
    if (retencao.manterCopias > 0) return RemoveCopias(contexto, dados, destino, retencao.manterCopias, novo);
    return 0;
}

}  // namespace

std::string Destino::LinhaRemovida(const std::string& nome) const {
    return "Arquivo antigo removido: " + Aspas(CopiaLog(nome));
}

std::string Destino::LinhaNaoRemovida(const std::string& nome) const {
    return "Erro ao remover arquivo antigo: " + Aspas(CopiaLog(nome));
}

// The name is joined into the SQL text, since a column cannot be passed as a parameter; it can
// only be one of these three constants. Pasta leaves the switch and gets the final return.
const char* ColunaDestino(TabelaDestino tabela) {
    switch (tabela) {
        case TabelaDestino::Ftp: return "id_tarefa_destino_ftp";
        case TabelaDestino::Nuvem: return "id_tarefa_destino_nuvem";
        case TabelaDestino::Pasta: break;
    }
    return "id_tarefa_destino_p";
}

// The result is empty when the row belongs to another kind of destination, and an empty optional
// equals no id, so callers can compare it directly with the destination's id.
std::optional<int> IdDestinoDaLinha(const LinhaTarefaArquivo& linha, TabelaDestino tabela) {
    switch (tabela) {
        case TabelaDestino::Ftp: return linha.id_tarefa_destino_ftp;
        case TabelaDestino::Nuvem: return linha.id_tarefa_destino_nuvem;
        case TabelaDestino::Pasta: break;
    }
    return linha.id_tarefa_destino_p;
}

int EnviaParaDestino(ContextoExecucao& contexto, DadosTarefa& dados, Destino& destino, const std::string& arquivo,
                     const RetencaoCopias& retencao) {
    // The new copy is recorded before it takes its name and before any older one goes: a run that dies in between
    // leaves a record whose file is not there (the next run's removals drop it), never a copy that no record names.
    // A copy that could not be recorded removes nothing.
    const std::string novo = destino.NomeCopia(fs::path(arquivo).filename().string());
    // Three states matter below: empty means the destination did not call back, false that the
    // insert failed, true that the record exists.
    std::optional<bool> registrada;  // once the record was tried: whether it was written
    std::string erro;
    // The function refers to local variables of this call, so it is taken back right after Envia;
    // kept longer, it would point at variables that no longer exist.
    destino.DefineRegistro([&] {
        registrada = RegistraCopia(contexto, dados, destino, arquivo, novo, erro);
        contexto.painel.ProcessaMensagens();
    });
    const bool enviado = destino.Envia(contexto, arquivo);
    destino.DefineRegistro(nullptr);
    if (!enviado) {
        // A send that failed after recording leaves a record without a confirmed copy, so the
        // record is withdrawn. It stays when the destination reports a copy it could not check,
        // since the file may be there after all.
        if (registrada == true && !destino.CopiaSemConferencia()) ApagaRegistro(contexto, dados, destino.Chave(), novo);
        return 1;
    }
    // Covers a destination that sent the file without calling back: the copy is recorded now,
    // before any removal.
    if (!registrada) registrada = RegistraCopia(contexto, dados, destino, arquivo, novo, erro);
    if (!*registrada) {
        contexto.painel.AdicionaLinhaFase("Erro ao registrar a cópia do arquivo no destino: " +
                                          Aspas(destino.NomeLog()) + " " + Aspas(TrocaQuebrasPorEspaco(erro)) + ".");
        return 1;
    }
    return AplicaRetencao(contexto, dados, destino, retencao, novo);
}

int RemoveCopias(ContextoExecucao& contexto, DadosTarefa& dados, Destino& destino, int manterCopias,
                 const std::string& novo) {
    PainelExecucao& painel = contexto.painel;
    const ChaveDestino chave = destino.Chave();
    // A recorded copy that is not there (deleted by hand, or a run died before it took its name): only the record
    // goes.
    const auto semArquivo = [&](const std::string& nome) {
        ApagaRegistro(contexto, dados, chave, nome);
        const std::string linha = destino.LinhaAusente(nome);
        if (!linha.empty()) painel.AdicionaLinhaFase(linha);
    };
    int erros = 0;
    try {
        // The copies recorded before this run's (which is never removed).
        std::vector<LinhaTarefaArquivo> copias;
        // The new copy is left out here, which is why the count further down adds one for it.
        for (const auto& linha : dados.tarefaArquivos)
            if (IdDestinoDaLinha(linha, chave.tabela) == chave.id && linha.nomearquivobkp != novo)
                copias.push_back(linha);
        // Those not there do not count. A look that does not show the copy just made is not trusted.
        if (const auto presentes = destino.CopiasPresentes(); presentes && presentes->count(novo)) {
            // Dropping the missing copies before counting matters: if they counted, they would
            // fill places among the copies to keep and real ones would be removed too early.
            std::erase_if(copias, [&](const LinhaTarefaArquivo& copia) {
                if (presentes->count(copia.nomearquivobkp)) return false;
                semArquivo(copia.nomearquivobkp);
                return true;
            });
        }
        // Oldest first, by record id and not by date, because data_hora comes from the file's time
        // and need not follow the order of the runs.
        std::stable_sort(copias.begin(), copias.end(), [](const LinhaTarefaArquivo& a, const LinhaTarefaArquivo& b) {
            return a.id_tarefa_arquivo < b.id_tarefa_arquivo;
        });
        const int n = static_cast<int>(copias.size());

        std::vector<std::string> nomes;
        if (n >= manterCopias) {
            // The new copy takes one of the places to keep. With 5 older copies and manterCopias
            // 3, 5 - 3 + 1 = 3 go and 2 stay, which makes 3 with the new one. With 3 older and 3
            // to keep, 1 goes. The min holds the count to the list's size when manterCopias is 0
            // or less, where the sum would exceed it.
            const int remover = std::min(n, n - manterCopias + 1);
            for (int i = 0; i < remover; ++i) nomes.push_back(copias[static_cast<std::size_t>(i)].nomearquivobkp);
        } else {
            painel.AdicionaLinhaFase("Nenhum arquivo antigo a ser removido.");
        }
        // A limit of zero or less removes nothing, even though names were gathered above.
        if (nomes.empty() || manterCopias <= 0) return 0;

        for (const auto& nome : nomes) {
            switch (destino.Remove(nome)) {
                case Destino::Remocao::Removida:
                    ApagaRegistro(contexto, dados, chave, nome);
                    painel.AdicionaLinhaFase(destino.LinhaRemovida(nome));
                    break;
                case Destino::Remocao::Falhou:
                    // The record is kept along with the file, so a later run finds the copy again
                    // and can retry the removal.
                    painel.AdicionaLinhaFase(destino.LinhaNaoRemovida(nome));
                    ++erros;
                    break;
                case Destino::Remocao::Ausente: semArquivo(nome); break;
                case Destino::Remocao::Ignorada: break;
            }
        }
    } catch (const std::exception& e) {
        // An exception ends the removals at that point and adds one error to those already
        // counted; copies removed before it stay removed.
        painel.AdicionaLinhaFase("Erro desconhecido ao remover arquivo antigo: " +
                                 Aspas(TrocaQuebrasPorEspaco(e.what())));
        ++erros;
    }
    return erros;
}

// Turns "25/12/2023 14:05:09" into "2023-12-25 14:05:09", and a date alone into the same form with
// "00:00:00". Any other shape gives an empty text, which callers use as the sign that there is no
// date.
std::string DataHoraParaBanco(const std::string& dataHora) {
    // Does not check the length itself: the size tests must come first in each condition, as they
    // do below, or it would read past the end.
    const auto digitos = [&](std::size_t inicio, std::size_t quantos) {
        for (std::size_t i = inicio; i < inicio + quantos; ++i)
            if (!std::isdigit(static_cast<unsigned char>(dataHora[i]))) return false;
        return true;
    };
    const bool data = dataHora.size() >= 10 && digitos(0, 2) && dataHora[2] == '/' && digitos(3, 2) &&
                      dataHora[5] == '/' && digitos(6, 4);
    if (!data) return "";
    std::string hora = "00:00:00";
    // Only two lengths are accepted: 10 for the date alone and 19 for date, one space and time
    // with seconds.
    if (dataHora.size() != 10) {
        if (dataHora.size() != 19 || dataHora[10] != ' ' || !digitos(11, 2) || dataHora[13] != ':' ||
            !digitos(14, 2) || dataHora[16] != ':' || !digitos(17, 2))
            return "";
        hora = dataHora.substr(11);
    }
    return dataHora.substr(6, 4) + "-" + dataHora.substr(3, 2) + "-" + dataHora.substr(0, 2) + " " + hora;
}

}  // namespace zel
