// The database phase: every database source of the task handed to its engine's dump routine, and the pattern
// those routines share.
#include <filesystem>
#include <stdexcept>

#include "shared/caminhos.h"
#include "shared/lista_bancos.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/compactacao.h"
#include "task_runner/dump_padrao.h"
#include "task_runner/fases.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// A name as one element of a path: "%" and "/" written as %25 and %2F, so no name leaves its folder or takes
// another's place.
std::string ElementoCaminho(const std::string& nome) {
    std::string texto;
    // "%" has to be escaped as well, or two names could meet: "a/b" gives a%2Fb, while a database
    // really named "a%2Fb" gives a%252Fb.
    for (const char c : nome) {
        if (c == '%') {
            texto += "%25";
        } else if (c == '/') {
            texto += "%2F";
        } else {
            texto += c;
        }
    }
    return texto;
}

// <work>/arquivos/bancos/<host>_<port>/: the port is digits, so the last "_" always splits the two.
std::string PastaServidor(const std::string& nomeTrabalho, const std::string& host, int porta) {
    return SemBarraFinal(nomeTrabalho) + "/arquivos/bancos/" + ElementoCaminho(host) + "_" + std::to_string(porta) +
           "/";
}

// The dump folder and its parents, as far as they are empty, up to <work>/arquivos (kept): no empty folder goes
// into the final compression.
void RemovePastasVazias(const std::string& nomeTrabalho, const std::string& pasta) {
    const fs::path limite = fs::path(SemBarraFinal(nomeTrabalho) + "/arquivos").lexically_normal();
    fs::path atual = fs::path(SemBarraFinal(pasta)).lexically_normal();
    std::error_code erro;
    // fs::remove does not delete a folder that still has entries, so the climb ends at the first
    // parent in use. The "/" added to the limit keeps a sibling such as "arquivos2" from passing
    // as a folder below it.
    while (atual != limite && atual.string().rfind(limite.string() + "/", 0) == 0 && fs::remove(atual, erro))
        atual = atual.parent_path();
}

}  // namespace

// Line breaks become spaces, so an exception takes a single line of the log.
std::string TextoExcecao(const std::exception& e) {
    return TrocaQuebrasPorEspaco(e.what());
}

// The database name is one path element here: host db1, port 5432 and database "a/b" give the
// folder <work>/arquivos/bancos/db1_5432/ and the base name a%2Fb inside it. No extension is
// added.
NomesDump NomesDumpServidor(const std::string& nomeTrabalho, const std::string& host, int porta,
                            const std::string& banco) {
    NomesDump nomes;
    nomes.pasta = PastaServidor(nomeTrabalho, host, porta);
    nomes.base = nomes.pasta + ElementoCaminho(banco);
    return nomes;
}

// Here the database is a file path, so its folders are kept below the server's folder, and two
// files of the same name in different folders do not collide. Throws when the path names no file
// or climbs above its start.
NomesDump NomesDumpFirebird(const std::string& nomeTrabalho, const std::string& host, int porta,
                            const std::string& banco) {
    std::string caminho = banco;
    // Only a text with backslashes and no "/" is converted; on a path with "/" a backslash may be
    // part of a file name.
    if (caminho.find('/') == std::string::npos && caminho.find('\\') != std::string::npos) {
        // A Windows server's path: C:\Dados\EMPRESA.FDB -> C/Dados/EMPRESA.FDB.
        TrocaTodos(caminho, ":", "");
        TrocaTodos(caminho, "\\", "/");
    }
    // relative_path drops the leading "/", so /dados/x.fdb becomes dados/x.fdb and is joined below
    // the server's folder. Normalizing first folds "a/../b" into "b"; a ".." that is still there
    // leads out of the folder and is refused below.
    const fs::path relativo = fs::path(caminho).lexically_normal().relative_path();
    bool sobe = false;
    for (const fs::path& parte : relativo) sobe = sobe || parte == "..";
    if (sobe || relativo.empty() || !relativo.has_filename() || relativo.filename() == ".")
        throw std::runtime_error("Caminho de banco inválido: " + Aspas(banco));
    NomesDump nomes;
    nomes.pasta = PastaServidor(nomeTrabalho, host, porta) + ComBarra(relativo.parent_path().string());
    nomes.base = nomes.pasta + relativo.filename().string();
    return nomes;
}

std::string MotorDump::LinhaCopiando(const OrigemDump& dump, const std::string& banco, size_t numero, size_t total) {
    return "Copiando banco: " + Identificacao(dump, banco) + " " + std::to_string(numero) + " de " +
           std::to_string(total);
}

void LinhaDump(const OrigemDump& dump, const std::string& texto) {
    dump.contexto.painel.AdicionaLinhaFase(texto);
}

void LinhasDetalhe(const OrigemDump& dump, const std::vector<std::string>& linhas) {
    for (const std::string& linha : linhas) dump.contexto.painel.AdicionaLinha(std::string(27, ' ') + linha);
}

// Logs the reason when the tool cannot be used but counts no error: the caller has to add it.
bool FerramentaPronta(const OrigemDump& dump, MotorDump& motor, const std::string& banco, const std::string& ferramenta,
                      std::string* resolvida) {
    const EstadoFerramenta estado = VerificaFerramenta(ferramenta, resolvida);
    if (estado == EstadoFerramenta::Confiavel) return true;
    LinhaDump(dump, "Erro ao copiar banco: " + motor.Identificacao(dump, banco) + ", executável " + Aspas(ferramenta) +
                        " " + MotivoFerramenta(estado) + "!");
    return false;
}

bool AdicionaDumpAoArquivo(const OrigemDump& dump, const std::string& arquivo) {
    std::string saida;
    return CompactacaoRARIndividual(dump.contexto, arquivo, dump.nomeTrabalho, true, false, dump.compactacao,
                                    saida);
}

// Ends one dump: a good one is added to the run's archive, a bad one is reported with its details.
// Returns 0 or 1.
int ConcluiDump(const OrigemDump& dump, const std::string& arquivo, bool bom, const std::vector<std::string>& argv,
                const SaidaFerramenta& saida, std::vector<std::string> detalhes, const TextosFimDump& textos) {
    int erros = 0;
    if (bom) {
        if (AdicionaDumpAoArquivo(dump, arquivo)) {
            LinhaDump(dump, textos.sucesso);
        } else {
            LinhaDump(dump, textos.falhaArquivo);
            ++erros;
        }
    } else {
        LinhaDump(dump, textos.falhaDump);
        LinhaDump(dump, "Detalhes do Erro: ");
        // The general failure text is a fallback, used only when the tool did not finish and the
        // caller brought no details of its own.
        if (!saida.Terminou() && detalhes.empty()) detalhes.push_back(TextoFalhaFerramenta(argv, saida));
        LinhasDetalhe(dump, detalhes);
        ++erros;
    }
    std::error_code erro;
    // The plain file goes in every case, but only after the attempt to archive it: left in the
    // work folder, it would be picked up by the final compression, even when incomplete. A failed
    // removal is not counted.
    std::filesystem::remove(arquivo, erro);
    return erros;
}

// Runs one source through its engine: list the databases, then name, copy and tidy up each in
// turn. A source without a host returns 0 without a line.
int ExecutaDumps(const OrigemDump& dump, MotorDump& motor) {
    const LinhaOrigemBanco& origem = dump.origem;
    PainelExecucao& painel = dump.contexto.painel;
    int erros = 0;
    try {
        if (origem.banco_host.empty()) return 0;
        std::vector<std::string> bancos;
        if (origem.banco_backup_todos == "N") {
            Split(',', origem.banco_banco, bancos);
        } else {
            std::string erro;
            bancos = motor.TodosBancos(dump, erro, erros);
            // The connection error is only logged here; if the list stayed empty, the check below
            // counts one error.
            if (!erro.empty()) LinhaDump(dump, "Erro de conexão " + Aspas(TrocaQuebrasPorEspaco(erro)) + ".");
        }
        if (bancos.empty()) {
            LinhaDump(dump, "Nenhum banco selecionado!");
            return erros + 1;
        }

        // The item bar is already in use by CopiaBancos to count sources, so its state is saved
        // and put back after the loop. With 3 sources, the second one holding 4 databases, it runs
        // to 4 and then returns to 1 of 3.
        const BarraProgresso anterior = painel.BarraItem;
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(bancos.size());
        painel.ProcessaMensagens();
        for (size_t i = 0; i < bancos.size(); ++i) {
            const std::string& banco = bancos[i];
            if (!banco.empty()) {
                try {
                    NomesDump nomes;
                    // If Nomes throws, nomes stays empty and the test of nomes.base below skips
                    // the copy. The error is counted here, and the loop goes on.
                    try {
                        nomes = motor.Nomes(dump, banco);
                        fs::create_directories(nomes.pasta);
                    } catch (const std::exception& e) {
                        LinhaDump(dump, "Erro ao criar o diretório temporário: " + TextoExcecao(e));
                        ++erros;
                    }
                    LinhaDump(dump, motor.LinhaCopiando(dump, banco, i + 1, bancos.size()));
                    // The names may reach the dump tool as arguments, where a leading "-" would be
                    // read as an option.
                    if (NomePareceOpcao(banco) || NomePareceOpcao(origem.banco_login)) {
                        LinhaDump(dump, "Erro ao copiar banco: " + motor.Identificacao(dump, banco) +
                                            ", nome de banco ou de usuário começando com \"-\" não é aceito!");
                        ++erros;
                    } else if (!nomes.base.empty()) {
                        erros += motor.CopiaBanco(dump, banco, nomes);
                    }
                    // Done after each database; the next one creates the folder again if it needs
                    // it.
                    if (!nomes.pasta.empty()) RemovePastasVazias(dump.nomeTrabalho, nomes.pasta);
                } catch (const std::exception& e) {
                    // Caught inside the loop, so one database's failure does not stop the others.
                    // The "2" tells this message from the outer handler's "1".
                    LinhaDump(dump, "Erro desconhecido na compactação do banco: 2 - " + TextoExcecao(e));
                    ++erros;
                }
            }
            painel.RolaParaFim();
            // Outside the test for an empty name: a skipped entry still moves the bar and keeps
            // its number.
            painel.DefineItem(static_cast<int64_t>(i + 1));
            painel.ProcessaMensagens();
        }
        painel.BarraItem.maximo = anterior.maximo;
        painel.BarraItem.posicao = anterior.posicao;
        painel.ProcessaMensagens();
    } catch (const std::exception& e) {
        LinhaDump(dump, "Erro desconhecido na compactação do banco: 1 - " + TextoExcecao(e));
        ++erros;
    }
    return erros;
}

// Success is judged by the text: a tool that printed nothing counts as failed. The search covers
// the whole output, while linhas gets at most its last 10 lines, also on failure. "SQLCMD: ERRO"
// matches both "Erro" and "Error", in any case.
bool ExecutaComandoRetornoMemo(const std::vector<std::string>& argv, const std::map<std::string, std::string>& ambiente,
                               std::vector<std::string>& linhas) {
    const SaidaFerramenta saida = ExecutaFerramenta(argv, ambiente);
    linhas = UltimasLinhas(LinhasDoTexto(saida.texto), 10);
    return saida.Terminou() && !saida.texto.empty() &&
           Maiusculas(saida.texto).find("SQLCMD: ERRO") == std::string::npos;
}

// A tool that did not start leaves saida empty, just like one that printed nothing.
void ExecutaComandoComRetorno(const std::vector<std::string>& argv, const std::map<std::string, std::string>& ambiente,
                              std::string& saida) {
    const SaidaFerramenta resultado = ExecutaFerramenta(argv, ambiente);
    saida = resultado.iniciado ? resultado.texto : std::string();
}

// The total returned becomes erros_ob in ExecutaFases, where anything above 0 keeps the old copies
// from being removed.
int CopiaBancos(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho) {
    const std::vector<LinhaOrigemBanco>& origens = dados.origensBanco;
    if (origens.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    const Compactacao compactacao = CompactacaoDaTarefa(dados.opcoes);
    int erros = 0;
    try {
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(origens.size());
        painel.ProcessaMensagens();
        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início da cópia dos bancos de dados:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
        for (size_t i = 0; i < origens.size(); ++i) {
            const OrigemDump dump{contexto, nomeTrabalho, compactacao, origens[i]};
            switch (origens[i].banco_sgbd) {
                case 0: erros += CompactaBancoFirebirdSQL(dump); break;
                case 1: erros += CompactaBancoPostgreSQL(dump); break;
                case 2: erros += CompactaBancoMySQL(dump); break;
                case 3: erros += CompactaBancoSQLServer(dump); break;
                default: break;
            }
            painel.RolaParaFim();
            painel.DefineItem(static_cast<int64_t>(i + 1));
            // One overall step per source, whatever its engine or result, to match the count in
            // PassosProgressoGeral.
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }
        painel.AdicionaLinha("Fim da cópia dos bancos de dados: " + std::to_string(erros) + " erros.");
        painel.RolaParaFim();
        painel.BarraItem.posicao = 0;
        painel.ProcessaMensagens();
    } catch (const std::exception& e) {
        // An exception ends the remaining sources but goes no further, so the run continues with
        // its next phase.
        FuncaoOnException(e, "CopiaBancos");
        ++erros;
    }
    return erros;
}

}  // namespace zel
