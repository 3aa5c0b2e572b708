/*
 * Sends a run's archive to folder destinations and answers for the copies kept there.
 * ExecutaCopiasLocais builds one DestinoPasta per folder row and hands it to EnviaParaDestino,
 * adding up the errors that come back. Envia clears leftovers, tests the space, copies under a
 * temporary name and checks the result on disk. PrefixoTemporario and TemporarioDaTarefa must
 * agree on the temporary name, or leftovers are no longer recognised. Paths of copies come from
 * CaminhoCopiaLocal, which gives an empty string for a name that could point outside the folder.
 */
#include "task_runner/destinos_locais.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/copia_arquivo.h"
#include "platform/descritor.h"
#include "platform/system.h"
#include "shared/database.h"
#include "shared/files.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/fases.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarcaTemporario = ".parcial-";
constexpr std::size_t kTamanhoSufixo = 6;  // the random characters of the copy routine

// A name of the kept-copy rows or of the cycle list stands for a file directly inside the destination folder;
// anything else is never looked for there.
bool NomeSimples(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

}  // namespace

std::string CaminhoCopiaLocal(const std::string& pasta, const std::string& nome) {
    // "/mnt/b" and "a.rar" give "/mnt/b/a.rar"; "../a.rar" gives an empty string, which Remove
    // answers with Ausente.
    return NomeSimples(nome) ? pasta + "/" + nome : std::string();
}

void NotaCopiasLocais(const ContextoExecucao& contexto, const DadosTarefa& dados, ArquivosProprios& proprios) {
    try {
        Conexao conexao;
        conexao.Abre(contexto.pastaPrograma + kArquivoBancoPrincipal, contexto.senhaBanco);
        // The join drops rows without a folder destination, so cloud and FTP copies do not come
        // back here.
        const ResultadoConsulta linhas = conexao.Consulta(
            "select d.destino, a.nomearquivobkp, a.tamanho from tb_tarefas_arquivos a "
            "join tb_tarefas_destinos_p d on d.id_tarefa_destino_p = a.id_tarefa_destino_p");
        for (const auto& linha : linhas.linhas)
            proprios.AdicionaCopia(CaminhoCopiaLocal(linha[0].AsString(), linha[1].AsString()), linha[2].AsInteger());
        // Leaving here keeps the fallback below for the case of an exception; whatever the loop
        // noted before a throw stays noted.
        return;
    } catch (const std::exception&) {
    }
    // The rows hold only the id of their destination, so the folder is found by matching ids; -1
    // stands for a size not known.
    for (const LinhaTarefaArquivo& arquivo : dados.tarefaArquivos)
        for (const LinhaDestinoPasta& destino : dados.destinosPasta)
            if (arquivo.id_tarefa_destino_p == destino.id_tarefa_destino_p)
                proprios.AdicionaCopia(CaminhoCopiaLocal(destino.destino, arquivo.nomearquivobkp), -1);
}

bool TestaEspacoLivre(const std::string& pasta, const std::string& mountinfo) {
    return !EmMontagemDeRede(pasta, mountinfo);
}

DestinoPasta::DestinoPasta(const LinhaDestinoPasta& linha, std::string mountinfo)
    : linha_(linha), mountinfo_(std::move(mountinfo)) {}

ChaveDestino DestinoPasta::Chave() const {
    return {TabelaDestino::Pasta, linha_.id_tarefa, linha_.id_tarefa_destino_p};
}

std::string DestinoPasta::PrefixoTemporario(const std::string& nomeArquivo) const {
    // For "a.rar" and task 7 this gives ".a.rar.parcial-7-". The closing "-" keeps task 7 from
    // matching the files of task 71.
    return "." + nomeArquivo + kMarcaTemporario + std::to_string(linha_.id_tarefa) + "-";
}

bool DestinoPasta::TemporarioDaTarefa(const std::string& nome) const {
    // "." + <archive name> + ".parcial-<task id>-" + six characters.
    const std::string marca = std::string(".rar") + kMarcaTemporario + std::to_string(linha_.id_tarefa) + "-";
    // The length test comes first because the subtraction below is unsigned and would wrap on a
    // short name. For task 7 the marker has 15 characters, so names under 22 are refused.
    if (nome.size() < 1 + marca.size() + kTamanhoSufixo || nome[0] != '.') return false;
    // In ".a.rar.parcial-7-Ab12Cd", 23 characters long, the marker must start at 23 - 6 - 15 = 2,
    // right after ".a". Counting from the end lets the archive name have any length.
    const std::size_t posicao = nome.size() - kTamanhoSufixo - marca.size();
    if (nome.compare(posicao, marca.size(), marca) != 0) return false;
    // The cast matters: isalnum is undefined for negative values, which bytes of accented names
    // can be where char is signed.
    for (std::size_t i = nome.size() - kTamanhoSufixo; i < nome.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(nome[i]))) return false;
    return true;
}

void DestinoPasta::RemoveTemporariosAbandonados() const {
    // The lock test and the unlink both work from this one descriptor, so they stay in the folder
    // that was listed even if its path changes meanwhile.
    Descritor pasta(::open(linha_.destino.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pasta.Aberto()) return;
    std::vector<std::string> nomes;
    // closedir also closes the descriptor given to fdopendir, hence the dup: pasta is still needed
    // for the deletions. Names are collected first because deleting during a readdir scan leaves
    // it unspecified what the scan returns.
    if (DIR* dir = ::fdopendir(::dup(pasta.get()))) {
        while (const dirent* entrada = ::readdir(dir))
            if (TemporarioDaTarefa(entrada->d_name)) nomes.push_back(entrada->d_name);
        ::closedir(dir);
    }
    // A file still locked belongs to a send in progress.
    for (const auto& nome : nomes)
        if (TemporarioAbandonado(pasta.get(), nome)) ::unlinkat(pasta.get(), nome.c_str(), 0);
}

bool DestinoPasta::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const std::string aspas = Aspas(linha_.destino);
    const std::string nomeArquivo = fs::path(arquivo).filename().string();
    const std::string copia = CaminhoCopiaLocal(linha_.destino, nomeArquivo);

    std::error_code ec;
    // The error_code form turns a folder that cannot be examined into a logged failure instead of
    // an exception that would end the whole phase.
    if (!fs::is_directory(linha_.destino, ec)) {
        painel.AdicionaLinhaData("Erro ao copiar arquivo para o destino: " + aspas + "! O destino não foi encontrado");
        return false;
    }
    // Runs before the space reading, so that the room held by dead sends counts as free.
    RemoveTemporariosAbandonados();
    const int64_t tamanho = TamanhoArquivoBytes(arquivo);
    if (TestaEspacoLivre(linha_.destino, mountinfo_)) {
        const uint64_t livre = EspacoDisponivel(linha_.destino);
        // Zero free bytes does not refuse the copy; it is attempted and may fail by itself. For a
        // 5000-byte archive, 4000 free is refused while 0 and 5000 go on.
        if (livre > 0 && livre < static_cast<uint64_t>(tamanho)) {
            painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas + "! Sem espaço disponível.");
            return false;
        }
    }
    OpcoesCopia opcoes;
    opcoes.temporario = PrefixoTemporario(nomeArquivo);
    opcoes.modo = 0600;
    // Recording before the rename means that a runner dying between the two leaves a record
    // without a file, not a file without a record.
    opcoes.antesDoNome = [this] { RegistraAntesDoNome(); };
    std::string erro;
    if (!CopiaArquivo(arquivo, copia, opcoes, erro)) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas + " " +
                                 Aspas(TrocaQuebrasPorEspaco(erro)) + ".");
        return false;
    }
    if (!ArquivoExiste(copia)) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas + "!");
        return false;
    }
    // Compares with the size measured before the copy, so a source that changed size meanwhile
    // also counts as a failure.
    if (TamanhoArquivoBytes(copia) != tamanho) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas +
                                 "! O arquivo foi copiado parcialmente para o destino.");
        return false;
    }
    painel.AdicionaLinhaFase("Arquivo copiado para o destino: " + aspas);
    return true;
}

std::optional<std::set<std::string>> DestinoPasta::CopiasPresentes() {
    std::set<std::string> nomes;
    std::error_code ec;
    for (fs::directory_iterator it(linha_.destino, ec), fim; !ec && it != fim; it.increment(ec))
        nomes.insert(it->path().filename().string());
    // An error discards the partial list: nullopt means the folder could not be read, while an
    // empty set means it holds nothing. Otherwise unlisted copies would look deleted.
    if (ec) return std::nullopt;
    return nomes;
}

Destino::Remocao DestinoPasta::Remove(const std::string& nome) {
    const std::string caminho = CaminhoCopiaLocal(linha_.destino, nome);
    if (caminho.empty() || !ArquivoExiste(caminho)) return Remocao::Ausente;
    // A file that vanishes between the existence test and this call yields Falhou, not Ausente.
    return ::unlink(caminho.c_str()) == 0 ? Remocao::Removida : Remocao::Falhou;
}

int ExecutaCopiasLocais(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                        const RetencaoCopias& retencao) {
    if (dados.destinosPasta.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        const std::string arquivo = nomeTrabalho + ".rar";
        // A copy of the rows, because EnviaParaDestino receives dados as modifiable while the loop
        // runs.
        const std::vector<LinhaDestinoPasta> destinos = dados.destinosPasta;
        // Read once, so every destination of the phase is judged by the same mount table.
        const std::string mountinfo = LeMountinfo();

        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início das cópias locais:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(destinos.size());
        painel.ProcessaMensagens();

        for (std::size_t i = 0; i < destinos.size(); ++i) {
            DestinoPasta destino(destinos[i], mountinfo);
            // A destination that fails only raises the count; the following ones still get their
            // copy.
            erros += EnviaParaDestino(contexto, dados, destino, arquivo, retencao);
            painel.RolaParaFim();
            painel.DefineItem(static_cast<int64_t>(i + 1));
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }

        painel.AdicionaLinha("Fim das cópias locais: " + std::to_string(erros) + " erros.");
        painel.RolaParaFim();
        painel.BarraItem.posicao = 0;
        painel.ProcessaMensagens();
        return erros;
    } catch (const std::exception& e) {
        painel.AdicionaLinha("Erro desconhecido ao realizar as cópias locais " +
                             Aspas(TrocaQuebrasPorEspaco(e.what())));
        // The exception counts as one more error and the remaining destinations are skipped: one
        // earlier error gives 2.
        return erros + 1;
    }
}

}  // namespace zel
