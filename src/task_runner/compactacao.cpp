/*
 * Builds the archiver's command lines, runs it and judges the result from its output. Sources can
 * be packed one at a time, and CompactacaoRAR packs a list of items and reports to the panel; all
 * of them go through ExecutaRar. Two records in the context link the steps: the entry count of the
 * last writing run, which VerificaArquivoRar compares with the finished archive, and the folders
 * already packed, which let CompactacaoRAR skip a tree that has nothing new. The functions at the
 * end measure and date files for the messages.
 */
#include "task_runner/compactacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <filesystem>

#include "platform/descritor.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/files.h"
#include "shared/formats.h"
#include "shared/mask.h"
#include "shared/text.h"
#include "shared/web_api.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

std::string CaminhoRar(const ContextoExecucao& contexto) {
    return contexto.pastaPrograma + NomeArquivoPrograma("rar.exe");
}

constexpr const char* kLinhaEntradas = "Archive entries: ";

// The entry count the archiver's output names last; -1 when it names none.
int64_t EntradasDaSaida(const std::string& saida) {
    // The last match is taken because the output before it may hold the same words, in a file name
    // for instance. "Archive entries: 42" followed by a line break gives 42.
    const std::size_t pos = saida.rfind(kLinhaEntradas);
    if (pos == std::string::npos) return -1;
    const std::size_t inicio = pos + std::strlen(kLinhaEntradas);
    const std::size_t fim = saida.find_first_not_of("0123456789", inicio);
    const std::string numero = saida.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    // Eighteen digits always fit in an int64_t, so stoll cannot overflow.
    if (numero.empty() || numero.size() > 18) return -1;
    return std::stoll(numero);
}

// Runs the archiver with its output (stdout and stderr) read to the end; the password goes only into the child's
// environment. The entry count a run that writes the archive (arquivo not empty) reports is kept for the check
// before delivery.
ResultadoProcesso ExecutaRar(const ContextoExecucao& contexto, std::vector<std::string> argumentos,
                             const std::string& pastaTrabalho, const std::string& senha, const std::string& arquivo) {
    argumentos.insert(argumentos.begin(), CaminhoRar(contexto));
    OpcoesProcesso opcoes;
    opcoes.pastaTrabalho = pastaTrabalho;
    opcoes.capturaErros = true;
    // A line per file added: only the last one is kept, before whatever follows it.
    opcoes.resumeLinhas = "Adding    ";
    // Goes with the bare "-p" of the argument lists, which is added under the same condition; the
    // two must change together.
    if (!senha.empty()) opcoes.ambiente[kVariavelSenhaRar] = senha;
    opcoes.ambiente[kVariavelTransitorioRar] = "1";
    ResultadoProcesso resultado = ExecutaAguardando(argumentos, opcoes);
    const int64_t entradas = EntradasDaSaida(resultado.saida);
    // A test run passes an empty arquivo, so it does not overwrite the count it is about to be
    // compared with. Each later run on the archive replaces the count with its own.
    if (!arquivo.empty() && resultado.iniciado && entradas >= 0) contexto.entradasRar = {arquivo, entradas};
    return resultado;
}

std::string TextoFalhaInicio(int erro) {
    return "Erro ao criar o processo: \"" + std::to_string(erro) + ": " + std::strerror(erro) + "\".";
}

// The archiver's run was a failure: not started, a non-zero exit status, or an output without its final "Done".
bool RarFalhou(const ResultadoProcesso& resultado, std::string& texto) {
    if (!resultado.iniciado) {
        texto = TextoFalhaInicio(resultado.erro);
        return true;
    }
    // Both signs are needed: a zero exit status alone does not show that every file was read.
    // texto is written only on failure.
    if (resultado.codigoSaida == 0 && SaidaRarSucesso(resultado.saida)) return false;
    texto = TextoErroRar(resultado.saida);
    return true;
}

// The folders of the tree below pasta (pasta included), each opened through its parent without following links.
// False when the tree holds anything but folders or could not be read whole.
bool SoPastas(int pai, const std::string& nome, const std::string& caminho, std::vector<std::string>& pastas) {
    // O_NOFOLLOW makes a symbolic link fail to open, so it counts as something other than a
    // folder. Opening by name under the parent's descriptor keeps the walk in the tree even if a
    // folder above is renamed meanwhile; caminho only supplies the text for the list.
    const int fd = openat(pai, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // On success the stream owns fd and closedir closes it; only the failure branch closes it by
    // hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    // Added before its contents are read, so a false result can still leave folders in the list.
    pastas.push_back(caminho);
    std::vector<std::string> filhas;
    bool certo = true;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, and
        // it does not reset it.
        errno = 0;
        const dirent* e = readdir(dir);
        if (e == nullptr) {
            certo = errno == 0;
            break;
        }
        const std::string filha = e->d_name;
        if (filha == "." || filha == "..") continue;
        unsigned char tipo = e->d_type;
        // Some file systems do not give the type in the entry, so it is asked for here, again
        // without following links.
        if (tipo == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                certo = false;
                break;
            }
            // DT_REG stands here for anything that is not a folder.
            tipo = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        if (tipo != DT_DIR) {
            certo = false;
            break;
        }
        filhas.push_back(filha);
    }
    // dir stays open during the descent because the children are opened through it, so each level
    // of depth holds one descriptor. When this folder holds a file, certo is false and no child is
    // visited.
    for (size_t i = 0; certo && i < filhas.size(); ++i)
        certo = SoPastas(dirfd(dir), filhas[i], caminho + "/" + filhas[i], pastas);
    closedir(dir);
    return certo;
}

bool SoPastas(const std::string& pasta, std::vector<std::string>& pastas) {
    // Both the registering and the checking pass through here, so one folder is always spelled the
    // same way: "/tmp/a/./b/" and "/tmp/a/b" compare equal. A relative path is refused, as its
    // meaning would depend on the current folder.
    const std::string caminho = SemBarraFinal(fs::path(pasta).lexically_normal().string());
    if (caminho.empty() || caminho[0] != '/') return false;
    return SoPastas(AT_FDCWD, caminho, caminho, pastas);
}

// Every folder of the work tree is already in the archive, and there is nothing else to add.
bool PastaJaNoArquivo(const ContextoExecucao& contexto, const std::string& pasta, const std::string& arquivoBase) {
    const PastasNoArquivo& registro = contexto.pastasNoArquivo;
    // The record is worth nothing for another archive, or once the archive itself is gone.
    if (registro.arquivo != arquivoBase + ".rar" || !ArquivoExiste(registro.arquivo)) return false;
    std::vector<std::string> pastas;
    if (!SoPastas(pasta, pastas)) return false;
    // One unknown folder is enough to pack again: with /t/x and /t/x/a registered, a new empty
    // /t/x/b makes the answer false.
    for (const std::string& p : pastas)
        if (registro.pastas.count(p) == 0) return false;
    return true;
}

}  // namespace

// Records the folders that stand in the work tree now, without looking into the archive, so it
// must be called only once they have been packed.
void RegistraPastasNoArquivo(const ContextoExecucao& contexto, const std::string& nomeTrabalho) {
    PastasNoArquivo& registro = contexto.pastasNoArquivo;
    const std::string arquivo = SemBarraFinal(nomeTrabalho) + ".rar";
    // A different archive starts with an empty record; the same one gathers folders over several
    // calls.
    if (registro.arquivo != arquivo) registro = {arquivo, {}};
    std::vector<std::string> pastas;
    SoPastas(nomeTrabalho, pastas);  // what is left besides folders is for the final compression
    registro.pastas.insert(pastas.begin(), pastas.end());
}

Compactacao CompactacaoDaTarefa(const LinhaOpcoes& opcoes) {
    // The level is kept as text because it is joined to "-m": level 3 gives "-m3".
    return {opcoes.compactacao_senha, std::to_string(opcoes.compactacao_compressao)};
}

// Gives the form a path has inside the archive, relative to its root: "/dados/x/" becomes
// "dados/x", and a path of slashes only becomes empty.
std::string CaminhoNoArquivo(const std::string& pasta) {
    std::string caminho = SemBarrasDuplas(pasta);
    while (!caminho.empty() && caminho.front() == '/') caminho.erase(0, 1);
    while (!caminho.empty() && caminho.back() == '/') caminho.pop_back();
    return caminho;
}

std::vector<std::string> ArgumentosCompactaRAR(const std::string& item, const std::string& arquivoBase,
                                               const std::string& prefixo, bool recursivo, bool logRar,
                                               const Compactacao& compactacao) {
    std::vector<std::string> argumentos{"a"};
    // A prefix wins over recursivo: the item's own path is dropped and "-ap" puts the entry under
    // the prefix. Item /a/b.txt with base /t/x, prefix dados, level 3, a password and no log
    // gives: a -ep -p -apdados -m3 /t/x.rar /a/b.txt.
    argumentos.push_back(recursivo && prefixo.empty() ? "-r" : "-ep");
    // The switch carries no password, because other processes can read a command line; ExecutaRar
    // hands it over in the environment.
    if (!compactacao.senha.empty()) argumentos.push_back("-p");
    argumentos.push_back("-ap" + prefixo);
    argumentos.push_back("-m" + compactacao.nivel);
    argumentos.push_back(arquivoBase + ".rar");
    argumentos.push_back(item);
    if (logRar) argumentos.push_back("-logF=" + arquivoBase + "rar.log");
    return argumentos;
}

std::vector<std::string> ArgumentosCompactacaoRAR(const std::string& item, const std::string& arquivoBase,
                                                  bool mantemCaminhos, bool logRar, const Compactacao& compactacao,
                                                  const std::vector<std::string>& excluidos) {
    std::vector<std::string> argumentos{"a"};
    if (!mantemCaminhos) argumentos.push_back("-ep");
    argumentos.push_back("-r");
    if (!compactacao.senha.empty()) argumentos.push_back("-p");
    argumentos.push_back("-m" + compactacao.nivel);
    // An entry that begins with "@" becomes "-x@file", which RAR reads as a list of names to leave
    // out.
    for (const std::string& excluido : excluidos) argumentos.push_back("-x" + excluido);
    argumentos.push_back(arquivoBase + ".rar");
    argumentos.push_back(item);
    if (logRar) argumentos.push_back("-logF=" + arquivoBase + "rar.log");
    return argumentos;
}

bool SaidaRarSucesso(const std::string& saida) {
    const std::string texto = TrocaQuebrasPorEspaco(saida);
    // "Done" and one more character: the blank that stood for the final line break.
    if (texto.size() < 5 || texto.compare(texto.size() - 5, 4, "Done") != 0) return false;
    // The archiver can reach "Done" after leaving out a file it could not open, so these messages
    // turn such a run into a failure.
    if (texto.find("O arquivo já está sendo usado por outro processo.") != std::string::npos) return false;
    return texto.find("WARNING: Cannot open ") == std::string::npos;
}

std::string TextoErroRar(const std::string& saida) {
    // Our archiver prints no banner or notice lines, so there is nothing else to take out.
    std::string texto = saida;
    TrocaTodos(texto, "Done\r\n", "Done");
    TrocaTodos(texto, "\r\n\r\n", " ");
    return texto;
}

// Packs one item and reports a failure to the panel itself, so the caller only needs the result.
// caminhoBase gives nothing but the folder the archiver runs in; the archive's place comes from
// arquivoBase.
bool CompactaRAR(ContextoExecucao& contexto, const std::string& caminhoBase, const std::string& item,
                 const std::string& arquivoBase, const std::string& prefixo, bool recursivo, bool logRar,
                 const Compactacao& compactacao) {
    try {
        const ResultadoProcesso resultado =
            ExecutaRar(contexto, ArgumentosCompactaRAR(item, arquivoBase, prefixo, recursivo, logRar, compactacao),
                       PastaDoCaminho(caminhoBase), compactacao.senha, arquivoBase + ".rar");
        std::string texto;
        if (RarFalhou(resultado, texto)) {
            contexto.painel.AdicionaLinhaFase("Erro na compactação do arquivo: " + Aspas(item) + " " + Aspas(texto));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        FuncaoOnException(e, "CompactaRAR");
        contexto.painel.AdicionaLinhaFase("Erro desconhecido na compactação: " + TrocaQuebrasPorEspaco(e.what()));
        return false;
    }
}

// Returns the number of errors. A failed check before the loop counts as one and runs nothing;
// inside the loop each item is packed by its own run, so a failure is counted and the next item
// still gets its turn.
int CompactacaoRAR(ContextoExecucao& contexto, const std::string& caminhoBase, const std::vector<std::string>& itens,
                   const std::string& arquivoBase, bool mantemCaminhos, bool logRar, const Compactacao& compactacao) {
    PainelExecucao& painel = contexto.painel;
    painel.AdicionaLinha("");
    painel.AdicionaLinha("Início da compactação RAR:");
    int erros = 0;
    const std::string rar = CaminhoRar(contexto);
    if (!ArquivoExiste(rar)) {
        painel.AdicionaLinhaFase("Executável " + Aspas(rar) + " não encontrado!");
        erros = 1;
    } else if (itens.empty()) {
        painel.AdicionaLinhaFase("Nenhum arquivo a compactar!");
        erros = 1;
    } else if (EspacoDisponivel(caminhoBase) < TamanhoPasta(caminhoBase)) {
        // The worst case is assumed, an archive as large as its contents: 5 GB of files with 4 GB
        // free is refused although it might have fitted once compressed.
        painel.AdicionaLinhaFase("Erro na compactação! Sem espaço disponível no diretório temporário.");
        erros = 1;
    } else {
        for (const std::string& item : itens) {
            try {
                const bool pasta = PastaExiste(item);
                if (!pasta && !ArquivoExiste(item)) {
                    painel.AdicionaLinhaFase("Erro na compactação do arquivo: " + Aspas(item) +
                                             " Arquivo não encontrado!");
                    ++erros;
                    continue;
                }
                // Packing this tree again would add nothing. The panel gets the same line as after
                // a real run, so the report does not differ.
                if (pasta && PastaJaNoArquivo(contexto, item, arquivoBase)) {
                    painel.AdicionaLinhaFase("Pasta compactada: " + Aspas(UltimoElemento(item)));
                    continue;
                }
                const ResultadoProcesso resultado = ExecutaRar(
                    contexto, ArgumentosCompactacaoRAR(item, arquivoBase, mantemCaminhos, logRar, compactacao),
                    kPastaCompactacao, compactacao.senha, arquivoBase + ".rar");
                std::string texto;
                if (RarFalhou(resultado, texto)) {
                    painel.AdicionaLinhaFase("Erro na compactação do arquivo: " + Aspas(item) + " " + Aspas(texto));
                    ++erros;
                    continue;
                }
                painel.AdicionaLinhaFase((pasta ? "Pasta compactada: " : "Arquivo compactado: ") +
                                         Aspas(UltimoElemento(item)));
            } catch (const std::exception& e) {
                // Caught inside the loop, so an exception costs one item and not the rest of the
                // list.
                FuncaoOnException(e, "CompactacaoRAR");
                painel.AdicionaLinhaFase("Erro desconhecido na compactação: " + TrocaQuebrasPorEspaco(e.what()));
                ++erros;
            }
        }
    }
    painel.AdicionaLinha("Fim da compactação RAR: " + std::to_string(erros) + " erros.");
    // Reached on every path, so a run that failed its first checks waits as well.
    contexto.espera.Dorme(std::chrono::seconds(10));
    painel.AdicionaLinha("");
    // Measured at caminhoBase while the runs write to arquivoBase, so both have to name the same
    // place. Without a file there the text is "0 bytes".
    painel.AdicionaLinhaData("Tamanho do arquivo de backup: " + TamanhoArquivoFormatado(caminhoBase + ".rar"));
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    return erros;
}

namespace {

// The quiet counterpart of CompactaRAR: nothing goes to the panel. saida is written when the run
// does not start or its output fails the check; after a success or an exception it keeps what it
// had.
bool CompactacaoIndividual(const ContextoExecucao& contexto, const std::string& item, const std::string& arquivoBase,
                           bool mantemCaminhos, bool logRar, const Compactacao& compactacao,
                           const std::vector<std::string>& excluidos, std::string& saida) {
    try {
        const ResultadoProcesso resultado =
            ExecutaRar(contexto, ArgumentosCompactacaoRAR(item, arquivoBase, mantemCaminhos, logRar, compactacao, excluidos),
                       kPastaCompactacao, compactacao.senha, arquivoBase + ".rar");
        if (!resultado.iniciado) {
            saida = TextoFalhaInicio(resultado.erro);
            return false;
        }
        if (SaidaRarSucesso(resultado.saida)) return true;
        saida = TextoErroRar(resultado.saida);
        return false;
    } catch (const std::exception& e) {
        FuncaoOnException(e, "CompactacaoRARIndividual");
        return false;
    }
}

}  // namespace

bool CompactacaoRARIndividual(const ContextoExecucao& contexto, const std::string& item,
                              const std::string& arquivoBase, bool mantemCaminhos, bool logRar,
                              const Compactacao& compactacao, std::string& saida) {
    return CompactacaoIndividual(contexto, item, arquivoBase, mantemCaminhos, logRar, compactacao, {}, saida);
}

bool CompactacaoOrigemDireta(const ContextoExecucao& contexto, const std::string& item, const std::string& nomeTrabalho,
                             const Compactacao& compactacao, std::string& saida) {
    // The program's own folders are left out, so that a source which contains them does not pack
    // them too. The source is read where it lies, with its paths kept and no log.
    std::vector<std::string> excluidos = contexto.proprios.Pastas();
    if (!contexto.listaEntregues.empty()) excluidos.push_back("@" + contexto.listaEntregues);
    return CompactacaoIndividual(contexto, item, nomeTrabalho, true, false, compactacao, excluidos, saida);
}

bool VerificaArquivoRar(const ContextoExecucao& contexto, const std::string& arquivo, std::string& defeito) {
    try {
        // "--" ends the switches, so an archive whose name begins with "-" is still taken as a
        // name.
        const ResultadoProcesso resultado = ExecutaRar(contexto, {"t", "--", arquivo}, kPastaCompactacao, "", "");
        if (RarFalhou(resultado, defeito)) return false;
        const int64_t encontradas = EntradasDaSaida(resultado.saida);
        const EntradasRelatadas& relatadas = contexto.entradasRar;
        // A count that belongs to another archive, or none at all, fails the check instead of
        // passing unproved.
        if (relatadas.arquivo != arquivo || relatadas.total < 0) {
            defeito = "O compactador não informou quantas entradas gravou no arquivo.";
            return false;
        }
        // With 120 entries reported and 119 found the archive is refused. A test run that names no
        // count gives -1, which differs from every reported total.
        if (encontradas != relatadas.total) {
            defeito = "O arquivo tem " + std::to_string(encontradas) + " entradas e o compactador informou " +
                      std::to_string(relatadas.total) + ".";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        defeito = e.what();
        return false;
    }
}

// Adds up the sizes of regular files. Links are neither counted nor followed, so the recursion
// cannot loop, and what cannot be read adds 0. Hidden files count but hidden folders are not
// entered: a.txt of 100 bytes, .b of 50, sub/c of 30 and .d/e of 70 give 180.
uint64_t TamanhoPasta(const std::string& pasta) {
    const std::string base = !pasta.empty() && pasta.back() == '/' ? pasta : pasta + "/";
    uint64_t total = 0;
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return 0;
    while (const dirent* entrada = readdir(dir)) {
        const std::string nome = entrada->d_name;
        if (nome == "." || nome == "..") continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entrada->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) {
            total += static_cast<uint64_t>(info.st_size);
        } else if (S_ISDIR(info.st_mode) && nome[0] != '.') {
            total += TamanhoPasta(base + nome);
        }
    }
    closedir(dir);
    return total;
}

// Follows links. A missing file, a folder and an empty file all give 0, so the result does not
// tell them apart.
int64_t TamanhoArquivoBytes(const std::string& arquivo) {
    struct stat info {};
    if (stat(arquivo.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<int64_t>(info.st_size);
}

std::string TamanhoArquivoFormatado(const std::string& arquivo) {
    struct stat info {};
    if (arquivo.empty() || stat(arquivo.c_str(), &info) != 0) return "0 bytes";
    const int64_t tamanho = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
    // nearbyint rounds a half to the even neighbour.
    const auto arredonda = [&](double divisor) {
        return std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<double>(tamanho) / divisor)));
    };
    // The limits belong to the smaller unit up to mb: 1024 gives "1024 bytes" and 1048576 gives
    // "1024 kb", but 1073741824 gives "1 gb". Rounding to even turns 2560 bytes, 2.5 kb, into "2
    // kb".
    if (tamanho <= 1024) return std::to_string(tamanho) + " bytes";
    if (tamanho <= 1048576) return arredonda(1024.0) + " kb";
    if (tamanho < 1073741824) return arredonda(1048576.0) + " mb";
    return arredonda(1073741824.0) + " gb";
}

void DataArquivo(const std::string& arquivo, const std::string& padrao, std::string& texto) {
    // Set first, so each way out below without a date leaves the default text.
    texto = padrao;
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; fstat then examines
    // the very file that was opened.
    const Descritor fd(open(arquivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Aberto()) return;
    struct stat info {};
    if (fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        // A file date keeps even seconds only; zone offsets are whole minutes, so truncating UTC seconds
        // truncates the local ones alike.
        time_t segundos = info.st_mtime;
        // The remainder of a negative number is negative in C++, so it is brought to 0 or 1 first:
        // 7 becomes 6 and -3 becomes -4, always towards the earlier second.
        segundos -= ((segundos % 2) + 2) % 2;
        texto = FormataDataHora(std::chrono::system_clock::from_time_t(segundos));
    }
}

}  // namespace zel
