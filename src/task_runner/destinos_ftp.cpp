/*
 * Uploads a run's archive to FTP servers and removes older copies from them. The archive travels
 * under a temporary name, in several attempts that resume where the server's listing says the last
 * one stopped, and takes its final name by a rename once the sizes agree. The kept-copy record is
 * made just before that rename. Sending uses one client shared by the destinations of a run, while
 * listing and deleting old copies use a second connection that each destination opens on first
 * need and closes in its destructor.
 */
#include "task_runner/destinos_ftp.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "shared/data_module.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/fases.h"
#include "task_runner/ftp_comum.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// Both the building and the recognition of temporary names rely on this mark. If it changes,
// leftovers stored under the old mark are no longer recognised and stay on the server.
constexpr const char* kMarcaTemporarioFtp = ".parcial-";

// The listed size of the file of that name in the current folder; none when it is not listed.
std::optional<int64_t> TamanhoListado(ClienteFtp& cliente, const std::string& nome) {
    // A listing that fails throws and is not reported as "not listed"; callers depend on the
    // difference between an absent file and an unanswered question.
    const ListagemFtp listagem = cliente.Lista();
    for (const EntradaFtp& entrada : listagem.entradas)
        if (entrada.tipo == TipoEntradaFtp::Arquivo && entrada.nome == nome) return entrada.tamanho;
    return std::nullopt;
}

// A name of the kept-copy rows or of the cycle list stands for a file directly inside the remote folder.
bool NomeSimples(const std::string& nome) { return NomeFtpSeguro(nome); }

// Connects, ignoring a failure (Conectado() tells).
void Reconecta(ClienteFtp& cliente) {
    cliente.Desconecta();
    try {
        cliente.Conecta();
    } catch (const std::exception&) {
    }
}

}  // namespace

// Rounds to whole units, with halves going to the even number in the default rounding mode: 1536
// bytes give "2 kb", and so do 2560 (2.5). The limits differ slightly: exactly 1048576 is still
// "1024 kb", but exactly 1073741824 is already "1 gb".
std::string FormataTamanhoArquivos(int64_t n) {
    const auto arredonda = [](double valor) { return std::to_string(static_cast<int64_t>(std::nearbyint(valor))); };
    const double d = static_cast<double>(n);
    if (n <= 1024) return std::to_string(n) + " bytes";
    if (n <= 1048576) return arredonda(d / 1024) + " kb";
    if (n < 1073741824) return arredonda(d / 1024 / 1024) + " mb";
    return arredonda(d / 1024 / 1024 / 1024) + " gb";
}

DestinoFtp::DestinoFtp(const LinhaDestinoFtp& linha, const LinhaOpcoes& opcoes, const LimitesRemotos& limites,
                       ClienteFtp& cliente)
    : linha_(linha), opcoes_(opcoes), limites_(limites), cliente_(cliente) {}

// Only the removal connection is closed here. The sending client belongs to the caller, which goes
// on using it for the next destination.
DestinoFtp::~DestinoFtp() {
    if (remocaoConectada_) remocao_.Desconecta();
}

ChaveDestino DestinoFtp::Chave() const { return {TabelaDestino::Ftp, linha_.id_tarefa, linha_.id_tarefa_destino_ftp}; }

std::string DestinoFtp::NomeLog() const {
    return ServidorFtp(linha_.host, linha_.porta) + MensagemFtp(linha_.diretorio);
}

std::string DestinoFtp::LinhaRemovida(const std::string& nome) const {
    return "Arquivo antigo removido do FTP: " + Aspas(nome);
}

// The server's text is there only when an exception ended the removal. A deletion that was refused
// while the file still exists leaves erroRemocao_ empty and gives the short line.
std::string DestinoFtp::LinhaNaoRemovida(const std::string&) const {
    if (!erroRemocao_.empty()) return "Erro ao remover arquivo antigo do FTP. " + Aspas(erroRemocao_);
    return "Erro ao remover arquivo antigo do FTP.";
}

std::string DestinoFtp::LinhaCicloNaoRemovido(const std::string& nome) const {
    return "Erro ao remover arquivo antigo do FTP: " + Aspas(nome);
}

// Computer and task are part of the name so that sends of the same archive name from elsewhere do
// not share a temporary file. Computer "PC1" and task 7 turn "a.rar" into "a.rar.parcial-PC1-7".
std::string DestinoFtp::NomeTemporario(const std::string& nomeArquivo, const std::string& idComputador) const {
    return nomeArquivo + kMarcaTemporarioFtp + idComputador + "-" + std::to_string(linha_.id_tarefa);
}

bool DestinoFtp::TemporarioDaTarefa(const std::string& nome, const std::string& idComputador) const {
    // <archive name> + ".parcial-<computer id>-<task id>".
    const std::string fim = std::string(".rar") + kMarcaTemporarioFtp + idComputador + "-" +
                            std::to_string(linha_.id_tarefa);
    // The whole ending must match, so for task 7 a name ending in "-PC1-17" is left alone. The
    // strict size comparison also refuses a name that is nothing but the ending.
    return nome.size() > fim.size() && nome.compare(nome.size() - fim.size(), fim.size(), fim) == 0;
}

// Works in the current remote folder, so the caller must have changed to it. Failures are
// swallowed because a leftover that cannot be removed is no reason to give up the send.
void DestinoFtp::RemoveTemporariosAbandonados(const std::string& idComputador) {
    try {
        for (const EntradaFtp& entrada : cliente_.Lista().entradas) {
            if (entrada.tipo != TipoEntradaFtp::Arquivo || !TemporarioDaTarefa(entrada.nome, idComputador)) continue;
            try {
                cliente_.Exclui(entrada.nome);
            } catch (const ErroFtp&) {
            }
        }
    } catch (const std::exception&) {
    }
}

// Expects the complete archive under the temporary name. False can mean two things: the step
// failed, or the copy took its name but could not be listed; semConferencia_ is set only in the
// second case.
bool DestinoFtp::DaNomeFinal(const std::string& temporario, const std::string& nome, int64_t tamanho,
                             PainelExecucao& painel) {
    const std::string& diretorio = linha_.diretorio;
    // Logs the reason first and then tries to delete the temporary file. An error in that deletion
    // is ignored, so the reason already logged stays the one reported.
    const auto falha = [&](const std::string& motivo) {
        painel.AdicionaLinhaFase("Erro ao enviar arquivo ao FTP! Não foi possível renomear " +
                                 Aspas(MensagemFtp(temporario)) + " para " + Aspas(MensagemFtp(nome)) + ": " +
                                 Aspas(MensagemFtp(motivo)) + ".");
        // What is left of this upload goes now, or with the next send of the task.
        try {
            cliente_.Exclui(temporario);
        } catch (const std::exception&) {
        }
        return false;
    };
    try {
        // The connection may have ended since the last listing. A new session has to enter the
        // folder again, because both names in the rename are relative to it.
        if (!cliente_.Conectado()) {
            cliente_.Conecta();
            cliente_.MudaPasta(diretorio);
        }
        try {
            cliente_.Renomeia(temporario, nome);
        } catch (const ErroFtp& e) {
            // Servers that never rename over an existing file: an older file of that name gives way once.
            if (e.Falha() != FalhaFtp::Resposta || cliente_.Tamanho(nome) < 0) throw;
            // Reached only when the server answered with a refusal and a file of the final name
            // exists. Other errors are rethrown, so a broken connection does not cost the older
            // file. From here until the second rename no file has that name.
            cliente_.Exclui(nome);
            cliente_.Renomeia(temporario, nome);
        }
    } catch (const std::exception& e) {
        return falha(e.what());
    }
    // The copy has its name: a listing that fails leaves it unchecked, not gone.
    std::optional<int64_t> final;
    try {
        final = TamanhoListado(cliente_, nome);
    } catch (const std::exception& e) {
        // The temporary file is not deleted here because the rename has already succeeded. The
        // flag lets the caller keep the record of a copy that is probably there.
        semConferencia_ = true;
        painel.AdicionaLinhaFase("Erro ao conferir o arquivo enviado ao FTP: " + Aspas(MensagemFtp(nome)) + " " +
                                 Aspas(MensagemFtp(e.what())) + ".");
        return false;
    }
    // An unlisted file gives an empty optional, which differs from every size, so an absent file
    // and one of the wrong size (4096 listed for 5000 sent) are both caught.
    if (final != tamanho)
        return falha("o arquivo não está no FTP com os " + std::to_string(tamanho) + " bytes enviados");
    return true;
}

// Success is judged by the size the server lists, not by whether a transfer call returned
// normally. The flow is connect, repeat transfer and listing until the sizes agree or the attempts
// run out, then record and rename.
bool DestinoFtp::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const std::string& diretorio = linha_.diretorio;
    const std::string nome = fs::path(arquivo).filename().string();
    const std::string idComputador = contexto.dm.IdComputador();
    const std::string temporario = NomeTemporario(nome, idComputador);
    bool resultado = false;
    // Cleared at each send so that an unchecked copy from an earlier call is not reported for this
    // one.
    semConferencia_ = false;
    try {
        if (!fs::is_regular_file(arquivo)) {
            painel.AdicionaLinhaFase("Arquivo não encontrado: " + Aspas(arquivo) + "!");
            painel.RolaParaFim();
            painel.ProcessaMensagens();
            return false;
        }
        cliente_.Configura(ConfiguracaoDaLinha(linha_.host, linha_.porta, linha_.login, linha_.senha, linha_.passivo,
                                               opcoes_, limites_));
        MostraProgressoTransferencia(cliente_, painel);
        painel.AdicionaLinhaFase("Enviando arquivo ao FTP: " + Aspas(NomeLog()));
        painel.RolaParaFim();
        painel.ProcessaMensagens();

        // The client is shared, and an earlier destination that returned early may have left it
        // connected to its own server.
        cliente_.Desconecta();
        try {
            cliente_.Conecta();
        } catch (const std::exception& e) {
            painel.AdicionaLinhaFase("Erro ao conectar-se ao FTP! " + MensagemFtp(e.what()));
        }
        if (!cliente_.Conectado()) {
            painel.AdicionaLinhaFase("Envio ao FTP interrompido! Não foi possível estabelecer conexão. ");
            painel.RolaParaFim();
            painel.ProcessaMensagens();
            return false;
        }

        int64_t remoto = 0;            // what the server holds of the archive, under the temporary name
        bool semRetomada = false;      // after a 451 every attempt stores the whole file
        bool limpo = false;            // the leftovers of earlier sends are gone
        std::string ultimoErro;
        for (int tentativa = 1; tentativa <= kTentativasFtp; ++tentativa) {
            // Tested before the wait, so a finished upload costs no further delay. Completion in
            // the last attempt is picked up by the same comparison after the loop.
            if (TamanhoArquivoBytes(arquivo) == remoto) break;
            if (tentativa > 1) contexto.espera.Dorme(std::chrono::milliseconds(kEsperaTentativaFtpMs));
            if (tentativa > 1 && remoto == 0) {
                // Nothing reached the server: try again in passive mode, from what it lists.
                try {
                    cliente_.Desconecta();
                    // Passive mode then stays on for the remaining attempts of this send; the next
                    // send configures the client from its own row again.
                    if (!cliente_.Configuracao().passivo) cliente_.DefinePassivo(true);
                    cliente_.Conecta();
                    cliente_.MudaPasta(diretorio);
                    remoto = TamanhoListado(cliente_, temporario).value_or(remoto);
                } catch (const std::exception&) {
                    remoto = 0;
                }
            }
            // Every attempt starts on a fresh session. If connecting fails the transfer is skipped
            // and the attempt is used up.
            Reconecta(cliente_);
            if (cliente_.Conectado()) {
                try {
                    cliente_.MudaPasta(diretorio);
                } catch (const std::exception&) {
                    painel.AdicionaLinhaFase("Erro ao abrir diretório FTP: " + Aspas(MensagemFtp(diretorio)) + "!");
                    return false;
                }
                // Done once, after entering the folder and before the first transfer. The
                // temporary file of this very send matches the same pattern, so cleaning again in
                // a later attempt would delete the part that is to be resumed.
                if (!limpo) {
                    RemoveTemporariosAbandonados(idComputador);
                    limpo = true;
                }
                bool transferido = false;
                try {
                    // With 4000 of 10000 bytes listed, the next attempt appends from offset 4000.
                    // With nothing there, or after a 451, the file is stored from its start.
                    if (remoto != 0 && !semRetomada) {
                        cliente_.Acrescenta(arquivo, temporario, remoto);
                    } else {
                        cliente_.Envia(arquivo, temporario);
                    }
                    transferido = true;
                } catch (const ErroFtp& e) {
                    const int codigo = e.Codigo();
                    // These two replies end the send at once, without using the remaining
                    // attempts.
                    if (codigo == 552 || codigo == 550) {
                        painel.AdicionaLinhaFase("Erro ao enviar arquivo ao FTP! " + std::to_string(codigo) +
                                                 " Sem espaço disponível.");
                        return false;
                    }
                    if (codigo == 451) semRetomada = true;
                    // Without a reply to the transfer there is no code to show.
                    ultimoErro = (codigo ? std::to_string(codigo) + " " : "") + MensagemFtp(e.what());
                }
                // What the server now holds.
                try {
                    // After a failed transfer the old session may be unusable, so the listing is
                    // asked for on a new one.
                    if (!transferido) {
                        cliente_.Desconecta();
                        cliente_.Conecta();
                        cliente_.MudaPasta(diretorio);
                    }
                    // If the name is not listed, the previous count is kept; the same happens when
                    // the listing throws.
                    remoto = TamanhoListado(cliente_, temporario).value_or(remoto);
                } catch (const std::exception&) {
                }
            }
            // A larger file of that name: probe again and store the whole archive.
            if (TamanhoArquivoBytes(arquivo) < remoto) remoto = 0;
        }

        const int64_t tamanho = TamanhoArquivoBytes(arquivo);
        if (tamanho == remoto) {
            // Must come before the rename: should the run stop between the two steps, a copy under
            // its final name already has its record and can be found by later removals.
            RegistraAntesDoNome();
            resultado = DaNomeFinal(temporario, nome, tamanho, painel);
            // No line is added on failure, since DaNomeFinal has already logged the reason.
            if (resultado) painel.AdicionaLinhaFase("Arquivo enviado ao FTP.");
        } else if (!ultimoErro.empty()) {
            painel.AdicionaLinhaFase("Erro ao enviar arquivo ao FTP! " + Aspas(ultimoErro));
            painel.AdicionaLinha("     Arquivo: " + Aspas(arquivo) + " Diretório FTP: " + Aspas(MensagemFtp(diretorio)));
            painel.AdicionaLinha("     " + FormataTamanhoArquivos(remoto) + " de " + FormataTamanhoArquivos(tamanho) +
                                 " enviados.");
        } else {
            painel.AdicionaLinhaFase("Erro ao enviar arquivo ao FTP!");
        }
        cliente_.Desconecta();
    } catch (const std::exception& e) {
        painel.AdicionaLinhaFase("Erro no envio: " + Aspas(MensagemFtp(e.what())));
        resultado = false;
    }
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    return resultado;
}

// The flag is set last. A connection that throws leaves it false, so the next call tries again and
// the destructor does not disconnect.
void DestinoFtp::ConectaRemocao() {
    if (remocaoConectada_) return;
    remocao_.Configura(ConfiguracaoDaLinha(linha_.host, linha_.porta, linha_.login, linha_.senha, linha_.passivo,
                                           opcoes_, limites_));
    remocao_.Conecta();
    remocaoConectada_ = true;
}

// A failure returns no set rather than an empty one. An empty set would mean that every recorded
// copy is missing, and their records would be dropped because of a connection problem.
std::optional<std::set<std::string>> DestinoFtp::CopiasPresentes() {
    try {
        ConectaRemocao();
        remocao_.MudaPasta(linha_.diretorio);
        std::set<std::string> nomes;
        for (const EntradaFtp& entrada : remocao_.Lista().entradas)
            if (entrada.tipo == TipoEntradaFtp::Arquivo) nomes.insert(entrada.nome);
        return nomes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Destino::Remocao DestinoFtp::Remove(const std::string& nome) {
    // Cleared first so that LinhaNaoRemovida does not quote the error of an earlier file.
    erroRemocao_.clear();
    // Refused before connecting, because the name is about to become part of a path and must not
    // lead out of the folder.
    if (!NomeSimples(nome)) return Remocao::Ausente;
    try {
        ConectaRemocao();
        // Folder and name are joined without a separator, so the folder has to end in one: "/bkp/"
        // and "a.rar" give "/bkp/a.rar".
        const std::string caminho = linha_.diretorio + nome;
        try {
            remocao_.Exclui(caminho);
            return Remocao::Removida;
        } catch (const ErroFtp& e) {
            // A refused deletion: the copy is gone only when the server no longer knows it.
            if (e.Falha() != FalhaFtp::Resposta) throw;
        }
        // A negative size means the server does not know the file, so the aim is met although the
        // deletion was refused. Any other size means the copy is still there.
        return remocao_.Tamanho(caminho) < 0 ? Remocao::Removida : Remocao::Falhou;
    } catch (const std::exception& e) {
        erroRemocao_ = MensagemFtp(e.what());
        return Remocao::Falhou;
    }
}

// Takes the work name without ".rar". Returns the number of errors over the destinations;
// exceptions derived from std::exception are logged and counted here instead of reaching the
// caller.
int ExecutaCopiasFTP(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                     const RetencaoCopias& retencao) {
    // A task without FTP destinations leaves no heading or closing line in the log.
    if (dados.destinosFtp.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        const std::string arquivo = nomeTrabalho + ".rar";
        // The loop runs over a copy because dados is handed on as modifiable to EnviaParaDestino;
        // changes to its list cannot disturb the iteration.
        const std::vector<LinhaDestinoFtp> destinos = dados.destinosFtp;
        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início das cópias FTP:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();

        ClienteFtp cliente;
        for (const LinhaDestinoFtp& linha : destinos) {
            // Each destination has its own handler, so one that throws adds one error and the next
            // is still tried.
            try {
                // Lives for one pass of the loop, so its removal connection is closed before the
                // next destination begins.
                DestinoFtp destino(linha, dados.opcoes, contexto.ajustes.limites, cliente);
                erros += EnviaParaDestino(contexto, dados, destino, arquivo, retencao);
            } catch (const std::exception& e) {
                ++erros;
                painel.AdicionaLinhaFase("Erro desconhecido no envio FTP " + Aspas(MensagemFtp(e.what())));
            }
            painel.RolaParaFim();
            // Advances after failed destinations too, which keeps the progress at one step per
            // destination.
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }

        painel.AdicionaLinha("Fim das cópias FTP: " + std::to_string(erros) + " erros.");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
    } catch (const std::exception& e) {
        // Catches what happens outside the single destinations. Errors counted before it are kept,
        // and the closing line may then be absent from the log.
        ++erros;
        painel.AdicionaLinhaFase("Erro desconhecido nas cópias FTP " + Aspas(MensagemFtp(e.what())));
    }
    return erros;
}

}  // namespace zel
