#pragma once
// What the FTP source and destination phases share: the client's settings from a row and the options row, its
// progress on the item bar, and the texts of their run-log lines.
#include <string>

#include "shared/ftp_client.h"
#include "shared/task_model.h"
#include "task_runner/painel_execucao.h"

namespace zel {

// Host, port, login, passive mode and the options row's proxy; transfers that stay silent 30 s fail, and every
// operation runs under the installation's limits.
ConfiguracaoFtp ConfiguracaoDaLinha(const std::string& host, int porta, const std::string& login,
                                    const std::string& senha, const std::string& passivo, const LinhaOpcoes& opcoes,
                                    const LimitesRemotos& limites);

// Transfers of the client move the item bar: its maximum is the announced size, its position the bytes so far.
void MostraProgressoTransferencia(ClienteFtp& cliente, PainelExecucao& painel);

// host + ":" + port, as every FTP line names a server (as one line).
std::string ServidorFtp(const std::string& host, int porta);

// An exception's message as one line (CR LF and lone CR or LF become blanks, NUL is dropped).
std::string MensagemFtp(const std::string& mensagem);

}  // namespace zel
