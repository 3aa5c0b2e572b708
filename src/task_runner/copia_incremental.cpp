#include "task_runner/copia_incremental.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "shared/caminhos.h"
#include "shared/folders.h"
#include "shared/data_module.h"
#include "shared/formats.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/compactacao.h"
#include "task_runner/copia_item.h"
#include "task_runner/copias_paralelas.h"
#include "task_runner/percorre_pasta.h"
#include "task_runner/indice_origem.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

enum class Modo { Incremental, Diferencial };

// Nothing is there (or a file stands where a folder was); other failures, such as a path too long, are not absence.
bool PastaAusente(const std::string& caminho) {
    struct stat info {};
    if (stat(caminho.c_str(), &info) == 0) return !S_ISDIR(info.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

// The path relative to the source's folder (removed ignoring letter case), as the index stores it.
std::string_view Relativo(const std::string& caminho, const std::string& raiz) {
    std::string_view relativo = caminho;
    if (caminho.size() >= raiz.size() && strncasecmp(caminho.c_str(), raiz.c_str(), raiz.size()) == 0)
        relativo.remove_prefix(raiz.size());
    return relativo;
}

// Opens the index of a source and says in the run log why the whole source is copied, when that is so.
std::unique_ptr<IndiceOrigem> AbreIndice(ContextoExecucao& contexto, int idTarefa, int idOrigem, int idBackupFull,
                                         int idBackup) {
    PainelExecucao& painel = contexto.painel;
    const std::string caminho =
        ArquivoIndiceOrigem(contexto.pastaPrograma, contexto.dm.IdComputador(), idTarefa, idOrigem);
    auto indice = std::make_unique<IndiceOrigem>();
    try {
        indice->Abre(caminho);
    } catch (const std::exception& e) {
        painel.AdicionaLinhaFase("Erro ao abrir o índice da origem: " + Aspas(caminho) + " " +
                                 Aspas(TrocaQuebrasPorEspaco(e.what())) +
                                 ". Todos os arquivos da origem serão copiados.");
        return nullptr;
    }
    const bool elo = idBackupFull >= 1 && idBackup != idBackupFull;
    if (indice->EstadoAbertura() == IndiceOrigem::Estado::Recriado) {
        painel.AdicionaLinhaFase("Índice da origem danificado: " + Aspas(caminho) + " " +
                                 Aspas(TrocaQuebrasPorEspaco(indice->Motivo())) +
                                 ". Um novo índice foi criado e todos os arquivos da origem serão copiados.");
    } else if (indice->EstadoAbertura() == IndiceOrigem::Estado::Criado && elo) {
        painel.AdicionaLinhaFase("Índice da origem não encontrado: " + Aspas(caminho) +
                                 ". Todos os arquivos da origem serão copiados.");
    }
    return indice;
}

// One folder source: the walk shares the index, the counts and the words of the lines.
class CopiaPasta : public VisitaPasta {
public:
    CopiaPasta(ContextoExecucao& contexto, Modo modo, const std::string& raiz, const CicloBackup& ciclo, int idOrigem,
               const Compactacao& compactacao, IndiceOrigem* indice)
        : contexto_(contexto),
          painel_(contexto.painel),
          modo_(modo),
          raiz_(SemBarrasDuplas(raiz)),
          nomeTrabalho_(ciclo.nomeTrabalho),
          idBackupFull_(ciclo.idBackupFull),
          idBackup_(ciclo.idBackup),
          idOrigem_(idOrigem),
          compactacao_(compactacao),
          indice_(indice) {}

    int Pasta(const std::string& caminho, const std::string& destino) {
        int erros = 0;
        try {
            const std::string origem = SemBarrasDuplas(caminho);
            const std::string pasta = PastaDoCaminho(origem);
            // A name typed without wildcards that matches nothing is as missing as its folder.
            if (PastaAusente(pasta) || NomeAusente(pasta, MascaraDoCaminho(origem))) {
                painel_.AdicionaLinhaFase("Diretório não encontrado " + Aspas(caminho) + "!");
                return 1;
            }
            ListagemLocal lista;
            erros = PercorrePasta(pasta, MascaraDoCaminho(origem), destino, nomeTrabalho_, std::ref(lista), *this,
                                  &contexto_.proprios);
        } catch (const std::exception& e) {
            Inesperado(1, e.what());
        }
        try {
            copias_.Aguarda();
        } catch (const std::exception& e) {
            Inesperado(3, e.what());
        }
        return erros + copias_.Falhas();
    }

    int ListagemComErro(const std::string& pasta, const std::string&, ListagemPasta& listagem) override {
        copias_.Aguarda();  // the lines of the files before come first
        const int codigo = listagem.Erro();
        // A folder that vanished after it was listed is simply empty; a listing cut short copies nothing.
        const bool sumiu = listagem.erroAbertura == ENOENT || listagem.erroAbertura == ENOTDIR;
        listagem.entradas.clear();
        if (sumiu) return 0;
        Inesperado(2, pasta + ": " + std::strerror(codigo));
        return 1;
    }

    int Excecao(const std::string&, const std::exception& erro) override {
        copias_.Aguarda();
        Inesperado(1, erro.what());
        return 0;
    }

    // A link mirrors only the folders of what it copies; the cycle's full run mirrors every folder.
    bool EspelhaPastas() const override { return idBackupFull_ < 1 || idBackup_ == idBackupFull_; }

    int Arquivo(const std::string& pasta, const std::string& nome, const std::string& destino) override {
        return ArquivoListado(pasta, EntradaPasta{nome, DT_UNKNOWN}, destino);
    }

    int ArquivoListado(const std::string& pasta, const EntradaPasta& entrada, const std::string& destino) override {
        const std::string& nome = entrada.nome;
        // Reused from file to file: no allocation per file once the buffers have grown.
        std::string& item = item_.assign(pasta).append(nome);
        std::string& data = data_;
        try {
            if (entrada.modificacao != EntradaPasta::kSemData)
                datas_.Formata(entrada.modificacao, data);
            else if (!datas_.Le(item, data))
                data = FormataDataHora(contexto_.relogio.Agora());
        } catch (const std::exception& e) {
            Inesperado(6, e.what());
            data.clear();
        }
        const std::string_view relativo = Relativo(item, raiz_);

        if (indice_ != nullptr && idBackupFull_ >= 1) {
            try {
                if (indice_->SalvoSemAlteracao(idBackupFull_, idOrigem_, relativo, data)) return 0;
            } catch (const std::exception& e) {
                IndiceFalhou(5, e.what());
            }
        }

        try {
            if (!EspelhaPastas() && destino != pastaCriada_) {
                // A folder that cannot be made shows in the copy below.
                CriaPastasAbaixo(destino, PastaDoCaminho(nomeTrabalho_));
                pastaCriada_ = destino;
            }
            // Made on another thread; recorded here, in order, once it reached the work tree or the archive (a
            // file that reached neither is counted by Falhas).
            copias_.Copia(pasta, nome, destino, [this, relativo = std::string(relativo), data = data](bool certo) {
                if (certo) Registra(relativo, data);
            });
        } catch (const std::exception& e) {
            Inesperado(3, e.what());
        }
        return 0;
    }

private:
    const char* Palavra() const { return modo_ == Modo::Incremental ? "incremental" : "diferencial"; }

    void Inesperado(int passo, const std::string& mensagem) {
        const std::string texto = TrocaQuebrasPorEspaco(mensagem);
        painel_.AdicionaLinhaFase(std::string("Exceção gerada na cópia ") + Palavra() + "! - " + std::to_string(passo) +
                                  " " + texto);
        if (modo_ == Modo::Incremental)
            FuncaoOnException(texto, "CopiarPastaIncremental_" + std::to_string(passo));
        else if (passo != 6)
            FuncaoOnException(texto, "CopiarPastaDiferencial");
    }

    // The index failed in the middle of the run: one line, and the rest of the source is copied without it.
    void IndiceFalhou(int passo, const std::string& mensagem) {
        Inesperado(passo, mensagem);
        indice_ = nullptr;
    }

    void Registra(std::string_view relativo, const std::string& data) {
        if (indice_ == nullptr || idBackup_ < 1) return;
        try {
            if (modo_ == Modo::Incremental)
                indice_->RegistraIncremental(idBackupFull_, idBackup_, idOrigem_, std::string(relativo), data, true);
            else if (idBackup_ == idBackupFull_)
                indice_->RegistraDiferencial(idBackup_, idOrigem_, std::string(relativo), data, true);
        } catch (const std::exception& e) {
            IndiceFalhou(4, e.what());
        }
    }

    ContextoExecucao& contexto_;
    PainelExecucao& painel_;
    Modo modo_;
    std::string raiz_;
    const std::string& nomeTrabalho_;
    int idBackupFull_;
    int idBackup_;
    int idOrigem_;
    const Compactacao& compactacao_;
    IndiceOrigem* indice_;
    TextoModificacao datas_;
    std::string pastaCriada_;  // the last work-tree folder a link made
    std::string item_, data_;  // the path and modification text of the file being visited
    CopiasParalelas copias_{contexto_, nomeTrabalho_, compactacao_};
};

int CopiarPastaCiclo(Modo modo, ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                     const std::string& raiz, const CicloBackup& ciclo, const OrigemNoCiclo& origem,
                     const Compactacao& compactacao, IndiceOrigem* indice) {
    if (caminho.empty() || destino.empty()) {
        contexto.painel.AdicionaLinhaFase(std::string("Erro na cópia ") +
                                          (modo == Modo::Incremental ? "incremental" : "diferencial") +
                                          "! Parâmetros incorretos.");
        return 1;
    }
    std::unique_ptr<IndiceOrigem> proprio;
    if (indice == nullptr && !PastaAusente(PastaDoCaminho(SemBarrasDuplas(caminho)))) {
        proprio = AbreIndice(contexto, origem.idTarefa, origem.idOrigem, ciclo.idBackupFull, ciclo.idBackup);
        indice = proprio.get();
        if (indice) {
            indice->IniciaTransacao();
            try {
                // Every lookup of the walk is then answered from memory.
                if (ciclo.idBackupFull >= 1) indice->CarregaSalvos(ciclo.idBackupFull, origem.idOrigem);
            } catch (const std::exception&) {
                // Each file is then looked up on its own.
            }
        }
    }
    CopiaPasta copia(contexto, modo, raiz, ciclo, origem.idOrigem, compactacao, indice);
    const int erros = copia.Pasta(caminho, destino);
    if (proprio) {
        try {
            proprio->Fecha();
        } catch (const std::exception&) {
            // The rows of this run stay unrecorded: the next run copies those files again.
        }
    }
    return erros;
}

bool CopyFileCiclo(Modo modo, ContextoExecucao& contexto, const std::string& arquivo, const std::string& destino,
                   const CicloBackup& ciclo, const OrigemNoCiclo& origem, const Compactacao& compactacao) {
    PainelExecucao& painel = contexto.painel;
    const std::string& nomeTrabalho = ciclo.nomeTrabalho;
    const int idBackupFull = ciclo.idBackupFull, idBackup = ciclo.idBackup, idOrigem = origem.idOrigem;
    int erros = 0;
    try {
        std::unique_ptr<IndiceOrigem> indice = AbreIndice(contexto, origem.idTarefa, idOrigem, idBackupFull, idBackup);
        std::string data;
        if (!TextoModificacao().Le(arquivo, data)) data = FormataDataHora(contexto.relogio.Agora());
        const std::string nome = UltimoElemento(arquivo);
        if (indice) {
            try {
                if (indice->SalvoSemAlteracao(idBackupFull, idOrigem, nome, data)) return true;
            } catch (const std::exception&) {
                // Treated as changed.
            }
        }

        std::string erro;
        bool noArquivo = false;  // the fallback put the file straight into the archive
        if (!CopiaConteudoArquivo(arquivo, destino, erro)) {
            noArquivo = CopiarArquivoLongo(contexto, arquivo, PastaDoCaminho(destino), nomeTrabalho, compactacao);
            if (!noArquivo) {
                LinhaErroArquivo(painel, arquivo, erro);
                return false;
            }
        }
        if (!noArquivo) {
            std::string saida;
            // The whole work tree, so that its folder entries come in this same pass.
            const bool compactado =
                CompactacaoRARIndividual(contexto, nomeTrabalho, nomeTrabalho, true, false, compactacao, saida);
            if (!compactado) {
                painel.AdicionaLinhaFase("Erro ao compactar arquivo: " + Aspas(arquivo) + "!");
                painel.ProcessaMensagens();
                ++erros;
            }
            unlink(destino.c_str());
            if (compactado) RegistraPastasNoArquivo(contexto, nomeTrabalho);
        }
        if (erros == 0 && indice && idBackup >= 1) {
            try {
                if (modo == Modo::Incremental)
                    indice->RegistraIncremental(idBackupFull, idBackup, idOrigem, nome, data, false);
                else if (idBackup == idBackupFull)
                    indice->RegistraDiferencial(idBackup, idOrigem, nome, data, false);
                indice->Fecha();
            } catch (const std::exception&) {
                // Unrecorded: the next run copies the file again.
            }
        }
    } catch (const std::exception&) {
        // Ends the routine; the result says whether an error was counted.
    }
    return erros == 0;
}

}  // namespace

bool TextoModificacao::Le(const std::string& arquivo, std::string& texto) {
    struct stat info {};
    if (stat(arquivo.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    Formata(info.st_mtime, texto);
    return true;
}

void TextoModificacao::Formata(long long segundos, std::string& texto) {
    // A file date keeps even seconds only.
    segundos -= ((segundos % 2) + 2) % 2;
    if (segundos != segundo_) {
        texto_ = FormataDataHora(std::chrono::system_clock::from_time_t(static_cast<time_t>(segundos)));
        segundo_ = segundos;
    }
    texto = texto_;
}

int CopiarPastaIncremental(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                           const std::string& raiz, const CicloBackup& ciclo, const OrigemNoCiclo& origem,
                           const Compactacao& compactacao, IndiceOrigem* indice) {
    return CopiarPastaCiclo(Modo::Incremental, contexto, caminho, destino, raiz, ciclo, origem, compactacao, indice);
}

int CopiarPastaDiferencial(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                           const std::string& raiz, const CicloBackup& ciclo, const OrigemNoCiclo& origem,
                           const Compactacao& compactacao, IndiceOrigem* indice) {
    return CopiarPastaCiclo(Modo::Diferencial, contexto, caminho, destino, raiz, ciclo, origem, compactacao, indice);
}

bool CopyFileIncremental(ContextoExecucao& contexto, const std::string& arquivo, const std::string& destino,
                         const CicloBackup& ciclo, const OrigemNoCiclo& origem, const Compactacao& compactacao) {
    return CopyFileCiclo(Modo::Incremental, contexto, arquivo, destino, ciclo, origem, compactacao);
}

bool CopyFileDiferencial(ContextoExecucao& contexto, const std::string& arquivo, const std::string& destino,
                         const CicloBackup& ciclo, const OrigemNoCiclo& origem, const Compactacao& compactacao) {
    return CopyFileCiclo(Modo::Diferencial, contexto, arquivo, destino, ciclo, origem, compactacao);
}

}  // namespace zel
