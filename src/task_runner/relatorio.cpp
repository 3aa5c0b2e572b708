/*
 * Reports the outcome of a run in three independent ways: an e-mail, a post to the monitoring page
 * and a row in the history. Each takes the log from the panel as it stands at that moment, so
 * lines added by one appear in what a later one sends or stores. The two senders write their
 * result to the panel as well, while GravaLogdoMemo tells it only by its return value. A
 * std::exception raised while sending or storing is caught in the function concerned and becomes
 * its result.
 */
#include "task_runner/relatorio.h"

#include <ctime>
#include <exception>

#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/json.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "shared/email_smtp.h"

namespace zel {
namespace {

constexpr const char* kEstiloCaixa =
    "width: 90%; border: 1px solid #c3c3c3; border-radius: 5px; padding: 0px 30px 0px 30px; "
    "box-shadow: 1px 1px 1px #c3c3c3; margin: 10px 10px 10px 10px;";
constexpr const char* kEstiloLogo =
    "margin-right: 1px; margin-left: 1px; margin-top: 10px; margin-bottom: 10px; vertical-align: middle; border: 0;";

// Going byte by byte leaves UTF-8 text whole, because the bytes of its multi-byte characters are
// all 0x80 or above and match none of these cases. Quotes are replaced too, as the result also
// goes into attribute values.
std::string EscapaHtml(const std::string& texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
            case '&': saida += "&amp;"; break;
            case '<': saida += "&lt;"; break;
            case '>': saida += "&gt;"; break;
            case '"': saida += "&quot;"; break;
            case '\'': saida += "&#39;"; break;
            default: saida += c;
        }
    }
    return saida;
}

// "yyyy-mm-dd hh:nn:ss" in local time, as the history rows keep it.
std::string DataHoraBanco(std::chrono::system_clock::time_point momento) {
    const std::time_t t = std::chrono::system_clock::to_time_t(momento);
    std::tm tm{};
    // localtime_r fills the caller's own structure, while localtime would use a buffer shared by
    // all threads.
    localtime_r(&t, &tm);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &tm);
    return texto;
}

// With no address listed the result is empty, and the post then carries "mac=" without a value.
std::string PrimeiroMac() {
    const std::vector<std::string> macs = MacAddressLista();
    return macs.empty() ? std::string() : macs[0];
}

}  // namespace

std::string AssuntoEmailLog(const std::string& nomeLimpo, int totalErros) {
    return "Zelbackup - Log do Backup " + nomeLimpo + " [" + std::to_string(totalErros) + " erros]";
}

// The site goes into three attributes and the log lines into the text, so both are escaped first;
// a "<" in a path or an error message would otherwise be read as the start of a tag.
std::string CorpoEmailLog(const std::vector<std::string>& linhas, const std::string& site) {
    const std::string s = EscapaHtml(site);
    std::string corpo = std::string("<div style=\"") + kEstiloCaixa + "\">\r\n<div><p>";
    for (const auto& linha : linhas) corpo += "\r\n<br>" + EscapaHtml(linha);
    corpo += "\r\n</p></div><hr><div>\r\n<a href=\"" + s + "\">\r\n<img style=\"" + kEstiloLogo + "\" alt=\"" + s +
             "\" width=\"140\" src=\"" + s + "/images/Azul_Site.png\">\r\n</a></div></div>";
    return corpo;
}

// Returns the errors to count, 0 or 1. Without a mail host nothing is sent, no line is added and
// the result is 0.
int EnviaEmail(ContextoExecucao& contexto, const LinhaOpcoes& opcoes, const std::string& nomeLimpo, int totalErros) {
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        if (!opcoes.emailhost.empty()) {
            try {
                const AjustesInstalacao& ajustes = contexto.ajustes;
                ConexaoSmtp conexao;
                conexao.host = opcoes.emailhost;
                conexao.porta = opcoes.emailport;
                conexao.usuario = opcoes.emaillogin;
                conexao.senha = opcoes.emailsenha;
                conexao.seguranca = SegurancaParaMetodo(opcoes.emailssl, opcoes.emailport);
                conexao.caCertificados = ajustes.caCertificados;
                conexao.limites = ajustes.limites;

                MensagemEmail mensagem;
                mensagem.remetente = opcoes.emaillogin;
                mensagem.destinatarios = ListaDestinatarios(opcoes.emaildest);
                mensagem.assunto = AssuntoEmailLog(nomeLimpo, totalErros);
                // The body is built before the sending starts, so the mail does not hold the lines
                // that the callback and the code after it add.
                mensagem.corpoHtml = CorpoEmailLog(painel.Linhas(), ajustes.siteFornecedor);
                mensagem.data = contexto.relogio.Agora();

                // The heading is added from inside the send, so a failure before the callback runs
                // leaves only the error line in the memo.
                EnviaMensagemSmtp(conexao, mensagem, [&painel] {
                    painel.AdicionaLinha("");
                    painel.AdicionaLinha("Enviando E-mail de log:");
                });
                painel.AdicionaLinha("E-mail enviado para: \"" + opcoes.emaildest + "\"");
            } catch (const std::exception& e) {
                erros = 1;
                painel.AdicionaLinha("Erro ao enviar e-mail! \"" + TrocaQuebrasPorEspaco(e.what()) + "\"");
            }
        }
    } catch (const std::exception& e) {
        // The inner handler takes each std::exception of the send, so this one is reached when
        // that handler itself throws, for example while adding its line.
        erros = 1;
        painel.AdicionaLinha("Erro ao enviar e-mail!");
        FuncaoOnException(e, "EnviaEmail");
    } catch (...) {
        erros = 1;
        painel.AdicionaLinha("Erro ao enviar e-mail!");
        FuncaoOnException(std::string("Exceção desconhecida."), "EnviaEmail");
    }
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    return erros;
}

// Returns 1 when the service answers "true" and 0 otherwise, the opposite sense of EnviaEmail,
// where 1 is an error. The overall bar moves one step whether or not the log was accepted.
int EnviaLogPagina(ContextoExecucao& contexto, int idTarefa, const std::string& nomeLimpo, int totalErros,
                   const ContagemErros& contagem) {
    PainelExecucao& painel = contexto.painel;
    int resultado = 0;
    try {
        const ArgumentosExecucao& argumentos = contexto.argumentos;
        // The fields, log text included, are fixed before the heading below is added, so the log
        // that is sent ends just before that heading.
        const std::vector<std::string> campos{
            "sys=ZEL",
            "computador=" + SerialHd(),
            "log=" + painel.TextoLog(),
            "tarefa=" + nomeLimpo,
            "tipo_execucao=" + argumentos.modo,
            "horario=" + argumentos.horario,
            "dia=" + argumentos.dia,
            std::string("sucesso=") + (totalErros == 0 ? "S" : "N"),
            "versao=" + VerificaVersaoArquivo(CaminhoExecutavel()),
            "id_tarefa=" + std::to_string(idTarefa),
            "erros_oa=" + std::to_string(contagem.erros_oa),
            "erros_ob=" + std::to_string(contagem.erros_ob),
            "erros_of=" + std::to_string(contagem.erros_of),
            "erros_c=" + std::to_string(contagem.erros_c),
            "erros_dp=" + std::to_string(contagem.erros_dp),
            "erros_df=" + std::to_string(contagem.erros_df),
            "erros_dn=" + std::to_string(contagem.erros_dn),
            "erros_ea=" + std::to_string(contagem.erros_ea),
            "erros_ed=" + std::to_string(contagem.erros_ed),
            "mac=" + PrimeiroMac(),
        };
        painel.AdicionaLinha("");
        painel.AdicionaLinha("Envio do log a página de monitoramento:");
        std::string resposta;
        HttpPost(AcessoApiDe(contexto.ajustes), "apicomputadorlog/add", campos, resposta, contexto.espera);
        std::string sucesso;
        GetJSONValue(resposta, "success", sucesso);
        // A value other than "true" or "false" adds no line after the heading and leaves the
        // result at 0.
        if (sucesso == "true") {
            std::string info;
            GetJSONValue(resposta, "info", info);
            painel.AdicionaLinha(info);
            resultado = 1;
        } else if (sucesso == "false") {
            std::string erro;
            GetJSONValue(resposta, "error", erro);
            painel.AdicionaLinha(erro);
        }
    } catch (const std::exception&) {
        resultado = 0;
        painel.AdicionaLinha("Erro ao enviar log!");
    }
    painel.RolaParaFim();
    painel.PassoProgresso();
    painel.ProcessaMensagens();
    return resultado;
}

// Stores the run as one new row; the log text is read here, so lines added to the panel after this
// call are not in the history. The result is false when the connection does not open or a step
// throws a std::exception.
bool GravaLogdoMemo(ContextoExecucao& contexto, int idTarefa, const std::string& nomeLimpo, int totalErros,
                    int status) {
    TDMConexao& dm = contexto.dm;
    bool gravado = false;
    try {
        // Disconnecting first makes the row go through a newly opened connection, whatever an
        // earlier use left behind.
        dm.FDConnectionLog.SetConnected(false);
        dm.FDConnectionLog.SetConnected(true);
        if (dm.FDConnectionLog.Connected()) {
            ConsultaCache& logs = dm.Logs;
            logs.Close();
            logs.OpenSemLinhas();  // the history only grows: the new row is appended without reading it
            logs.Append();
            logs.FieldByName("id_tarefa").SetAsInteger(idTarefa);
            logs.FieldByName("id_computador").SetAsString(dm.IdComputador());
            logs.FieldByName("tarefa").SetAsString(nomeLimpo);
            logs.FieldByName("data_hora").SetAsString(DataHoraBanco(contexto.relogio.Agora()));
            logs.FieldByName("erros").SetAsInteger(totalErros);
            logs.FieldByName("log").SetAsString(contexto.painel.TextoLog());
            logs.FieldByName("status").SetAsInteger(status);
            logs.Post();
            logs.ApplyUpdates();
            logs.CommitUpdates();
            // Set only after the last step has returned, so an exception in Post, ApplyUpdates or
            // CommitUpdates leaves it false.
            gravado = true;
        }
    } catch (const std::exception&) {
        gravado = false;
    }
    // The closing has a handler of its own: it also runs after a failed write, and an error in it
    // does not turn a stored row into a failure.
    try {
        dm.Logs.Close();
        dm.FDConnectionLog.SetConnected(false);
    } catch (const std::exception&) {
    }
    return gravado;
}

}  // namespace zel
