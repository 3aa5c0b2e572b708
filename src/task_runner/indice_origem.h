#pragma once
// The index file of one file source of an incremental or differential task: the files that the cycle saved, with
// the modification text each had when it was saved.
//
// Rows of the cycle carry the id of the cycle's full row. A run writes its rows as pending, under the negative id
// of its own run row; they are ignored by every lookup until ConfirmaIndice folds them into the cycle, which the
// driver does only once the run's archive reached its destinations.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <cstdint>

#include "shared/arquivos_indice.h"
#include "shared/database.h"

namespace zel {

class IndiceOrigem {
public:
    // How the file was found by Abre.
    enum class Estado { Existente, Criado, Recriado };

    // ftp: the index of an FTP source: its rows name the source in id_tarefa_origem_ftp and keep the listed size
    // in md5, which the lookup compares too.
    explicit IndiceOrigem(bool ftp = false);
    ~IndiceOrigem();  // commits an open transaction
    IndiceOrigem(const IndiceOrigem&) = delete;
    IndiceOrigem& operator=(const IndiceOrigem&) = delete;

    // Opens the file (created when missing, with its table and indexes). A file that is not a sound index is
    // deleted and created anew: Recriado, with the reason in Motivo(). Throws ErroBanco when no index can be
    // opened at all.
    void Abre(const std::string& caminho);
    void Fecha();
    bool Aberto() const;
    Estado EstadoAbertura() const { return estado_; }
    const std::string& Motivo() const { return motivo_; }

    // The run's statements go into one transaction, committed by ConcluiTransacao (or Fecha). A transaction that
    // cannot start leaves each statement on its own.
    void IniciaTransacao();
    void ConcluiTransacao();

    // The cycle saved the file with this modification text: a row of the full row id, source id, text and path
    // with sucesso_copia 'S'.
    bool SalvoSemAlteracao(int idBackupFull, int idOrigem, std::string_view arquivo, std::string_view data);
    // Reads the rows that lookup would find for this cycle and source in one query; the lookups for them are then
    // answered from memory (the rows this run writes are pending and never looked up).
    void CarregaSalvos(int idBackupFull, int idOrigem);
    // The same for an FTP source, whose size must match too.
    bool SalvoSemAlteracao(int idBackupFull, int idOrigem, std::string_view arquivo, std::string_view data,
                           std::string_view tamanho);
    // The rows of an FTP source, with the listed size.
    void RegistraIncrementalFtp(int idBackupFull, int idBackup, int idOrigem, const std::string& arquivo,
                                const std::string& data, const std::string& tamanho);
    void RegistraDiferencialFtp(int idBackup, int idOrigem, const std::string& arquivo, const std::string& data,
                                const std::string& tamanho);
    // A copied file, pending under the run: acao 1 when the cycle already holds the path, else 0. md5 is the empty
    // text for folder sources (comMd5) and NULL for single files.
    void RegistraIncremental(int idBackupFull, int idBackup, int idOrigem, const std::string& arquivo,
                             const std::string& data, bool comMd5);
    // A file copied by a differential full run, pending under the run, acao 0.
    void RegistraDiferencial(int idBackup, int idOrigem, const std::string& arquivo, const std::string& data,
                             bool comMd5);

private:
    struct Comandos;
    void AbreUmaVez(const std::string& caminho, bool existia);

    Conexao conexao_;
    std::unique_ptr<Comandos> comandos_;
    bool ftp_ = false;
    Estado estado_ = Estado::Existente;
    std::string motivo_;
    bool emTransacao_ = false;
    // The rows read by CarregaSalvos: "path\0text" keys in blocks that never move (a growing buffer would hold
    // two copies while it grows), and their places, sorted.
    struct Salvos {
        static constexpr uint32_t kBitsBloco = 20;
        static constexpr uint32_t kBloco = 1u << kBitsBloco;
        int idBackupFull = 0;
        int idOrigem = 0;
        std::vector<std::unique_ptr<char[]>> blocos;
        uint32_t usadoNoUltimo = kBloco;
        std::vector<std::pair<uint32_t, uint32_t>> lugares;  // block and offset in it, length
        std::string busca;                                   // the key being looked up
        // False for a key longer than a block, which is left out (its file is then copied again).
        bool Adiciona(std::string_view arquivo, std::string_view data);
        std::string_view Chave(const std::pair<uint32_t, uint32_t>& lugar) const {
            return {blocos[lugar.first >> kBitsBloco].get() + (lugar.first & (kBloco - 1)), lugar.second};
        }
    };
    std::unique_ptr<Salvos> salvos_;
};

// The run's pending rows become the cycle's: rows of the cycle for the same paths are replaced by them. Pending
// rows of earlier runs that never confirmed are dropped. Throws ErroBanco on failure; a missing file is left alone.
void ConfirmaIndice(const std::string& caminho, int idBackupFull, int idBackup);
// Drops the run's pending rows (what it copied did not reach the archive). Throws ErroBanco on failure; a missing
// file is left alone.
void DescartaPendentes(const std::string& caminho, int idBackup);

}  // namespace zel
