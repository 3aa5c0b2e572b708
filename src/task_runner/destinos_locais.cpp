#include "task_runner/destinos_locais.h"
#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "shared/database.h"
#include "shared/files.h"
#include "shared/text.h"
#include "task_runner/archive.h"
#include "task_runner/fases.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// A name of the kept-copy rows or of the cycle list stands for a file directly inside the destination folder;
// anything else is never looked for there.
bool NomeSimples(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

bool ApagaArquivo(const std::string& caminho) { return ::unlink(caminho.c_str()) == 0; }

class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    // Closes now; the errno of a failed close.
    int Fecha() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

[[noreturn]] void ErroSistema(int erro) { throw std::system_error(erro, std::generic_category()); }

// Copies the archive over any file of that name, keeping its modification time. Throws std::system_error with
// the system's message; a partly written copy is removed.
void CopiaArquivo(const std::string& origem, const std::string& destino) {
    Descritor entrada(::open(origem.c_str(), O_RDONLY | O_CLOEXEC));
    if (entrada.get() < 0) ErroSistema(errno);
    struct stat infoOrigem {};
    if (::fstat(entrada.get(), &infoOrigem) != 0) ErroSistema(errno);
    struct stat infoDestino {};
    if (::stat(destino.c_str(), &infoDestino) == 0 && infoDestino.st_dev == infoOrigem.st_dev &&
        infoDestino.st_ino == infoOrigem.st_ino)
        throw std::runtime_error("O arquivo de origem e o de destino são o mesmo arquivo");

    Descritor saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, infoOrigem.st_mode & 0666));
    if (saida.get() < 0) ErroSistema(errno);
    auto falha = [&](int erro) {
        saida.Fecha();
        ::unlink(destino.c_str());
        ErroSistema(erro);
    };
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t lidos = ::read(entrada.get(), buffer.data(), buffer.size());
        if (lidos < 0) {
            if (errno == EINTR) continue;
            falha(errno);
        }
        if (lidos == 0) break;
        for (ssize_t feito = 0; feito < lidos;) {
            const ssize_t n = ::write(saida.get(), buffer.data() + feito, static_cast<size_t>(lidos - feito));
            if (n < 0) {
                if (errno == EINTR) continue;
                falha(errno);
            }
            feito += n;
        }
    }
    const timespec tempos[2] = {infoOrigem.st_atim, infoOrigem.st_mtim};
    ::futimens(saida.get(), tempos);
    if (const int erro = saida.Fecha()) {
        ::unlink(destino.c_str());
        ErroSistema(erro);
    }
}

// The id the database gave the row just inserted; when it cannot be read, one above every id held in memory
// (the database's ids only grow, so the order of the copies stays right).
int IdRegistro(const ContextoExecucao& contexto, const DadosTarefa& dados, const LinhaDestinoPasta& destino,
               const std::string& nomeArquivo) {
    try {
        Conexao conexao;
        conexao.Abre(contexto.pastaPrograma + kArquivoBancoPrincipal, contexto.senhaBanco);
        const Valor id = conexao.Escalar(
            "select max(id_tarefa_arquivo) from tb_tarefas_arquivos where id_tarefa = ? and id_tarefa_destino_p = ? "
            "and nomearquivobkp = ?",
            {destino.id_tarefa, destino.id_tarefa_destino_p, nomeArquivo});
        if (!id.Nulo()) return static_cast<int>(id.AsInteger());
    } catch (const std::exception&) {
    }
    int maior = 0;
    for (const auto& linha : dados.tarefaArquivos) maior = std::max(maior, linha.id_tarefa_arquivo);
    return maior + 1;
}

// Records the copy kept at the destination; a record that cannot be written counts one error.
int RegistraCopia(ContextoExecucao& contexto, DadosTarefa& dados, const LinhaDestinoPasta& destino,
                  const std::string& arquivo, const std::string& nomeArquivo) {
    std::string data;
    DataArquivo(arquivo, contexto.DataHora(), data);
    std::string dataHora = DataHoraParaBanco(data);
    if (dataHora.empty()) dataHora = DataHoraParaBanco(contexto.DataHora());
    const int64_t tamanho = TamanhoArquivoBytes(arquivo);

    std::string erro;
    if (!ScriptSQLFiredac(contexto,
                          "insert into tb_tarefas_arquivos (id_tarefa, id_tarefa_destino_p, nomearquivobkp, data_hora, "
                          "tamanho) values (?, ?, ?, ?, ?)",
                          {destino.id_tarefa, destino.id_tarefa_destino_p, nomeArquivo, dataHora, tamanho}, erro)) {
        contexto.painel.AdicionaLinhaFase("Erro ao registrar a cópia do arquivo no destino: " +
                                          Aspas(destino.destino) + " " +
                                          Aspas(TrocaQuebrasPorEspaco(erro)) + ".");
        return 1;
    }
    LinhaTarefaArquivo linha;
    linha.id_tarefa_arquivo = IdRegistro(contexto, dados, destino, nomeArquivo);
    linha.id_tarefa = destino.id_tarefa;
    linha.id_tarefa_destino_p = destino.id_tarefa_destino_p;
    linha.data_hora = dataHora;
    linha.nomearquivobkp = nomeArquivo;
    dados.tarefaArquivos.push_back(linha);
    return 0;
}

// Deletes the record of a removed copy; a failure is neither reported nor counted.
void ApagaRegistro(ContextoExecucao& contexto, DadosTarefa& dados, const LinhaDestinoPasta& destino,
                   const std::string& nome) {
    std::string erro;
    if (!ScriptSQLFiredac(contexto,
                          "delete from tb_tarefas_arquivos where id_tarefa = ? and id_tarefa_destino_p = ? and "
                          "nomearquivobkp = ?",
                          {destino.id_tarefa, destino.id_tarefa_destino_p, nome}, erro))
        return;
    std::erase_if(dados.tarefaArquivos, [&](const LinhaTarefaArquivo& linha) {
        return linha.id_tarefa == destino.id_tarefa && linha.id_tarefa_destino_p == destino.id_tarefa_destino_p &&
               linha.nomearquivobkp == nome;
    });
}

// The removal rule, after the new copy reached the destination complete.
int AplicaRetencao(ContextoExecucao& contexto, DadosTarefa& dados, const LinhaDestinoPasta& destino,
                   int manterCopias, const std::vector<std::string>& anteriores, bool permissaoRemocao) {
    PainelExecucao& painel = contexto.painel;
    if (!permissaoRemocao) {
        painel.AdicionaLinhaFase("A remoção de arquivos antigos foi abortada pois existem erros de backup.");
        return 0;
    }
    if (!anteriores.empty()) {
        // A new cycle: the archives of the earlier ones go; their records stay.
        for (const auto& nome : anteriores) {
            const std::string arquivo = nome + ".rar";
            if (!NomeSimples(arquivo)) continue;
            const std::string caminho = destino.destino + "/" + arquivo;
            if (ArquivoExiste(caminho) && ApagaArquivo(caminho))
                painel.AdicionaLinhaFase("Arquivo antigo removido: " + Aspas(caminho));
        }
        return 0;
    }
    if (manterCopias > 0) return RemoveCopias(contexto, dados, destino, manterCopias);
    return 0;
}

// One destination: copy, check, removal of old copies, record. Returns its error count.
int CopiaParaDestino(ContextoExecucao& contexto, DadosTarefa& dados, const LinhaDestinoPasta& destino,
                     const std::string& arquivo, int manterCopias, const std::vector<std::string>& anteriores,
                     bool permissaoRemocao) {
    PainelExecucao& painel = contexto.painel;
    const std::string aspas = Aspas(destino.destino);
    const std::string nomeArquivo = fs::path(arquivo).filename().string();
    const std::string copia = destino.destino + "/" + nomeArquivo;

    std::error_code ec;
    if (!fs::is_directory(destino.destino, ec)) {
        painel.AdicionaLinhaData("Erro ao copiar arquivo para o destino: " + aspas + "! O destino não foi encontrado");
        return 1;
    }
    const int64_t tamanho = TamanhoArquivoBytes(arquivo);
    // Every path here names a mounted file system, so each gets the space test.
    const uint64_t livre = EspacoDisponivel(destino.destino);
    if (livre > 0 && livre < static_cast<uint64_t>(tamanho)) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas + "! Sem espaço disponível.");
        return 1;
    }
    try {
        CopiaArquivo(arquivo, copia);
    } catch (const std::exception& e) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas + " " +
                                 Aspas(TrocaQuebrasPorEspaco(e.what())) + ".");
        return 1;
    }
    if (!ArquivoExiste(copia)) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas + "!");
        return 1;
    }
    if (TamanhoArquivoBytes(copia) != tamanho) {
        painel.AdicionaLinhaFase("Erro ao copiar arquivo para o destino: " + aspas +
                                 "! O arquivo foi copiado parcialmente para o destino.");
        return 1;
    }
    painel.AdicionaLinhaFase("Arquivo copiado para o destino: " + aspas);
    int erros = AplicaRetencao(contexto, dados, destino, manterCopias, anteriores, permissaoRemocao);
    erros += RegistraCopia(contexto, dados, destino, arquivo, nomeArquivo);
    return erros;
}

}  // namespace

std::string DataHoraParaBanco(const std::string& dataHora) {
    const auto digitos = [&](std::size_t inicio, std::size_t quantos) {
        for (std::size_t i = inicio; i < inicio + quantos; ++i)
            if (!std::isdigit(static_cast<unsigned char>(dataHora[i]))) return false;
        return true;
    };
    const bool data = dataHora.size() >= 10 && digitos(0, 2) && dataHora[2] == '/' && digitos(3, 2) &&
                      dataHora[5] == '/' && digitos(6, 4);
    if (!data) return "";
    std::string hora = "00:00:00";
    if (dataHora.size() != 10) {
        if (dataHora.size() != 19 || dataHora[10] != ' ' || !digitos(11, 2) || dataHora[13] != ':' ||
            !digitos(14, 2) || dataHora[16] != ':' || !digitos(17, 2))
            return "";
        hora = dataHora.substr(11);
    }
    return dataHora.substr(6, 4) + "-" + dataHora.substr(3, 2) + "-" + dataHora.substr(0, 2) + " " + hora;
}

int RemoveCopias(ContextoExecucao& contexto, DadosTarefa& dados, const LinhaDestinoPasta& destino, int manterCopias) {
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        std::vector<LinhaTarefaArquivo> copias;
        for (const auto& linha : dados.tarefaArquivos)
            if (linha.id_tarefa_destino_p == destino.id_tarefa_destino_p) copias.push_back(linha);
        std::stable_sort(copias.begin(), copias.end(), [](const LinhaTarefaArquivo& a, const LinhaTarefaArquivo& b) {
            return a.id_tarefa_arquivo < b.id_tarefa_arquivo;
        });
        const int n = static_cast<int>(copias.size());

        std::vector<std::string> nomes;
        if (n >= manterCopias) {
            const int remover = std::min(n, n - manterCopias + 1);
            for (int i = 0; i < remover; ++i) nomes.push_back(copias[static_cast<std::size_t>(i)].nomearquivobkp);
        } else {
            painel.AdicionaLinhaFase("Nenhum arquivo antigo a ser removido.");
        }
        if (nomes.empty() || manterCopias <= 0) return 0;

        for (const auto& nome : nomes) {
            const std::string caminho = destino.destino + "/" + nome;
            if (NomeSimples(nome) && ArquivoExiste(caminho)) {
                if (ApagaArquivo(caminho)) {
                    ApagaRegistro(contexto, dados, destino, nome);
                    painel.AdicionaLinhaFase("Arquivo antigo removido: " + Aspas(caminho));
                } else {
                    painel.AdicionaLinhaFase("Erro ao remover arquivo antigo: " + Aspas(caminho));
                    ++erros;
                }
            } else {
                // Deleted by hand (or never inside this folder): only the record goes.
                ApagaRegistro(contexto, dados, destino, nome);
            }
        }
    } catch (const std::exception& e) {
        painel.AdicionaLinhaFase("Erro desconhecido ao remover arquivo antigo: " +
                                 Aspas(TrocaQuebrasPorEspaco(e.what())));
        ++erros;
    }
    return erros;
}

int ExecutaCopiasLocais(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                        int manterCopias, const std::vector<std::string>& anteriores, bool permissaoRemocao) {
    if (dados.destinosPasta.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        const std::string arquivo = nomeTrabalho + ".rar";
        const std::vector<LinhaDestinoPasta> destinos = dados.destinosPasta;

        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início das cópias locais:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(destinos.size());
        painel.ProcessaMensagens();

        for (std::size_t i = 0; i < destinos.size(); ++i) {
            erros += CopiaParaDestino(contexto, dados, destinos[i], arquivo, manterCopias, anteriores,
                                      permissaoRemocao);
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
        return erros + 1;
    }
}

}  // namespace zel
