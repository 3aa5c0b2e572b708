/*
 * Downloads the remote folders of a task's FTP sources into the work folder and moves them from
 * there into the run's archive. The phase loops over the source rows with one shared client; for
 * each row it works out the kind of copy and the local folder, downloads, compresses that folder
 * and deletes it. During the download the folder walker calls back into the visitor, which lists
 * remote folders, remembers size and date of the listed files, and transfers those the index does
 * not report as unchanged. The index must be open before the walk and closed before its pending
 * rows can be dropped, which happens when the source's folder did not get into the archive.
 * Failures become log lines and a count, so one bad source does not stop the next.
 */
#include "task_runner/copia_ftp.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

#include "shared/caminhos.h"
#include "shared/data_module.h"
#include "shared/ftp_client.h"
#include "shared/mask.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "task_runner/compactacao.h"
#include "task_runner/fases.h"
#include "task_runner/ftp_comum.h"
#include "task_runner/indice_origem.h"
#include "task_runner/percorre_pasta.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// The values tipo_backup has in the task row. Executa maps 3 to kFull and refuses other numbers,
// so code further down may treat "not full" as "one of the two cycle kinds".
constexpr int kFull = 0, kIncremental = 1, kDiferencial = 2;

// One path element from any text: letters, digits and ".-_@" kept, every other byte as %XX (so different texts
// never give the same element).
std::string ElementoSeguro(const std::string& texto) {
    std::string elemento;
    for (unsigned char c : texto) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '@') {
            elemento += static_cast<char>(c);
        } else {
            // Four bytes hold "%", two hex digits and the ending NUL. "%" is itself outside the
            // kept set and becomes "%25", so a text that already contains "%3A" cannot collide
            // with an escaped ":".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            elemento += hex;
        }
    }
    return elemento;
}

// The remote folder as "/a/b/" with single "/"; empty when an element is "." or "..", or it holds CR, LF or NUL.
std::string PastaRemota(const std::string& origem) {
    // The explicit length 3 puts the NUL into the search set; built from the bare literal, the
    // string would end before it.
    if (origem.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return "";
    std::string pasta = "/";
    std::size_t inicio = 0;
    // Empty elements are skipped, which merges repeated slashes: "a//b" yields "a", "" and "b" and
    // gives "/a/b/". For the last element find returns npos and min cuts it to the size, so inicio
    // ends one past the size and the loop stops. An empty text gives "/", the server's root.
    while (inicio <= origem.size()) {
        const std::size_t fim = std::min(origem.find('/', inicio), origem.size());
        const std::string elemento = origem.substr(inicio, fim - inicio);
        if (elemento == "." || elemento == "..") return "";
        if (!elemento.empty()) pasta += elemento + "/";
        inicio = fim + 1;
    }
    return pasta;
}

// The date and time of a listing entry as the index keeps it ("dd/mm/yyyy hh:nn:ss", local time).
std::string TextoDataFtp(const DataHoraFtp& data) {
    // An entry without a valid date still goes to the index, with empty text for the date and its
    // size beside it.
    if (!data.valida) return "";
    const DataHoraFtp d = HoraLocal(data);
    char texto[40];
    std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", d.dia, d.mes, d.ano, d.hora, d.minuto,
                  d.segundo);
    return texto;
}

bool ContemSemCaixa(const std::string& texto, const std::string& trecho) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // accented bytes have where char is signed.
    const auto it = std::search(texto.begin(), texto.end(), trecho.begin(), trecho.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != texto.end();
}

// Removes a source's work folder; only a folder below the work folder's "ftp" is touched.
void RemovePastaLocal(const std::string& pasta, const std::string& nomeTrabalho) {
    // Both paths are normalised before the prefix test, so "w/ftp/../x" becomes "w/x" and is
    // refused. The size test also refuses "w/ftp/" itself, which would take the folders of other
    // sources with it.
    const std::string base = SemBarraFinal(fs::path(nomeTrabalho).lexically_normal().string()) + "/ftp/";
    const std::string normal = fs::path(pasta).lexically_normal().string();
    if (normal.size() <= base.size() || normal.compare(0, base.size(), base) != 0) return;
    std::error_code erro;
    // The error code keeps remove_all from throwing; a folder that cannot be deleted is not
    // counted as an error of the source.
    fs::remove_all(normal, erro);
}

// The source being downloaded: its row, its kind and, for cycles, its index.
struct OrigemFtp {
    // A reference to the caller's row, which must outlive this object.
    const LinhaOrigemFtp& linha;
    int tipo = kFull;
    std::string servidor;    // host:port
    std::string raiz;        // the remote folder, "/a/b/"
    // Not owned: it points to the index that lives inside CopiaOrigemFtp::Baixa, so it must not be
    // used after that call returns. It stays null for a full copy.
    IndiceOrigem* indice = nullptr;
};

// The walk of one FTP source with the folder walker: lists over the client, downloads every file (or, in cycles,
// the new and changed ones) and writes the lines of its kind.
class VisitaFtp : public VisitaPasta {
public:
    VisitaFtp(ContextoExecucao& contexto, ClienteFtp& cliente, const OrigemFtp& origem, const CicloBackup& ciclo,
              const Compactacao& compactacao)
        : contexto_(contexto),
          painel_(contexto.painel),
          cliente_(cliente),
          origem_(origem),
          ciclo_(ciclo),
          compactacao_(compactacao) {}

    // PercorrePasta drives the walk: it gets its listings from Lista and hands results back
    // through the overrides below. Names refused in a listing never reach the walker, so their
    // count is added here. That count is not reset, so one object serves one walk.
    int Percorre(const std::string& local) {
        const FuncaoListagem lista = [this](const std::string& pasta, const std::string& mascara) {
            return Lista(pasta, mascara);
        };
        const int erros = PercorrePasta(origem_.raiz, "*.*", local, "", lista, *this);
        return erros + errosListagem_;
    }

    // The reason comes from mensagemListagem_, which Lista set just before, because the listing
    // itself carries only error flags. Returning 1 counts the folder once, however many files it
    // holds.
    int ListagemComErro(const std::string&, const std::string&, ListagemPasta& listagem) override {
        if (origem_.tipo != kFull) {
            painel_.AdicionaLinhaFase("[3] Erro desconhecido na cópia FTP " + Aspas(mensagemListagem_));
        } else if (listagem.erroAbertura) {
            painel_.AdicionaLinhaFase("[4] Erro desconhecido na alteração de diretório FTP " +
                                      Aspas(mensagemListagem_));
        } else {
            painel_.AdicionaLinhaFase("[3] Erro desconhecido na listagem FTP " + Aspas(mensagemListagem_));
        }
        painel_.RolaParaFim();
        painel_.ProcessaMensagens();
        listagem.entradas.clear();
        return 1;
    }

    int Arquivo(const std::string& pasta, const std::string& nome, const std::string& destino) override {
        // Lista stored the entry under the same text, folder plus name. The walker passes no size
        // or date, so a file not found in this map is passed over without an error.
        const auto it = entradas_.find(pasta + nome);
        if (it == entradas_.end()) return 0;
        const int64_t tamanho = it->second.tamanho;
        const std::string data = TextoDataFtp(it->second.modificacao);
        // The index key is relative to the source's root: with raiz "/a/b/" (5 characters), pasta
        // "/a/b/c/" and nome "x.txt", substr(5) gives "c/" and the key is "/c/x.txt". Changing
        // this form would make rows already in the index stop matching.
        const std::string chave = "/" + pasta.substr(origem_.raiz.size()) + nome;
        if (!DeveCopiar(chave, data, tamanho)) return 0;
        // Recording comes after a complete transfer. In the other order a failed file would count
        // as saved and be skipped by later runs.
        if (Transfere(pasta, nome, destino, tamanho) != 0) return 1;
        Registra(chave, data, tamanho);
        return 0;
    }

    int Excecao(const std::string&, const std::exception& erro) override {
        painel_.AdicionaLinhaFase(std::string(origem_.tipo == kFull ? "[2]" : "[3]") +
                                  " Erro desconhecido na cópia FTP " + Aspas(MensagemFtp(erro.what())));
        return 1;
    }

private:
    ListagemPasta Lista(const std::string& pasta, const std::string& mascara) {
        ListagemPasta listagem;
        if (origem_.tipo == kFull && pasta != origem_.raiz)
            painel_.AdicionaLinhaFase("Copiando subpasta: " + Aspas(pasta) + ".");
        ListagemFtp ftp;
        // The client's Lista takes no path, so the folder has to be changed first. The two steps
        // have separate handlers because ListagemComErro words a failed change and a failed
        // listing differently for full copies.
        try {
            cliente_.MudaPasta(pasta);
        } catch (const std::exception& e) {
            mensagemListagem_ = MensagemFtp(e.what());
            listagem.erroAbertura = 1;
            return listagem;
        }
        try {
            ftp = cliente_.Lista();
        } catch (const std::exception& e) {
            mensagemListagem_ = MensagemFtp(e.what());
            listagem.erroLeitura = 1;
            return listagem;
        }
        // Names that cannot be one path element are never used: each counts as a file that was not copied.
        for (const std::string& nome : ftp.recusadas) {
            painel_.AdicionaLinhaFase("Erro ao copiar arquivo " + Aspas(MensagemFtp(pasta + nome)) +
                                      " Nome inválido na listagem do FTP.");
            ++errosListagem_;
        }
        // Both forms accept names without a dot as well. Any other mask is tested against folder
        // names too, so a folder that does not match is not entered.
        const bool todos = mascara == "*.*" || mascara == "*";
        std::vector<EntradaPasta> pastas;
        for (const EntradaFtp& entrada : ftp.entradas) {
            if (!NomeFtpSeguro(entrada.nome) || (!todos && !CorrespondeMascara(mascara, entrada.nome))) continue;
            if (entrada.tipo == TipoEntradaFtp::Arquivo) {
                if (NomeFtpIgnorado(entrada.nome)) continue;
                // Keeps size and date for Arquivo. Entries that are neither file nor folder enter
                // neither the map nor the listing.
                entradas_[pasta + entrada.nome] = entrada;
                listagem.entradas.push_back({entrada.nome, DT_REG});
            } else if (entrada.tipo == TipoEntradaFtp::Pasta) {
                pastas.push_back({entrada.nome, DT_DIR});
            }
        }
        // The files of a folder before its subfolders.
        listagem.entradas.insert(listagem.entradas.end(), pastas.begin(), pastas.end());
        return listagem;
    }

    bool DeveCopiar(const std::string& chave, const std::string& data, int64_t tamanho) {
        // Without a full run to compare with, or without an index, there is nothing to prove a
        // file unchanged, so it is copied.
        if (origem_.tipo == kFull || ciclo_.idBackupFull <= 0 || origem_.indice == nullptr) return true;
        try {
            return !origem_.indice->SalvoSemAlteracao(ciclo_.idBackupFull, origem_.linha.id_tarefa_origem_ftp, chave,
                                                      data, std::to_string(tamanho));
        } catch (const std::exception&) {
            // A failed lookup costs a repeated download; answering false would leave a changed
            // file out of the backup.
            return true;
        }
    }

    // Rows pending until the run's archive is delivered; a failure here only means the file is copied again.
    void Registra(const std::string& chave, const std::string& data, int64_t tamanho) {
        if (origem_.tipo == kFull || origem_.indice == nullptr || ciclo_.idBackup <= 0 || ciclo_.idBackupFull <= 0)
            return;
        try {
            const int id = origem_.linha.id_tarefa_origem_ftp;
            // Incremental runs record what they copy, so the next run sees it as saved.
            // Differential runs record only during the cycle's full run. With full run 10, a file
            // changed before run 11 is recorded by an incremental 11 but not by a differential 11,
            // so a differential 12 copies it again.
            if (origem_.tipo == kIncremental) {
                origem_.indice->RegistraIncrementalFtp(ciclo_.idBackupFull, ciclo_.idBackup, id, chave, data,
                                                       std::to_string(tamanho));
            } else if (ciclo_.idBackupFull == ciclo_.idBackup) {
                origem_.indice->RegistraDiferencialFtp(ciclo_.idBackup, id, chave, data, std::to_string(tamanho));
            }
        } catch (const std::exception&) {
        }
    }

    void LinhaFalha(const std::string& pasta, const std::string& nome, const std::string& mensagem) {
        switch (origem_.tipo) {
            case kIncremental:
                painel_.AdicionaLinhaFase("[1] Erro ao copiar arquivo " + Aspas(nome) + " " + mensagem);
                break;
            case kDiferencial:
                painel_.AdicionaLinhaFase("Erro ao copiar arquivo " + Aspas(pasta + nome) + " " + mensagem);
                break;
            default:
                painel_.AdicionaLinhaFase("Erro ao copiar arquivo " + Aspas(pasta + nome) + " " + mensagem + ".");
        }
        painel_.RolaParaFim();
        painel_.ProcessaMensagens();
    }

    void LinhaIncompleto(const std::string& pasta, const std::string& nome, int64_t recebido, int64_t tamanho) {
        painel_.AdicionaLinhaFase(std::string(origem_.tipo == kIncremental ? "[2] " : "") + "Erro ao copiar arquivo " +
                                  Aspas(pasta + nome) + " ! O arquivo foi copiado parcialmente (" +
                                  std::to_string(recebido) + " de " + std::to_string(tamanho) +
                                  " bytes foram recebidos).");
    }

    // Downloads pasta + nome into destino (a work-tree folder). 0 when the file reached the work tree or the
    // archive complete.
    int Transfere(const std::string& pasta, const std::string& nome, const std::string& destino, int64_t tamanho) {
        const std::string local = destino + nome;
        std::error_code erro;
        // symlink_status examines the name itself, so a link to a regular file does not pass as
        // one and is left in place.
        if (fs::is_regular_file(fs::symlink_status(local, erro))) fs::remove(local, erro);
        try {
            cliente_.Baixa(pasta + nome, local, tamanho);
        } catch (const ErroFtp& e) {
            // The fallback depends on the words of the client's message: if that text changes,
            // files that cannot be created locally count as failures instead of going straight to
            // the archive. Other local errors do not take this path.
            if (e.Falha() == FalhaFtp::ArquivoLocal && ContemSemCaixa(e.what(), "cannot create file"))
                return TransfereParaArquivo(pasta, nome, destino, tamanho);
            LinhaFalha(pasta, nome, MensagemFtp(e.what()));
            return 1;
        } catch (const std::exception& e) {
            LinhaFalha(pasta, nome, MensagemFtp(e.what()));
            return 1;
        }
        const int64_t recebido = TamanhoArquivoBytes(local);
        if (recebido != tamanho) {
            LinhaIncompleto(pasta, nome, recebido, tamanho);
            // The partial file has to go, because whatever remains in the folder is compressed
            // with it later.
            fs::remove(local, erro);
            return 1;
        }
        return 0;
    }

    // A file that cannot be created in its work-tree folder: downloaded into a folder of its own at the work
    // folder's root and put straight into the archive, where it would have stood.
    int TransfereParaArquivo(const std::string& pasta, const std::string& nome, const std::string& destino,
                             int64_t tamanho) {
        const std::string& nomeTrabalho = ciclo_.nomeTrabalho;
        // This folder stands beside "ftp/", not inside it, so the later compression of the
        // source's folder does not pick the file up a second time. It is emptied before and after
        // use and holds one file at a time.
        const std::string avulsa = nomeTrabalho + "/ftp.avulsos/";
        const std::string local = avulsa + nome;
        std::error_code erro;
        fs::remove_all(avulsa, erro);
        // Starts as failure; only a file of the listed size that CompactaRAR accepted turns it
        // into 0.
        int resultado = 1;
        try {
            fs::create_directories(avulsa);
            cliente_.Baixa(pasta + nome, local, tamanho);
            const int64_t recebido = TamanhoArquivoBytes(local);
            if (recebido != tamanho) {
                LinhaIncompleto(pasta, nome, recebido, tamanho);
            } else if (CompactaRAR(contexto_, local, local, nomeTrabalho, CaminhoNoArquivo(destino), false, false,
                                   compactacao_)) {
                resultado = 0;
            }
        } catch (const std::exception& e) {
            const std::string mensagem = MensagemFtp(e.what());
            if (origem_.tipo == kFull) {
                LinhaFalha(pasta, nome, mensagem);
            } else {
                painel_.AdicionaLinhaFase("[1] Erro ao copiar arquivo " + Aspas(nome) + " " + mensagem);
            }
        }
        fs::remove_all(avulsa, erro);
        return resultado;
    }

    ContextoExecucao& contexto_;
    PainelExecucao& painel_;
    ClienteFtp& cliente_;
    const OrigemFtp& origem_;
    const CicloBackup& ciclo_;
    const Compactacao& compactacao_;
    std::map<std::string, EntradaFtp> entradas_;  // the listed files, by remote path
    std::string mensagemListagem_;
    int errosListagem_ = 0;
};

// One FTP source row into the archive; returns its errors (a failed download counts one).
class CopiaOrigemFtp {
public:
    CopiaOrigemFtp(ContextoExecucao& contexto, DadosTarefa& dados, const CicloBackup& ciclo,
                   const Compactacao& compactacao, ClienteFtp& cliente)
        : contexto_(contexto),
          painel_(contexto.painel),
          dados_(dados),
          ciclo_(ciclo),
          compactacao_(compactacao),
          cliente_(cliente) {}

    // Returns at most 2 for a row that gets as far as the download: Baixa reports 0 or 1 however
    // many files failed, and a failed compression adds one.
    int Executa(const LinhaOrigemFtp& linha) {
        const int tipoTarefa = dados_.tarefa.tipo_backup;
        // Full with direct compression downloads in full too: the archive gets the remote files either way.
        const int tipo = tipoTarefa == 3 ? kFull : tipoTarefa;
        // indice is left out of the initialiser and so stays null until Baixa has opened the
        // index.
        OrigemFtp origem{linha, tipo, ServidorFtp(linha.host, linha.porta), PastaRemota(linha.origem)};
        if (tipo != kFull && tipo != kIncremental && tipo != kDiferencial) {
            painel_.AdicionaLinhaFase("Erro ao copiar pasta do FTP " + Aspas(origem.servidor + linha.origem) +
                                      "! Tipo de backup " + std::to_string(tipoTarefa) + " não suportado.");
            return 1;
        }
        const std::string local = PastaLocalFtp(ciclo_.nomeTrabalho, linha);
        if (origem.raiz.empty() || local.empty()) {
            painel_.AdicionaLinhaFase("[3] Erro desconhecido na cópia FTP " +
                                      Aspas("Pasta do FTP inválida: " + MensagemFtp(linha.origem)));
            return 1;
        }
        std::error_code erro;
        fs::create_directories(local, erro);
        // The folder's existence decides, not the error code of the creation, so a folder that was
        // already there is accepted.
        if (!fs::is_directory(local, erro)) {
            painel_.AdicionaLinhaFase("[3] Erro desconhecido na cópia FTP " +
                                      Aspas("Não foi possível criar a pasta temporária " + local + "."));
            return 1;
        }

        // Errors here do not end the row: the files that did arrive are still compressed.
        int erros = Baixa(origem, local);

        std::error_code existe;
        if (!fs::is_directory(local, existe)) {
            painel_.AdicionaLinhaFase("Erro ao compactar pasta do FTP: " + Aspas(origem.servidor + origem.raiz) +
                                      " " + Aspas("Pasta temporária não encontrada."));
            ++erros;
            // The files of this source are not in the archive, so their pending rows must go;
            // otherwise the next run could take them for saved.
            DescartaIndice(origem);
        } else {
            std::string texto;
            if (!CompactacaoRARIndividual(contexto_, local, ciclo_.nomeTrabalho, true, false, compactacao_, texto)) {
                painel_.AdicionaLinhaFase("Erro ao compactar pasta do FTP: " + Aspas(origem.servidor + origem.raiz) +
                                          " " + Aspas(texto));
                ++erros;
                DescartaIndice(origem);
            }
        }
        // Runs after both outcomes and only once compression has ended, since the archive is made
        // from this folder.
        RemovePastaLocal(local, ciclo_.nomeTrabalho);
        return erros;
    }

private:
    std::string ArquivoIndice(const LinhaOrigemFtp& linha) const {
        return ArquivoIndiceOrigemFtp(contexto_.pastaPrograma, contexto_.dm.IdComputador(), dados_.tarefa.id_tarefa,
                                      linha.id_tarefa_origem_ftp);
    }

    // What this run recorded for a source that did not reach the archive is dropped.
    void DescartaIndice(const OrigemFtp& origem) {
        if (origem.tipo == kFull) return;
        try {
            // Works on the index file by path, after Baixa has finished with its own object. It
            // drops rows by the id of this run, so those of earlier runs remain.
            DescartaPendentes(ArquivoIndice(origem.linha), ciclo_.idBackup);
        } catch (const std::exception&) {
        }
    }

    // The download of one source; 1 when anything of it failed.
    int Baixa(OrigemFtp& origem, const std::string& local) {
        const LinhaOrigemFtp& linha = origem.linha;
        // Declared outside the try so that it outlives the walk that uses it through
        // origem.indice. For a full copy it is never opened.
        IndiceOrigem indice(true);
        try {
            if (origem.tipo != kFull) {
                try {
                    indice.Abre(ArquivoIndice(linha));
                    indice.IniciaTransacao();
                    origem.indice = &indice;
                } catch (const std::exception& e) {
                    FuncaoOnException(e, origem.tipo == kIncremental ? "CopiarFtpIncremental" : "CopiarFtpDiferencial");
                    painel_.AdicionaLinhaFase("Erro ao criar tabela de indexação " + Aspas(MensagemFtp(e.what())));
                    // Without its index an FTP source is not downloaded at all, whereas a folder
                    // source is then copied whole.
                    return 1;
                }
            }
            int erros = 0;
            cliente_.Configura(ConfiguracaoDaLinha(linha.host, linha.porta, linha.login, linha.senha, linha.passivo,
                                                   dados_.opcoes, contexto_.ajustes.limites));
            MostraProgressoTransferencia(cliente_, painel_);
            try {
                // Caught on its own so that the line can name the server. The walk is then
                // skipped, but the disconnect and the closing of the index below still run.
                cliente_.Conecta();
            } catch (const std::exception& e) {
                ++erros;
                painel_.AdicionaLinhaFase("Erro ao conectar-se ao FTP " + Aspas(origem.servidor) + "! " +
                                          MensagemFtp(e.what()));
            }
            if (cliente_.Conectado()) erros += Percorre(origem, local);
            cliente_.Desconecta();
            // Closed explicitly so that a failure to close reaches the handler below and counts as
            // an error.
            indice.Fecha();
            return erros > 0 ? 1 : 0;
        } catch (const std::exception& e) {
            // The client is shared with the next row, so the connection is ended on this path as
            // well.
            cliente_.Desconecta();
            FuncaoOnException(e, origem.tipo == kFull ? "CopiarFtp"
                                 : origem.tipo == kIncremental ? "CopiarFtpIncremental"
                                                               : "CopiarFtpDiferencial");
            painel_.AdicionaLinhaFase(std::string(origem.tipo == kFull ? "[3]" : "[1]") +
                                      " Erro desconhecido na cópia FTP " + Aspas(MensagemFtp(e.what())));
            return 1;
        }
    }

    int Percorre(const OrigemFtp& origem, const std::string& local) {
        VisitaFtp visita(contexto_, cliente_, origem, ciclo_, compactacao_);
        const std::string pasta = origem.servidor + origem.raiz;
        if (origem.tipo == kFull) {
            painel_.AdicionaLinhaFase("Copiando pasta: " + Aspas(pasta));
            const int erros = visita.Percorre(local);
            painel_.AdicionaLinhaFase(erros == 0 ? "Pasta copiada do FTP." : "Erro ao copiar pasta do FTP.");
            return erros;
        }
        try {
            // For the cycle kinds a missing root folder gets its own line and ends the source
            // before the walk. A full copy leaves that to the first listing, which reports it
            // through ListagemComErro.
            cliente_.MudaPasta(origem.raiz);
        } catch (const std::exception&) {
            painel_.AdicionaLinhaFase("O arquivo não foi encontrado no FTP " + Aspas(pasta) + "!");
            return 1;
        }
        painel_.AdicionaLinhaFase("Copiando pasta do FTP " + Aspas(pasta));
        const int erros = visita.Percorre(local);
        painel_.AdicionaLinhaFase("Pasta copiada do FTP.");
        return erros;
    }

    ContextoExecucao& contexto_;
    PainelExecucao& painel_;
    DadosTarefa& dados_;
    const CicloBackup& ciclo_;
    const Compactacao& compactacao_;
    ClienteFtp& cliente_;
};

}  // namespace

// Exact and case-sensitive comparison. Lista applies it to files only, so a folder with one of
// these names is still entered.
bool NomeFtpIgnorado(const std::string& nome) {
    return nome == ".profile" || nome == ".viminfo" || nome == ".bashrc" || nome == ".bash_logout" ||
           nome == ".bash_history";
}

std::string PastaLocalFtp(const std::string& nomeTrabalho, const LinhaOrigemFtp& linha) {
    const std::string remota = PastaRemota(linha.origem);
    // An empty result makes Executa refuse the row before anything is created.
    if (remota.empty() || nomeTrabalho.empty()) return "";
    // remota begins with "/", so no separator is added. Work folder "/w/", host "h", port 21,
    // login "u:1" and origem "a" give "/w/ftp/h_21_u%3A1/a/". Two rows with the same server, login
    // and folder share this path, which works because rows run one after another and each removes
    // its folder.
    return SemBarraFinal(nomeTrabalho) + "/ftp/" +
           ElementoSeguro(linha.host + "_" + std::to_string(linha.porta) + "_" + linha.login) + remota;
}

int CopiaArquivosFtp(ContextoExecucao& contexto, DadosTarefa& dados, const CicloBackup& ciclo) {
    if (dados.origensFtp.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        // A copy of the rows, so the references held while a row runs stay valid even if dados
        // changes meanwhile.
        const std::vector<LinhaOrigemFtp> origens = dados.origensFtp;
        const Compactacao compactacao = CompactacaoDaTarefa(dados.opcoes);
        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início das cópia FTP para pasta temporária:");
        painel.RolaParaFim();
        painel.ProcessaMensagens();

        ClienteFtp cliente;
        CopiaOrigemFtp copia(contexto, dados, ciclo, compactacao, cliente);
        for (const LinhaOrigemFtp& linha : origens) {
            // A handler inside the loop: an exception that escapes one row counts as one error,
            // and the progress step below still happens for it.
            try {
                erros += copia.Executa(linha);
            } catch (const std::exception& e) {
                ++erros;
                painel.AdicionaLinhaFase("[1] Erro desconhecido na cópia FTP " + Aspas(MensagemFtp(e.what())));
            }
            painel.RolaParaFim();
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }

        painel.AdicionaLinha("Fim das cópia FTP para pasta temporária: " + std::to_string(erros) + " erros.");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
    } catch (const std::exception& e) {
        // Reached when something outside the rows fails, such as reading the compression options;
        // the errors counted so far are kept and one is added.
        ++erros;
        FuncaoOnException(e, "CopiaArquivosFtp");
    }
    return erros;
}

}  // namespace zel
