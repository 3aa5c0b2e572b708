#pragma once
// FTP destinations (the phase ExecutaCopiasFTP is declared in fases.h).
#include <cstdint>
#include <string>

#include "shared/ftp_client.h"
#include "shared/task_model.h"
#include "task_runner/destino.h"

namespace zel {

// Attempts of one upload and the wait between them (scaled by the run's wait).
inline constexpr int kTentativasFtp = 50;
inline constexpr int kEsperaTentativaFtpMs = 30000;

// A row of tb_tarefas_destinos_ftp. The upload goes through the phase's client; removals open a connection of their
// own, kept for the removals of one destination.
class DestinoFtp : public Destino {
public:
    DestinoFtp(const LinhaDestinoFtp& linha, const LinhaOpcoes& opcoes, const LimitesRemotos& limites,
               ClienteFtp& cliente);
    ~DestinoFtp() override;

    ChaveDestino Chave() const override;
    std::string NomeLog() const override;
    std::string CopiaLog(const std::string& nome) const override { return linha_.diretorio + nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    // Deletes diretorio + nome; Removida when the server no longer has it (also when it was deleted by hand).
    Remocao Remove(const std::string& nome) override;

    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    std::string LinhaCicloNaoRemovido(const std::string& nome) const override;

private:
    LinhaDestinoFtp linha_;
    LinhaOpcoes opcoes_;
    LimitesRemotos limites_;
    ClienteFtp& cliente_;
    ClienteFtp remocao_;
    bool remocaoConectada_ = false;
    std::string erroRemocao_;  // the message of the last removal that raised
};

// A byte count for the log: "n bytes", then kb, mb and gb rounded to the nearest (halves to even).
std::string FormataTamanhoArquivos(int64_t n);

}  // namespace zel
