#include "task_runner/copia_arquivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/descritor.h"
#include "shared/caminhos.h"
#include "shared/files.h"
#include "shared/folders.h"
#include "shared/mask.h"
#include "shared/sobras_execucao.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/compactacao.h"
#include "task_runner/copia_incremental.h"
#include "task_runner/copia_item.h"
#include "task_runner/copias_paralelas.h"
#include "task_runner/destinos_locais.h"
#include "task_runner/fases.h"
#include "task_runner/percorre_pasta.h"
#include "task_runner/remocao_adiada.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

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

// A folder that could not be read while walking a source.
void LinhaErroPasta(PainelExecucao& painel, const std::string& pasta, const std::string& mensagem) {
    painel.AdicionaLinhaFase("Erro ao copiar pasta: " + Aspas(pasta) + " " + Aspas(TrocaQuebrasPorEspaco(mensagem)) +
                             ".");
}

// Removes a source's work subfolder (in the background when the run allows it); only a folder below the work
// folder's "arquivos" is touched.
void RemoveSubpastaTrabalho(const ContextoExecucao& contexto, const std::string& subpasta,
                            const std::string& nomeTrabalho) {
    const std::string trabalho = SemBarraFinal(fs::path(nomeTrabalho).lexically_normal().string());
    const std::string base = trabalho + "/arquivos/";
    const std::string normal = SemBarraFinal(fs::path(subpasta).lexically_normal().string());
    if (normal.size() <= base.size() || normal.compare(0, base.size(), base) != 0) return;
    DescartaPastaTrabalho(contexto, normal, trabalho);
}

// The full copy of a folder source: every file into the work tree, the copies made on several threads.
class CopiaFull : public VisitaPasta {
public:
    CopiaFull(ContextoExecucao& contexto, const std::string& nomeTrabalho, const Compactacao& compactacao)
        : contexto_(contexto), copias_(contexto, nomeTrabalho, compactacao) {}

    // The files that reached neither the work tree nor the archive, once every copy ended.
    int Conclui() {
        copias_.Aguarda();
        return copias_.Falhas();
    }

    int ListagemComErro(const std::string& pasta, const std::string& mascara, ListagemPasta& listagem) override {
        copias_.Aguarda();  // the lines of the files before come first
        const int codigo = listagem.Erro();
        // A subfolder that vanished after its parent was listed.
        if (codigo == ENOENT || codigo == ENOTDIR) {
            contexto_.painel.AdicionaLinhaFase("Diretório não encontrado " + Aspas(pasta + mascara) + "!");
            return 1;
        }
        LinhaErroPasta(contexto_.painel, pasta, std::strerror(codigo));
        return 1;
    }
    int Arquivo(const std::string& pasta, const std::string& nome, const std::string& destino) override {
        copias_.Copia(pasta, nome, destino);
        return 0;  // counted by Conclui
    }
    int Excecao(const std::string& pasta, const std::exception& erro) override {
        copias_.Aguarda();
        LinhaErroPasta(contexto_.painel, pasta, erro.what());
        return 1;
    }

private:
    ContextoExecucao& contexto_;
    CopiasParalelas copias_;
};

// What the walks of the run's sources leave out: every work folder of the temporary root, and the archives that
// the kept-copy rows name in local folders (looked up only when a walk meets one they can be, and only on the mounts
// of the run's sources and local destinations, or of the file met).
ArquivosProprios ArquivosDaExecucao(const ContextoExecucao& contexto, const DadosTarefa& dados) {
    ArquivosProprios proprios(contexto.consultaCopias);
    for (const std::string& raiz : RaizesTrabalho(dados.opcoes.dirtemp)) proprios.AdicionaPasta(raiz);
    proprios.DefineMontagens(contexto.leMountinfo ? contexto.leMountinfo() : LeMountinfo());
    for (const LinhaOrigemArquivo& origem : dados.origensArquivos) proprios.AdicionaCaminhoUsado(origem.origem);
    for (const LinhaDestinoPasta& destino : dados.destinosPasta) proprios.AdicionaCaminhoUsado(destino.destino);
    NotaCopiasLocais(contexto, dados, proprios);
    return proprios;
}

// The delivered archives handed to the archiver of a direct compression, in a private file beside the run's work
// folder, for as long as the file phase runs.
class ListaParaArquivador {
public:
    // nomeTrabalho empty: no list. A list that cannot be written is not there: the archiver then stops with its
    // reason, rather than archive without it.
    ListaParaArquivador(ContextoExecucao& contexto, const std::string& nomeTrabalho) : contexto_(contexto) {
        if (nomeTrabalho.empty() || !contexto.proprios.TemCopias()) return;
        arquivo_ = SemBarraFinal(nomeTrabalho) + kSufixoListaEntregues;
        contexto.listaEntregues = arquivo_;
        unlink(arquivo_.c_str());  // left by a killed run of this same work name
        Descritor fd(open(arquivo_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Aberto()) return;
        if (!EscreveTudo(fd.get(), contexto.proprios.ListaCopias()) || fd.Fecha() != 0) unlink(arquivo_.c_str());
    }
    ~ListaParaArquivador() {
        contexto_.listaEntregues.clear();
        if (!arquivo_.empty()) unlink(arquivo_.c_str());
    }
    ListaParaArquivador(const ListaParaArquivador&) = delete;
    ListaParaArquivador& operator=(const ListaParaArquivador&) = delete;

private:
    ContextoExecucao& contexto_;
    std::string arquivo_;
};

// Counts and lines of one source row.
class CopiaOrigem {
public:
    // ciclo: the work name and, for incremental and differential runs, the cycle rows.
    CopiaOrigem(ContextoExecucao& contexto, const CicloBackup& ciclo, const Compactacao& compactacao, int idTarefa)
        : contexto_(contexto),
          painel_(contexto.painel),
          ciclo_(ciclo),
          nomeTrabalho_(ciclo.nomeTrabalho),
          compactacao_(compactacao),
          idTarefa_(idTarefa) {}

    int Executa(int tipo, const LinhaOrigemArquivo& linha) {
        const std::string& origem = linha.origem;
        const OrigemArquivo o = AnalisaOrigem(origem, nomeTrabalho_);
        if (!o.valida) {
            painel_.AdicionaLinhaFase("Origem inválida: " + Aspas(origem) +
                                      "! Informe um caminho absoluto, sem \"..\".");
            return 1;
        }
        // A source in a folder that the program works in saves nothing, as the walks pass such folders over.
        if (contexto_.proprios.DentroDePastaPropria(o.pasta)) {
            if (!o.arquivo) painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(origem));
            painel_.AdicionaLinhaFase((o.arquivo ? "Arquivo copiado: " : "Pasta copiada: ") + Aspas(origem));
            return 0;
        }
        switch (tipo) {
            case 0: {
                // A folder that cannot be made shows in the copies below.
                CriaPastasAbaixo(o.subpasta, PastaDoCaminho(nomeTrabalho_));
                return o.arquivo ? ArquivoFull(origem, o) : PastaFull(origem, o);
            }
            case 1:
            case 2: {
                // A folder that cannot be made shows in the copies below.
                CriaPastasAbaixo(o.subpasta, PastaDoCaminho(nomeTrabalho_));
                return o.arquivo ? ArquivoCiclo(tipo, linha, o) : PastaCiclo(tipo, linha, o);
            }
            case 3:
                return o.arquivo ? ArquivoDireto(origem, o) : PastaDireta(origem, o);
            default:
                return NaoSuportada(tipo, origem, o);
        }
    }

private:
    // Adds the whole work tree: what this source copied there (earlier sources' copies were removed) and the
    // folders above it, so that the archive gets its folder entries in this same pass.
    bool CompactaTrabalho(std::string& texto) {
        return CompactacaoRARIndividual(contexto_, nomeTrabalho_, nomeTrabalho_, true, false, compactacao_, texto);
    }

    int PastaFull(const std::string& origem, const OrigemArquivo& o) {
        painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(origem));
        const int copia =
            CopiarPastaFull(contexto_, o.pasta + o.mascara, o.subpasta, nomeTrabalho_, compactacao_);
        int erros = copia;
        std::string texto;
        const bool compactado = CompactaTrabalho(texto);
        if (!compactado) {
            ++erros;
            painel_.AdicionaLinhaFase("Erro ao compactar pasta: " + Aspas(origem) + " " + Aspas(texto));
        }
        RemoveSubpastaTrabalho(contexto_, o.subpasta, nomeTrabalho_);
        if (compactado) RegistraPastasNoArquivo(contexto_, nomeTrabalho_);
        if (copia == 0 && compactado) painel_.AdicionaLinhaFase("Pasta copiada: " + Aspas(origem));
        return erros;
    }

    int ArquivoFull(const std::string& origem, const OrigemArquivo& o) {
        const std::string copia = o.subpasta + UltimoElemento(o.caminho);
        std::string erro;
        if (!CopiaConteudoArquivo(o.caminho, copia, erro)) {
            // The fallback puts the file into the archive itself.
            if (!CopiarArquivoLongo(contexto_, o.caminho, o.subpasta, nomeTrabalho_, compactacao_)) {
                LinhaErroArquivo(painel_, origem, erro);
                AvisoOutlook(painel_, origem);
                return 1;
            }
        } else {
            std::string texto;
            const bool compactado = CompactaTrabalho(texto);
            unlink(copia.c_str());
            if (compactado) RegistraPastasNoArquivo(contexto_, nomeTrabalho_);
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
        const int n = copia(contexto_, o.pasta + o.mascara, o.subpasta, o.pasta, ciclo_,
                            {idTarefa_, linha.id_tarefa_origem}, compactacao_, nullptr);
        if (n > 0) {
            RemoveSubpastaTrabalho(contexto_, o.subpasta, nomeTrabalho_);
            painel_.AdicionaLinhaFase("Erro ao copiar pasta: " + Aspas(origem) + "!");
            return 1;
        }
        int erros = 0;
        std::string texto;
        const bool compactado = CompactaTrabalho(texto);
        if (!compactado) {
            ++erros;
            painel_.AdicionaLinhaFase("Erro ao compactar pasta: " + Aspas(origem) + " " + Aspas(texto));
        }
        RemoveSubpastaTrabalho(contexto_, o.subpasta, nomeTrabalho_);
        if (compactado) RegistraPastasNoArquivo(contexto_, nomeTrabalho_);
        painel_.AdicionaLinhaFase("Pasta copiada: " + Aspas(origem));
        return erros;
    }

    // Incremental and differential single files: the copy routine archives a new or changed file itself.
    int ArquivoCiclo(int tipo, const LinhaOrigemArquivo& linha, const OrigemArquivo& o) {
        const std::string& origem = linha.origem;
        const auto copia = tipo == 1 ? CopyFileIncremental : CopyFileDiferencial;
        if (!copia(contexto_, o.caminho, o.subpasta + UltimoElemento(o.caminho), ciclo_,
                   {idTarefa_, linha.id_tarefa_origem}, compactacao_)) {
            AvisoOutlook(painel_, origem);
            return 1;
        }
        painel_.AdicionaLinhaFase("Arquivo copiado: " + Aspas(origem));
        if (ExtensaoMaiuscula(origem) == ".FDB") AvisoFirebird(contexto_, origem, tipo == 2);
        return 0;
    }

    int PastaDireta(const std::string& origem, const OrigemArquivo& o) {
        painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(origem));
        // A name without wildcards that matches nothing is missing; a missing folder is the archiver's to report.
        if (NomeAusente(o.pasta, o.mascara)) {
            painel_.AdicionaLinhaFase("Diretório não encontrado " + Aspas(o.pasta + o.mascara) + "!");
            return 1;
        }
        std::string texto;
        if (CompactacaoOrigemDireta(contexto_, o.pasta + o.mascara, nomeTrabalho_, compactacao_, texto)) {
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
        if (CompactacaoRARIndividual(contexto_, o.caminho, nomeTrabalho_, true, false, compactacao_, texto)) {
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
    const CicloBackup& ciclo_;
    const std::string& nomeTrabalho_;
    const Compactacao& compactacao_;
    int idTarefa_;
};

}  // namespace

OrigemArquivo AnalisaOrigem(const std::string& origem, const std::string& nomeTrabalho) {
    OrigemArquivo o;
    if (origem.empty() || origem[0] != '/' || TemElementoPai(origem)) return o;
    if (nomeTrabalho.empty() || nomeTrabalho[0] != '/' || TemElementoPai(nomeTrabalho)) return o;
    static_cast<LeituraOrigem&>(o) = LeOrigemArquivo(origem);

    const std::string trabalho = SemBarraFinal(fs::path(nomeTrabalho).lexically_normal().string());
    o.subpasta = trabalho + "/arquivos" + o.pasta;
    const std::string base = trabalho + "/arquivos/";
    const std::string normal = fs::path(o.subpasta).lexically_normal().string();
    o.valida = normal.compare(0, base.size(), base) == 0;
    return o;
}

int CopiarPastaFull(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                    const std::string& nomeTrabalho, const Compactacao& compactacao) {
    PainelExecucao& painel = contexto.painel;
    const std::string origem = SemBarrasDuplas(caminho);
    if (origem.empty() || destino.empty()) return 1;
    const std::string pasta = PastaDoCaminho(origem);
    const std::string mascara = MascaraDoCaminho(origem);

    struct stat info {};
    const int lido = pasta.empty() ? -1 : stat(pasta.c_str(), &info);
    const int codigo = lido == 0 || pasta.empty() ? 0 : errno;
    const bool pastaAusente = lido != 0 || !S_ISDIR(info.st_mode);
    if (pastaAusente && codigo != 0 && codigo != ENOENT && codigo != ENOTDIR) {
        LinhaErroPasta(painel, pasta, std::strerror(codigo));
        return 1;
    }
    // A name typed without wildcards that matches nothing is as missing as a folder that is not there.
    if (pastaAusente || NomeAusente(pasta, mascara)) {
        painel.AdicionaLinhaFase("Diretório não encontrado " + Aspas(origem) + "!");
        return 1;
    }
    CopiaFull copia(contexto, nomeTrabalho, compactacao);
    ListagemLocal lista;
    const int erros =
        PercorrePasta(pasta, mascara, destino, nomeTrabalho, std::ref(lista), copia, &contexto.proprios);
    return erros + copia.Conclui();
}

int CopiaArquivos(ContextoExecucao& contexto, DadosTarefa& dados, const CicloBackup& ciclo) {
    const std::vector<LinhaOrigemArquivo>& origens = dados.origensArquivos;
    if (origens.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    const int tipo = dados.tarefa.tipo_backup;
    const Compactacao compactacao = CompactacaoDaTarefa(dados.opcoes);
    int erros = 0;
    try {
        painel.AdicionaLinha(tipo == 3 ? "Início da compactação direta:" : "Início da cópia para pasta temporária:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(origens.size());
        painel.ProcessaMensagens();

        contexto.proprios = ArquivosDaExecucao(contexto, dados);
        const ListaParaArquivador lista(contexto, tipo == 3 ? ciclo.nomeTrabalho : std::string());
        CopiaOrigem copia(contexto, ciclo, compactacao, dados.tarefa.id_tarefa);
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
