#include "task_runner/copia_arquivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "shared/caminhos.h"
#include "shared/mask.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/archive.h"
#include "task_runner/copia_incremental.h"
#include "task_runner/fases.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// The extension of a path's last element, from its last ".", upper-cased (empty when there is none).
std::string ExtensaoMaiuscula(const std::string& caminho) {
    const std::string nome = UltimoElemento(caminho);
    const size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos) return "";
    std::string extensao = nome.substr(ponto);
    for (char& c : extensao)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extensao;
}

bool TemElementoPai(const std::string& caminho) {
    size_t inicio = 0;
    while (inicio <= caminho.size()) {
        const size_t fim = std::min(caminho.find('/', inicio), caminho.size());
        if (caminho.compare(inicio, fim - inicio, "..") == 0 && fim - inicio == 2) return true;
        inicio = fim + 1;
    }
    return false;
}

// The vendor's page on database backups, for the warning on Firebird files.
std::string PaginaFirebird(std::string site) {
    if (site.empty() || site.back() != '/') site += "/";
    return site + "firebird.html";
}

void AvisoFirebird(ContextoExecucao& contexto, const std::string& origem, bool comPagina) {
    PainelExecucao& painel = contexto.painel;
    const std::string dez(10, ' ');
    painel.AdicionaLinha(dez + "ATENÇÃO - Banco FirebirdSQL detectado!!! " + Aspas(origem));
    painel.AdicionaLinha(dez + "Este método de cópia de bancos de dados não é recomendado! Utilize a aba " +
                         Aspas("Banco de Dados") + " e configure seu backup corretamente.");
    if (comPagina) painel.AdicionaLinha(dez + "Saiba mais em " + PaginaFirebird(contexto.ajustes.siteFornecedor));
}

void AvisoOutlook(PainelExecucao& painel, const std::string& origem) {
    const std::string extensao = ExtensaoMaiuscula(origem);
    if (extensao != ".PST" && extensao != ".OST") return;
    const std::string dez(10, ' ');
    painel.AdicionaLinha(dez + "ATENÇÃO - Outlook detectado!!! " + Aspas(origem));
    painel.AdicionaLinha(dez + "Certifique-se que o Outlook não está em execução durante a cópia!");
}

// A folder that could not be read while walking a source.
void LinhaErroPasta(PainelExecucao& painel, const std::string& pasta, const std::string& mensagem) {
    painel.AdicionaLinhaFase("Erro ao copiar pasta: " + Aspas(pasta) + " " + Aspas(TrocaQuebrasPorEspaco(mensagem)) +
                             ".");
}

// Removes a source's work subfolder; only a folder below the work folder's "arquivos" is touched.
void RemoveSubpastaTrabalho(const std::string& subpasta, const std::string& nomeTrabalho) {
    const std::string base = SemBarraFinal(fs::path(nomeTrabalho).lexically_normal().string()) + "/arquivos/";
    const std::string normal = fs::path(subpasta).lexically_normal().string();
    if (normal.size() <= base.size() || normal.compare(0, base.size(), base) != 0) return;
    std::error_code erro;
    fs::remove_all(normal, erro);
}

// Bytes from one descriptor to the other until the end of the input: in the kernel when it can, else through
// a buffer.
bool CopiaDados(int entrada, int saida) {
    constexpr size_t kBloco = size_t{1} << 30;
    bool usaRange = true, usaSendfile = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n;
        if (usaRange) {
            n = copy_file_range(entrada, nullptr, saida, nullptr, kBloco, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EPERM)) {
                usaRange = false;
                continue;
            }
        } else if (usaSendfile) {
            n = sendfile(saida, entrada, nullptr, kBloco);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                usaSendfile = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(size_t{1} << 20);
            n = read(entrada, buffer.data(), buffer.size());
            for (ssize_t escrito = 0; n > 0 && escrito < n;) {
                const ssize_t w = write(saida, buffer.data() + escrito, static_cast<size_t>(n - escrito));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return false;
                escrito += w;
            }
        }
        if (n == 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Counts and lines of one source row.
class CopiaOrigem {
public:
    // idBackup, idBackupFull: the cycle rows of incremental and differential runs.
    CopiaOrigem(ContextoExecucao& contexto, const std::string& nomeTrabalho, const std::string& senha,
                const std::string& nivel, int idTarefa, int idBackup, int idBackupFull)
        : contexto_(contexto),
          painel_(contexto.painel),
          nomeTrabalho_(nomeTrabalho),
          senha_(senha),
          nivel_(nivel),
          idTarefa_(idTarefa),
          idBackup_(idBackup),
          idBackupFull_(idBackupFull) {}

    int Executa(int tipo, const LinhaOrigemArquivo& linha) {
        const std::string& origem = linha.origem;
        const OrigemArquivo o = AnalisaOrigem(origem, nomeTrabalho_);
        if (!o.valida) {
            painel_.AdicionaLinhaFase("Origem inválida: " + Aspas(origem) +
                                      "! Informe um caminho absoluto, sem \"..\".");
            return 1;
        }
        switch (tipo) {
            case 0: {
                std::error_code erro;  // a folder that cannot be made shows in the copies below
                fs::create_directories(o.subpasta, erro);
                return o.arquivo ? ArquivoFull(origem, o) : PastaFull(origem, o);
            }
            case 1:
            case 2: {
                std::error_code erro;  // a folder that cannot be made shows in the copies below
                fs::create_directories(o.subpasta, erro);
                return o.arquivo ? ArquivoCiclo(tipo, linha, o) : PastaCiclo(tipo, linha, o);
            }
            case 3:
                return o.arquivo ? ArquivoDireto(origem, o) : PastaDireta(origem, o);
            default:
                return NaoSuportada(tipo, origem, o);
        }
    }

private:
    int PastaFull(const std::string& origem, const OrigemArquivo& o) {
        painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(origem));
        const int copia =
            CopiarPastaFull(contexto_, o.pasta + o.mascara, o.subpasta, nomeTrabalho_, senha_, nivel_);
        int erros = copia;
        std::string texto;
        const bool compactado =
            CompactacaoRARIndividual(contexto_, o.subpasta, nomeTrabalho_, true, false, senha_, nivel_, texto);
        if (!compactado) {
            ++erros;
            painel_.AdicionaLinhaFase("Erro ao compactar pasta: " + Aspas(origem) + " " + Aspas(texto));
        }
        RemoveSubpastaTrabalho(o.subpasta, nomeTrabalho_);
        if (copia == 0 && compactado) painel_.AdicionaLinhaFase("Pasta copiada: " + Aspas(origem));
        return erros;
    }

    int ArquivoFull(const std::string& origem, const OrigemArquivo& o) {
        const std::string copia = o.subpasta + UltimoElemento(o.caminho);
        std::string erro;
        if (!CopiaConteudoArquivo(o.caminho, copia, erro)) {
            // The fallback puts the file into the archive itself.
            if (!CopiarArquivoLongo(contexto_, o.caminho, o.subpasta, nomeTrabalho_, senha_, nivel_)) {
                LinhaErroArquivo(painel_, origem, erro);
                AvisoOutlook(painel_, origem);
                return 1;
            }
        } else {
            std::string texto;
            const bool compactado =
                CompactacaoRARIndividual(contexto_, copia, nomeTrabalho_, true, false, senha_, nivel_, texto);
            unlink(copia.c_str());
            if (!compactado) {
                painel_.AdicionaLinhaFase("Erro ao compactar arquivo: " + Aspas(origem) + " " + Aspas(texto));
                return 1;
            }
        }
        painel_.AdicionaLinhaFase("Arquivo copiado: " + Aspas(origem));
        if (ExtensaoMaiuscula(origem) == ".FDB") AvisoFirebird(contexto_, origem, true);
        return 0;
    }

    // Incremental (1) and differential (2) folder sources: only what the source's index does not hold. A copy with
    // errors puts nothing of the source into the archive.
    int PastaCiclo(int tipo, const LinhaOrigemArquivo& linha, const OrigemArquivo& o) {
        const std::string& origem = linha.origem;
        painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(origem));
        if (tipo == 1) {
            painel_.RolaParaFim();
            painel_.ProcessaMensagens();
        }
        const auto copia = tipo == 1 ? CopiarPastaIncremental : CopiarPastaDiferencial;
        const int n = copia(contexto_, o.pasta + o.mascara, o.subpasta, o.pasta, nomeTrabalho_, idTarefa_,
                            idBackupFull_, idBackup_, linha.id_tarefa_origem, senha_, nivel_, nullptr);
        if (n > 0) {
            RemoveSubpastaTrabalho(o.subpasta, nomeTrabalho_);
            painel_.AdicionaLinhaFase("Erro ao copiar pasta: " + Aspas(origem) + "!");
            return 1;
        }
        int erros = 0;
        std::string texto;
        if (!CompactacaoRARIndividual(contexto_, o.subpasta, nomeTrabalho_, true, false, senha_, nivel_, texto)) {
            ++erros;
            painel_.AdicionaLinhaFase("Erro ao compactar pasta: " + Aspas(origem) + " " + Aspas(texto));
        }
        RemoveSubpastaTrabalho(o.subpasta, nomeTrabalho_);
        painel_.AdicionaLinhaFase("Pasta copiada: " + Aspas(origem));
        return erros;
    }

    // Incremental and differential single files: the copy routine archives a new or changed file itself.
    int ArquivoCiclo(int tipo, const LinhaOrigemArquivo& linha, const OrigemArquivo& o) {
        const std::string& origem = linha.origem;
        const auto copia = tipo == 1 ? CopyFileIncremental : CopyFileDiferencial;
        if (!copia(contexto_, o.caminho, o.subpasta + UltimoElemento(o.caminho), nomeTrabalho_, idTarefa_,
                   idBackupFull_, idBackup_, linha.id_tarefa_origem, senha_, nivel_)) {
            AvisoOutlook(painel_, origem);
            return 1;
        }
        painel_.AdicionaLinhaFase("Arquivo copiado: " + Aspas(origem));
        if (ExtensaoMaiuscula(origem) == ".FDB") AvisoFirebird(contexto_, origem, tipo == 2);
        return 0;
    }

    int PastaDireta(const std::string& origem, const OrigemArquivo& o) {
        painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(origem));
        std::string texto;
        if (CompactacaoRARIndividual(contexto_, o.pasta + o.mascara, nomeTrabalho_, true, false, senha_, nivel_,
                                     texto)) {
            painel_.AdicionaLinhaFase("Pasta copiada: " + Aspas(origem));
            return 0;
        }
        painel_.AdicionaLinhaFase("Erro ao copiar pasta: " + Aspas(origem) + "! Detalhes do erro: \r\n" +
                                  Aspas(texto) + ".");
        return 1;
    }

    int ArquivoDireto(const std::string& origem, const OrigemArquivo& o) {
        if (ExtensaoMaiuscula(origem) == ".FDB") AvisoFirebird(contexto_, origem, true);
        std::string texto;
        if (CompactacaoRARIndividual(contexto_, o.caminho, nomeTrabalho_, true, false, senha_, nivel_, texto)) {
            painel_.AdicionaLinhaFase("Arquivo copiado: " + Aspas(origem));
            return 0;
        }
        painel_.AdicionaLinhaFase("Erro ao copiar arquivo: " + Aspas(origem) + "! Detalhes do erro: \r\n" +
                                  Aspas(texto) + ".");
        return 1;
    }

    int NaoSuportada(int tipo, const std::string& origem, const OrigemArquivo& o) {
        painel_.AdicionaLinhaFase(std::string(o.arquivo ? "Erro ao copiar arquivo: " : "Erro ao copiar pasta: ") +
                                  Aspas(origem) + "! Tipo de backup " + std::to_string(tipo) +
                                  " não suportado nesta versão.");
        return 1;
    }

    ContextoExecucao& contexto_;
    PainelExecucao& painel_;
    const std::string& nomeTrabalho_;
    const std::string& senha_;
    const std::string& nivel_;
    int idTarefa_;
    int idBackup_;
    int idBackupFull_;
};

}  // namespace

OrigemArquivo AnalisaOrigem(const std::string& origem, const std::string& nomeTrabalho) {
    OrigemArquivo o;
    if (origem.empty() || origem[0] != '/' || TemElementoPai(origem)) return o;
    if (nomeTrabalho.empty() || nomeTrabalho[0] != '/' || TemElementoPai(nomeTrabalho)) return o;
    o.caminho = fs::path(origem).lexically_normal().string();
    const size_t barra = o.caminho.rfind('/');
    o.pasta = o.caminho.substr(0, barra + 1);
    const std::string ultimo = o.caminho.substr(barra + 1);
    const size_t ponto = ultimo.rfind('.');
    o.arquivo = ponto != std::string::npos && o.caminho.find("*.") == std::string::npos;
    if (!o.arquivo) o.mascara = MascaraDoCaminho(o.caminho);

    const std::string trabalho = SemBarraFinal(fs::path(nomeTrabalho).lexically_normal().string());
    o.subpasta = trabalho + "/arquivos" + o.pasta;
    const std::string base = trabalho + "/arquivos/";
    const std::string normal = fs::path(o.subpasta).lexically_normal().string();
    o.valida = normal.compare(0, base.size(), base) == 0;
    return o;
}

std::string MascaraDoCaminho(const std::string& caminho) {
    const std::string mascara = caminho.substr(PastaDoCaminho(caminho).size());
    return mascara.empty() ? "*.*" : mascara;
}

ListagemPasta ListaPasta(const std::string& pasta, const std::string& mascara) {
    ListagemPasta listagem;
    const bool todos = mascara == "*.*" || mascara == "*";
    DIR* dir = opendir(pasta.c_str());
    if (dir == nullptr) {
        listagem.erroAbertura = errno;
        return listagem;
    }
    for (;;) {
        errno = 0;
        const dirent* entrada = readdir(dir);
        if (entrada == nullptr) {
            listagem.erroLeitura = errno;
            break;
        }
        const std::string nome = entrada->d_name;
        if (nome == "." || nome == ".." || (!todos && !CorrespondeMascara(mascara, nome))) continue;
        unsigned char tipo = entrada->d_type;
        if (tipo == DT_UNKNOWN || tipo == DT_LNK) {
            struct stat info {};
            if (lstat((pasta + nome).c_str(), &info) == 0)
                tipo = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            // Folders behind links are not entered (no loops), as the archiver does.
            if (tipo == DT_LNK && stat((pasta + nome).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        }
        listagem.entradas.push_back({nome, tipo});
    }
    closedir(dir);
    return listagem;
}

void LinhaErroArquivo(PainelExecucao& painel, const std::string& arquivo, const std::string& mensagem) {
    painel.AdicionaLinhaFase("Erro ao copiar arquivo: " + Aspas(arquivo) + " " +
                             Aspas(TrocaQuebrasPorEspaco(mensagem)) + ".");
}

bool CopiaArquivoDaPasta(ContextoExecucao& contexto, const std::string& pasta, const std::string& nome,
                         const std::string& destino, const std::string& nomeTrabalho, const std::string& senha,
                         const std::string& nivel) {
    const std::string item = pasta + nome;
    std::string erro;
    if (CopiaConteudoArquivo(item, SemBarrasDuplas(destino + "/" + nome), erro)) return true;
    if (CopiarArquivoLongo(contexto, item, destino, nomeTrabalho, senha, nivel)) return true;
    LinhaErroArquivo(contexto.painel, item, erro);
    AvisoOutlook(contexto.painel, item);
    return false;
}

bool CopiaConteudoArquivo(const std::string& origem, const std::string& destino, std::string& erro) {
    // Non-blocking, so that a FIFO in a source never holds the run.
    const int entrada = open(origem.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (entrada < 0) {
        erro = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(entrada, &info) != 0) {
        erro = std::strerror(errno);
        close(entrada);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        erro = "Not a regular file";
        close(entrada);
        return false;
    }
    const int saida = open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (saida < 0) {
        erro = std::strerror(errno);
        close(entrada);
        return false;
    }
    const struct timespec tempos[2] = {info.st_atim, info.st_mtim};
    bool certo = CopiaDados(entrada, saida) && fchmod(saida, info.st_mode & 07777) == 0 && futimens(saida, tempos) == 0;
    int codigo = certo ? 0 : errno;
    if (close(saida) != 0 && certo) {
        certo = false;
        codigo = errno;
    }
    close(entrada);
    if (!certo) {
        erro = std::strerror(codigo);
        unlink(destino.c_str());
    }
    return certo;
}

int CopiarPastaFull(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                    const std::string& nomeTrabalho, const std::string& senha, const std::string& nivel) {
    PainelExecucao& painel = contexto.painel;
    const std::string origem = SemBarrasDuplas(caminho);
    if (origem.empty() || destino.empty()) return 1;
    const std::string pasta = PastaDoCaminho(origem);
    const std::string mascara = MascaraDoCaminho(origem);

    struct stat info {};
    const int lido = pasta.empty() ? -1 : stat(pasta.c_str(), &info);
    const int codigo = lido == 0 || pasta.empty() ? 0 : errno;
    if (lido != 0 || !S_ISDIR(info.st_mode)) {
        if (codigo != 0 && codigo != ENOENT && codigo != ENOTDIR) {
            LinhaErroPasta(painel, pasta, std::strerror(codigo));
        } else {
            painel.AdicionaLinhaFase("Diretório não encontrado " + Aspas(origem) + "!");
        }
        return 1;
    }

    // The run's own work folder and archive are never copied into themselves.
    const std::string pastaTrabalho = SemBarraFinal(SemBarrasDuplas(nomeTrabalho));
    int erros = 0;
    try {
        // The names are read first, so no folder stays open while the ones below it are copied.
        const ListagemPasta listagem = ListaPasta(pasta, mascara);
        if (const int codigo = listagem.Erro(); codigo != 0) {
            LinhaErroPasta(painel, pasta, std::strerror(codigo));
            ++erros;
        }
        for (const auto& [nome, tipo] : listagem.entradas) {
            const std::string item = pasta + nome;
            if (tipo == DT_DIR) {
                if (item == pastaTrabalho) continue;
                std::error_code erro;  // a folder that cannot be made shows in the copies below
                fs::create_directories(destino + nome, erro);
                erros += CopiarPastaFull(contexto, item + "/" + mascara, destino + nome + "/", nomeTrabalho, senha,
                                         nivel);
                continue;
            }
            if (item == pastaTrabalho + ".rar") continue;
            if (!CopiaArquivoDaPasta(contexto, pasta, nome, destino, nomeTrabalho, senha, nivel)) ++erros;
        }
    } catch (const std::exception& e) {
        LinhaErroPasta(painel, pasta, e.what());
        ++erros;
    }
    return erros;
}

bool CopiarArquivoLongo(ContextoExecucao& contexto, const std::string& origem, const std::string& destino,
                        const std::string& nomeTrabalho, const std::string& senha, const std::string& nivel) {
    if (origem.empty() || destino.empty()) return false;
    const std::string copia = SemBarrasDuplas(nomeTrabalho + "/" + UltimoElemento(origem));
    std::string erro;
    if (!CopiaConteudoArquivo(origem, copia, erro)) return false;
    // The folder inside the archive: the work-tree folder's path without its leading and trailing "/".
    std::string prefixo = SemBarrasDuplas(destino);
    while (!prefixo.empty() && prefixo.front() == '/') prefixo.erase(0, 1);
    while (!prefixo.empty() && prefixo.back() == '/') prefixo.pop_back();
    const bool compactado = CompactaRAR(contexto, copia, copia, nomeTrabalho, prefixo, false, false, senha, nivel);
    unlink(copia.c_str());
    return compactado;
}

int CopiaArquivos(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho, int idBackup,
                  int idBackupFull) {
    const std::vector<LinhaOrigemArquivo>& origens = dados.origensArquivos;
    if (origens.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    const int tipo = dados.tarefa.tipo_backup;
    const std::string senha = dados.opcoes.compactacao_senha;
    const std::string nivel = std::to_string(dados.opcoes.compactacao_compressao);
    int erros = 0;
    try {
        painel.AdicionaLinha(tipo == 3 ? "Início da compactação direta:" : "Início da cópia para pasta temporária:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(origens.size());
        painel.ProcessaMensagens();

        CopiaOrigem copia(contexto, nomeTrabalho, senha, nivel, dados.tarefa.id_tarefa, idBackup, idBackupFull);
        for (size_t i = 0; i < origens.size(); ++i) {
            erros += copia.Executa(tipo, origens[i]);
            painel.RolaParaFim();
            painel.DefineItem(static_cast<int64_t>(i + 1));
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }

        painel.AdicionaLinha((tipo == 3 ? "Fim da compactação direta: " : "Fim da cópia para pasta temporária: ") +
                             std::to_string(erros) + " erros.");
        painel.RolaParaFim();
        painel.BarraItem.posicao = 0;
        painel.ProcessaMensagens();
    } catch (const std::exception& e) {
        FuncaoOnException(e, "CopiaArquivos");
        ++erros;
    }
    return erros;
}

}  // namespace zel
