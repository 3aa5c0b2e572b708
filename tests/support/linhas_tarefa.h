#pragma once
// New rows of a task's lists (key -1, as the editor adds them) for tests that build a DadosTarefa.
#include <array>
#include <string>

#include "shared/task_model.h"

namespace zel::teste {

LinhaAgenda NovaAgenda(const std::string& horario, const std::array<bool, 7>& dias);
LinhaOrigemArquivo NovaOrigem(const std::string& origem);
// An engine's source of one database; banco_backup_todos 'N'.
LinhaOrigemBanco NovaOrigemBanco(int sgbd, const std::string& host, const std::string& banco,
                                 const std::string& senha = "s");
LinhaOrigemFtp NovaOrigemFtp(const std::string& host, int porta, const std::string& origem,
                             const std::string& login = "u", const std::string& senha = "s",
                             const std::string& passivo = "S");
LinhaDestinoPasta NovoDestinoPasta(const std::string& destino);
LinhaDestinoFtp NovoDestinoFtp(const std::string& host, int porta, const std::string& diretorio,
                               const std::string& login = "u", const std::string& senha = "s",
                               const std::string& passivo = "S");
// conta: the account column of the row's kind and the account's id (none for the own cloud).
LinhaDestinoNuvem NovoDestinoNuvem(int idNuvem, const std::string& destino, int LinhaDestinoNuvem::*conta = nullptr,
                                   int idConta = 0);
LinhaEvento NovoEvento(const std::string& evento, const std::string& parametros = "", int minutos = 0,
                       int indice = 1);

}  // namespace zel::teste
