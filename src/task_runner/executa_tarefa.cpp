#include "task_runner/executa_tarefa.h"

#include <QLocale>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/pasta_segura.h"
#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/folders.h"
#include "shared/sobras_execucao.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/compactacao.h"
#include "task_runner/carregador.h"
#include "task_runner/ciclo_backup.h"
#include "task_runner/fases.h"
#include "task_runner/remocao_adiada.h"
#include "task_runner/reserva_tarefa.h"
#include "task_runner/valida_tarefa.h"

namespace zel {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kPausa{5000};

// Removes a file (never a folder) lying under the work root.
bool ExcluiArquivoTemp(const std::string& arquivo, const std::string& raiz) {
    if (!CaminhoAbaixoDe(arquivo, raiz)) return false;
    std::error_code erro;
    if (fs::is_directory(fs::symlink_status(arquivo, erro))) return false;
    return fs::remove(arquivo, erro) && !erro;
}

void AtualizaTela(PainelExecucao& painel) {
    painel.RolaParaFim();
    painel.ProcessaMensagens();
}

void EscreveCabecalho(ContextoExecucao& c, const LinhaTarefa& tarefa, const std::string& nomeLimpo) {
    PainelExecucao& p = c.painel;
    p.AdicionaLinha("Zel Backup (" + VerificaVersaoArquivo(CaminhoExecutavel()) + ")");
    p.AdicionaLinha("");
    if (EhTipo(tarefa.tipo_backup, TipoBackup::Completo)) p.AdicionaLinha(c.DataHora() + " - Início do backup completo [" + nomeLimpo + "]");
    if (EhTipo(tarefa.tipo_backup, TipoBackup::Incremental))
        p.AdicionaLinha(c.DataHora() + " - Início do backup incremental [" + nomeLimpo + "]");
    p.AdicionaLinha("");
    p.AdicionaLinha("Idioma e Região: " + GetUsersWindowsLanguage());
    p.AdicionaLinha("");
    const std::string& modo = c.argumentos.modo;
    if (modo == "S") p.AdicionaLinha("Tipo de execução: Execução iniciada por agendamento.");
    if (modo == "M") p.AdicionaLinha("Tipo de execução: Execução iniciada manualmente pelo aplicativo.");
    if (modo == "H") p.AdicionaLinha("Tipo de execução: Execução iniciada remotamente pelo site.");
    const std::string usuario = UsuarioLogado();
    if (!usuario.empty()) p.AdicionaLinha("Usuário: " + usuario);
    p.AdicionaLinha("");
    AtualizaTela(p);
}

// Steps from the work folder to the clean-up; returns the errors of the driver and the phases.
// ciclo: the cycle rows of incremental and differential runs (all 0 and no earlier archives for full kinds).
// totalCiclo: the errors up to the compression (events before, sources, compression), the cycle row's result;
// left empty when the run stopped before its phases (the row then stays unfinished).
int ExecutaFases(ContextoExecucao& c, DadosTarefa& d, const std::string& nome, const std::string& raiz,
                 const CicloBackup& ciclo, ContagemErros& n, ListaArquivosTemp& arquivosTemp,
                 std::optional<int>& totalCiclo) {
    PainelExecucao& p = c.painel;
    const LinhaTarefa& tarefa = d.tarefa;
    int total = 0;

    // The work root is used only when it is a private folder of this user that no other user can swap.
    std::string motivo;
    const PastaAberta raizPrivada = AbreRaizTrabalho(raiz, motivo);
    TravaExecucao trava;
    if (raizPrivada.Aberta()) {
        // What a killed run of this task left behind goes first (also under this run's own name, when it was
        // killed in this same second), once no live run holds it.
        const std::string nomeLimpo = LimpaCaracteresEspeciais(tarefa.nome);
        RemoveSobrasExecucoes(raizPrivada.fd(), [&](const EntradaExecucao& e) { return e.nomeLimpo == nomeLimpo; });
        trava.Cria(raizPrivada.fd(), UltimoElemento(nome));
        arquivosTemp.push_back({nome, raiz});
    }

    if (!raizPrivada.Aberta()) {
        total += 1;
        p.AdicionaLinha(ErroRaizTrabalho(raiz, motivo));
        p.AdicionaLinha("");
        // Nothing of this run lies in a root another user may control: it is not touched again.
        if (PastaExiste(raiz)) {
            p.PassoProgresso();
            return total;
        }
    } else if (!ArquivoExiste(c.pastaPrograma + NomeArquivoPrograma("rar.exe"))) {
        total += 1;
        p.AdicionaLinha("Executável Rar.exe não encontrado!");
        p.AdicionaLinha("");
    } else {
        n.erros_ea = ExecutaEventosAntes(c, d.eventosAntes);
        total += n.erros_ea;
        n.erros_oa = CopiaArquivos(c, d, ciclo);
        total += n.erros_oa;
        c.espera.Dorme(kPausa);
        n.erros_ob = CopiaBancos(c, d, nome);
        total += n.erros_ob;
        c.espera.Dorme(kPausa);
        n.erros_of = CopiaArquivosFtp(c, d, ciclo);
        total += n.erros_of;
        c.espera.Dorme(kPausa);

        if (d.origensArquivos.empty() && d.origensBanco.empty() && d.origensFtp.empty()) {
            p.AdicionaLinha("");
            p.AdicionaLinhaData("Erro no backup: Nenhuma orígem foi definida na tarefa!");
            total += 1;
        }

        AtualizaTela(p);
        c.espera.Dorme(kPausa);

        if (PastaExiste(nome)) {
            n.erros_c = CompactacaoRAR(c, nome, {nome}, nome, true, false, CompactacaoDaTarefa(d.opcoes));
            total += n.erros_c;
        }
        // Only an archive that reads whole, with every entry the archiver reported, goes to the destinations; one
        // that does not is a compression error.
        const std::string arquivo = nome + ".rar";
        bool entregavel = ArquivoExiste(arquivo);
        if (entregavel) {
            std::string defeito;
            entregavel = VerificaArquivoRar(c, arquivo, defeito);
            if (!entregavel) {
                n.erros_c += 1;
                total += 1;
                p.AdicionaLinha("");
                p.AdicionaLinhaData("Erro na verificação do arquivo de backup: " +
                                    Aspas(TrocaQuebrasPorEspaco(defeito)) +
                                    " O arquivo não será enviado aos destinos.");
                AtualizaTela(p);
            }
        }
        totalCiclo = total;

        p.PassoProgresso();
        c.espera.Dorme(kPausa);
        DescartaPastaTrabalho(c, nome, nome);

        const bool permissaoRemocao =
            n.erros_ea == 0 && n.erros_oa == 0 && n.erros_ob == 0 && n.erros_of == 0 && n.erros_c == 0;
        if (!permissaoRemocao && tarefa.manter_copias > 0) {
            p.AdicionaLinha("");
            p.AdicionaLinha(" - As cópias excedentes não serão removidas pois existem [" + std::to_string(total) +
                            "] erros na execução da tarefa.");
            AtualizaTela(p);
        }

        if (!ArquivoExiste(arquivo)) {
            total += 1;
            p.AdicionaLinha("");
            p.AdicionaLinhaData("Erro ao enviar o backup aos destinos: O arquivo RAR não contém arquivos!");
        } else if (entregavel) {
            // Incremental and differential cycles remove their old copies through the list of earlier archives:
            // a keep count would delete the full archive that the cycle's links need.
            const bool ciclica = EhCiclica(tarefa.tipo_backup);
            const RetencaoCopias retencao{ciclica ? 0 : tarefa.manter_copias, ciclo.anteriores, permissaoRemocao};
            n.erros_dp = ExecutaCopiasLocais(c, d, nome, retencao);
            total += n.erros_dp;
            n.erros_df = ExecutaCopiasFTP(c, d, nome, retencao);
            total += n.erros_df;
            n.erros_dn = ExecutaCopiasNuvem(c, d, nome, retencao);
            total += n.erros_dn;
            if (d.destinosPasta.empty() && d.destinosFtp.empty() && d.destinosNuvem.empty() &&
                d.destinosNuvemSemConta.empty()) {
                p.AdicionaLinha("");
                p.AdicionaLinhaData("Erro no backup: Nenhum destino foi definido na tarefa!");
                total += 1;
            }
            // The files this run saved count for the cycle only once its archive reached every destination.
            if (ciclica && ArquivoEntregue(d, n, true)) ConfirmaIndicesOrigens(c, d, ciclo);
        }

        n.erros_ed = ExecutaEventosDepois(c, d.eventosDepois);
        total += n.erros_ed;
    }

    total += ExcluirArquivosTemp(c, nome, raiz);
    p.PassoProgresso();
    return total;
}

void MarcaExecucao(const ContextoExecucao& c, int idTarefa, const char* marca) {
    std::string erro;
    ScriptSQLFiredac(c, "update tb_tarefas set executando_tarefa = ? where id_tarefa = ?",
                     {Valor(marca), Valor(idTarefa)}, erro);
}

QString PrimeiraMaiuscula(const QString& texto) {
    if (texto.isEmpty()) return texto;
    return texto.left(1).toUpper() + texto.mid(1);
}

}  // namespace

std::string RaizTrabalho(const LinhaOpcoes& opcoes) { return RaizTrabalho(opcoes.dirtemp); }

std::string CarimboTempo(std::chrono::system_clock::time_point momento) {
    const std::time_t t = std::chrono::system_clock::to_time_t(momento);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[32];
    const std::size_t tamanho = std::strftime(texto, sizeof texto, "%d%m%Y%H%M%S", &local);
    return std::string(texto, tamanho);
}

std::string NomeTrabalho(const std::string& raiz, const std::string& nomeLimpo, int tipoBackup,
                         std::chrono::system_clock::time_point momento) {
    if (tipoBackup != 0 && tipoBackup != 3) return "";
    return raiz + "/" + nomeLimpo + "_" + CarimboTempo(momento);
}

int64_t PassosProgressoGeral(const DadosTarefa& d) {
    // The driver's own steps: after the compression, after the clean-up, the e-mail, the web report and the end.
    constexpr int64_t kPassosDoDriver = 5;
    return static_cast<int64_t>(d.origensArquivos.size() + d.origensBanco.size() + d.origensFtp.size() +
                                d.destinosPasta.size() + d.destinosFtp.size() + d.destinosNuvem.size() +
                                d.eventosAntes.size() + d.eventosDepois.size()) +
           kPassosDoDriver;
}

int ExecutaTarefaTask(ContextoExecucao& contexto, DadosTarefa& dados, ListaArquivosTemp& arquivosTemp) {
    PainelExecucao& p = contexto.painel;
    int total = 0;
    try {
        const LinhaTarefa& tarefa = dados.tarefa;
        const std::string nomeLimpo = LimpaCaracteresEspeciais(tarefa.nome);
        const std::string raiz = RaizTrabalho(dados.opcoes);
        CicloBackup ciclo;
        // Values that cannot be used stop the task before anything is named or written.
        const std::string invalidos = ValoresInvalidosTarefa(dados, raiz);
        std::string nome =
            invalidos.empty() ? NomeTrabalho(raiz, nomeLimpo, tarefa.tipo_backup, contexto.relogio.Agora()) : "";
        const bool ciclica = EhCiclica(tarefa.tipo_backup);
        if (ciclica && invalidos.empty()) {
            IndexaBackupsIncDif(contexto, tarefa.id_tarefa, tarefa.manter_copias, tarefa.tipo_backup, nomeLimpo, raiz,
                                tarefa.incremental_ciclo_remover == "S", ciclo);
            nome = ciclo.nomeTrabalho;
        }
        ciclo.nomeTrabalho = nome;
        const std::string logLog = contexto.pastaPrograma + kArquivoLogLog;
        ContagemErros n;
        std::optional<int> totalCiclo;

        AdLinhaTxt(logLog, contexto.DataHora() + " - Tarefa " + nomeLimpo + " iniciada", false);
        EscreveCabecalho(contexto, tarefa, nomeLimpo);

        if (!invalidos.empty()) {
            total += 1;
            p.AdicionaLinhaData("Erro no backup: " + invalidos);
            p.AdicionaLinha("");
        } else if (nome.empty()) {
            // No work name for this kind of backup (or no cycle row for it): nothing is written anywhere.
            total += 1;
            p.AdicionaLinhaData(ciclica ? "Erro no backup: Não foi possível registrar a execução no ciclo de backup."
                                        : "Erro no backup: Tipo de backup [" + std::to_string(tarefa.tipo_backup) +
                                              "] não suportado nesta versão.");
            p.AdicionaLinha("");
        } else {
            total += ExecutaFases(contexto, dados, nome, raiz, ciclo, n, arquivosTemp, totalCiclo);
        }

        p.AdicionaLinha("");
        p.AdicionaLinha(contexto.DataHora() + " - Fim do backup: " + std::to_string(total) + " erros.");
        p.AdicionaLinha("");
        p.AdicionaLinha("Atenciosamente");
        p.AdicionaLinha("Zel Backup");
        p.AdicionaLinha(contexto.ajustes.siteFornecedor);
        AtualizaTela(p);

        const std::string& somenteErros = dados.opcoes.emailsomenteerros;
        if ((somenteErros == "S" && total > 0) || somenteErros == "N") {
            total += EnviaEmail(contexto, dados.opcoes, nomeLimpo, total);
            p.PassoProgresso();
        }
        // The cycle row gets the errors up to the compression: a full run whose sources and compression were sound
        // heads its cycle whatever happened after. What did not reach the destinations is copied again by the next
        // link, as the index rows are confirmed only for a delivered archive. A run that stopped before its phases
        // leaves its row at -1: it is no finished link of the cycle.
        if (totalCiclo) GravaResultadoCiclo(contexto, tarefa.id_tarefa, ciclo, *totalCiclo);

        const int status = EnviaLogPagina(contexto, tarefa.id_tarefa, nomeLimpo, total, n) > 0 ? 0 : 1;
        if (!GravaLogdoMemo(contexto, tarefa.id_tarefa, nomeLimpo, total, status)) {
            // A run that left no history row is not a run without errors.
            total += 1;
            const std::string linha = "Erro ao gravar o histórico da tarefa " + Aspas(nomeLimpo) + "!";
            p.AdicionaLinhaData(linha);
            EscreveErroPadrao(linha);
        }

        p.BarraItem.maximo = 100;
        p.BarraItem.posicao = 100;
        p.BarraItem.rotulo = "100%";
        p.CompletaProgresso();
        p.ProcessaMensagens();

        AdLinhaTxt(logLog,
                   contexto.DataHora() + " - Tarefa " + nomeLimpo + " encerrada [" + std::to_string(total) + "]",
                   false);
        return total;
    } catch (const std::exception& e) {
        FuncaoOnException(e, "ExecutaTarefaTask");
        p.AdicionaLinha(TrocaQuebrasPorEspaco(e.what()));
    } catch (...) {
        FuncaoOnException(std::string("Exceção desconhecida"), "ExecutaTarefaTask");
        p.AdicionaLinha("Exceção desconhecida");
    }
    return total + 1;
}

int ExcluirArquivosTemp(ContextoExecucao& contexto, const std::string& nomeTrabalho, const std::string& raiz) {
    PainelExecucao& p = contexto.painel;
    const std::string arquivo = nomeTrabalho + ".rar";
    int erros = 0;
    p.AdicionaLinha("");
    p.AdicionaLinha("Início da exclusão dos arquivos temporários:");
    try {
        // The journal of an archive update that was cut short goes with it, without a line.
        ExcluiArquivoTemp(arquivo + kSufixoDiario, raiz);
        if (ArquivoExiste(arquivo)) {
            if (ExcluiArquivoTemp(arquivo, raiz)) {
                p.AdicionaLinhaFase("Arquivo excluído " + Aspas(arquivo) + ".");
            } else {
                p.AdicionaLinhaFase("Erro ao excluir o arquivo " + Aspas(arquivo) + "!");
                erros += 1;
            }
        }
        if (PastaExiste(nomeTrabalho)) {
            if (RemovePastaSegura(nomeTrabalho, raiz)) {
                p.AdicionaLinhaFase("Diretório excluído " + Aspas(nomeTrabalho) + ".");
            } else {
                p.AdicionaLinhaFase("Erro ao excluir o diretório " + Aspas(nomeTrabalho) + "!");
                erros += 1;
            }
        }
    } catch (const std::exception& e) {
        p.AdicionaLinhaFase("Erro ao excluir o arquivo " + Aspas(arquivo) + " " +
                            Aspas(TrocaQuebrasPorEspaco(e.what())));
    }
    p.AdicionaLinha("Fim da exclusão dos arquivos temporários: " + std::to_string(erros) + " erros.");
    AtualizaTela(p);
    return erros;
}

void DeletaArquivosTemp(const ListaArquivosTemp& arquivosTemp) {
    for (const ArquivoTemp& entrada : arquivosTemp) {
        try {
            if (entrada.nomeTrabalho.empty()) continue;
            ExcluiArquivoTemp(entrada.nomeTrabalho + ".rar", entrada.raiz);
            ExcluiArquivoTemp(entrada.nomeTrabalho + ".rar" + kSufixoDiario, entrada.raiz);
            ExcluiArquivoTemp(entrada.nomeTrabalho + ".log", entrada.raiz);
            RemovePastaSegura(entrada.nomeTrabalho, entrada.raiz);
        } catch (...) {
        }
    }
}

std::string GetUsersWindowsLanguage() {
    std::string nome;
    for (const char* variavel : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* valor = std::getenv(variavel);
        if (valor && *valor) {
            nome = valor;
            break;
        }
    }
    const QLocale local(QString::fromStdString(nome.empty() ? "C" : nome));
    QString texto;
    if (local.language() == QLocale::C) {
        texto = QLocale::languageToString(local.language());
    } else {
        texto = PrimeiraMaiuscula(local.nativeLanguageName());
        // Some native names already carry the region ("español de España").
        const QString regiao = local.nativeTerritoryName();
        if (!regiao.isEmpty() && !texto.contains(regiao, Qt::CaseInsensitive)) texto += " (" + regiao + ")";
    }
    return texto.left(50).toStdString();
}

int ExecutaTarefasListadas(ContextoExecucao& contexto, ListaArquivosTemp& arquivosTemp,
                           const std::function<void(const std::string&)>& mostraTarefa) {
    PainelExecucao& p = contexto.painel;
    TDMConexao& dm = contexto.dm;
    int marcada = 0;  // the task whose running mark is 'S' (0: none)
    bool executou = false, comErros = false;
    auto fechaBanco = [&dm] {
        try {
            dm.Tarefas.Close();
            dm.FDConnection.Close();
        } catch (...) {
        }
    };
    // An error that keeps the runner from starting: the run log, standard error and the exception log.
    auto falhaInicio = [&](const std::string& mensagem) {
        if (marcada) MarcaExecucao(contexto, marcada, "N");
        fechaBanco();
        p.AdicionaLinha("Erro desconhecido ao iniciar o backup: " + Aspas(TrocaQuebrasPorEspaco(mensagem)));
        p.AdicionaLinha(contexto.argumentos.ids);
        EscreveErroPadrao("Erro desconhecido ao iniciar o backup: " + Aspas(TrocaQuebrasPorEspaco(mensagem)));
        FuncaoOnException(mensagem, "FormShow");
    };
    try {
        TabelasExecucao tabelas;
        dm.FDConnection.Open();
        if (dm.FDConnection.Connected()) {
            p.BarraGeral.posicao = 0;
            p.BarraGeral.rotulo = "0%";
            p.ProcessaMensagens();
            CarregaTabelas(dm, contexto.argumentos.ids, tabelas);
        }
        fechaBanco();
        if (tabelas.ClientDataSetTarefa.empty()) {
            const std::string motivo = "Nenhuma das tarefas informadas foi encontrada: " + contexto.argumentos.ids;
            EscreveErroPadrao(motivo);
            FuncaoOnException(motivo, "FormShow");
            return kSaidaNaoIniciou;
        }

        for (const LinhaTarefa& tarefa : tabelas.ClientDataSetTarefa) {
            DadosTarefa dados = FiltraTarefa(tabelas, tarefa);
            if (mostraTarefa) mostraTarefa(tarefa.nome);
            // Each task's bar starts empty.
            p.BarraGeral.maximo = PassosProgressoGeral(dados);
            p.BarraGeral.Define(0);
            // Only one run of a task at a time: a task another live run holds is not started here.
            ReservaTarefa reserva;
            std::string erroReserva;
            const ReservaTarefa::Resultado reservada = reserva.Reserva(contexto, tarefa.id_tarefa, erroReserva);
            if (reservada != ReservaTarefa::Resultado::Reservada) {
                p.LimpaLog();
                const std::string linha =
                    reservada == ReservaTarefa::Resultado::EmExecucao
                        ? "Erro ao iniciar a tarefa " + Aspas(tarefa.nome) +
                              ": a tarefa já está em execução em outro processo. Esta execução não foi iniciada."
                        : "Erro ao iniciar a tarefa " + Aspas(tarefa.nome) + ": não foi possível reservar a tarefa (" +
                              erroReserva + ").";
                p.AdicionaLinhaData(linha);
                EscreveErroPadrao(linha);
                comErros = true;
                continue;
            }
            marcada = tarefa.id_tarefa;
            p.LimpaLog();
            executou = true;
            if (ExecutaTarefaTask(contexto, dados, arquivosTemp) != 0) comErros = true;
            reserva.Libera(contexto);
            marcada = 0;
            p.BarraItem.maximo = 100;
            p.BarraItem.posicao = 100;
            p.BarraItem.rotulo = "100%";
            p.ProcessaMensagens();
        }
    } catch (const std::exception& e) {
        falhaInicio(e.what());
        return executou ? kSaidaComErros : kSaidaNaoIniciou;
    } catch (...) {
        falhaInicio("Exceção desconhecida");
        return executou ? kSaidaComErros : kSaidaNaoIniciou;
    }
    return comErros ? kSaidaComErros : 0;
}

void EscreveErroPadrao(const std::string& mensagem) {
    const std::string linha = UmaLinha(mensagem) + "\n";
    std::fwrite(linha.data(), 1, linha.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zel
