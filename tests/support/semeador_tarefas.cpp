#include "support/semeador_tarefas.h"

#include <sys/statvfs.h>

#include <cstdint>
#include <stdexcept>

namespace zel::teste {

std::string IdComputadorDaPasta(const std::string& pasta) {
    struct statvfs estado {};
    if (statvfs(pasta.c_str(), &estado) != 0) throw std::runtime_error("statvfs falhou em " + pasta);
    return std::to_string(static_cast<uint32_t>(estado.f_fsid & 0xFFFFFFFFu));
}

void SemeadorTarefas::Opcoes(const std::string& dirtemp, const std::string& emailsomenteerros, int compressao) {
    banco_.Executa(
        "insert into tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
        "proxy_porta, verificarversaoauto, audio) values (?, ?, ?, ?, 'N', 0, 'N', 'N')",
        {computador_, dirtemp, emailsomenteerros, compressao});
}

int SemeadorTarefas::Construtor::Grava() {
    Conexao& banco = semeador_.banco_;
    if (removeCiclo_ < 0) {
        banco.Executa(
            "insert into tb_tarefas (id_tarefa, id_computador, nome, status, manter_copias, tipo_backup) "
            "values (?, ?, ?, ?, ?, ?)",
            {id_ ? Valor(id_) : Valor(), computador_, nome_, status_, manter_, tipo_});
    } else {
        banco.Executa(
            "insert into tb_tarefas (id_tarefa, id_computador, nome, status, manter_copias, tipo_backup, "
            "incremental_ciclo_remover) values (?, ?, ?, ?, ?, ?, ?)",
            {id_ ? Valor(id_) : Valor(), computador_, nome_, status_, manter_, tipo_, removeCiclo_ ? "S" : "N"});
    }
    const int id = static_cast<int>(banco.UltimoId());
    for (const auto& origem : origens_) semeador_.Origem(id, origem);
    for (const auto& destino : destinos_) semeador_.Destino(id, destino);
    return id;
}

int SemeadorTarefas::Origem(int tarefa, const std::string& origem) {
    banco_.Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, ?)", {tarefa, origem});
    return static_cast<int>(banco_.UltimoId());
}

int SemeadorTarefas::Destino(int tarefa, const std::string& destino) {
    banco_.Executa("insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, ?)", {tarefa, destino});
    return static_cast<int>(banco_.UltimoId());
}

int SemeadorTarefas::OrigemFtp(int tarefa, const std::string& origem, const LoginFtpSemeado& l) {
    banco_.Executa(
        "insert into tb_tarefas_origens_ftp (id_tarefa, host, porta, login, senha, passivo, origem) "
        "values (?, ?, ?, ?, ?, ?, ?)",
        {tarefa, l.host, l.porta, l.usuario, l.senha, l.passivo, origem});
    return static_cast<int>(banco_.UltimoId());
}

int SemeadorTarefas::DestinoFtp(int tarefa, const std::string& diretorio, const LoginFtpSemeado& l) {
    banco_.Executa(
        "insert into tb_tarefas_destinos_ftp (id_tarefa, host, porta, login, senha, passivo, diretorio) "
        "values (?, ?, ?, ?, ?, ?, ?)",
        {tarefa, l.host, l.porta, l.usuario, l.senha, l.passivo, diretorio});
    return static_cast<int>(banco_.UltimoId());
}

int SemeadorTarefas::Evento(const std::string& tabela, int tarefa, const std::string& evento,
                            const std::string& parametros, int indice) {
    if (tabela != "antes" && tabela != "depois") throw std::invalid_argument("tabela de eventos: " + tabela);
    banco_.Executa("insert into tb_tarefas_eventos_" + tabela +
                       " (id_tarefa, evento, parametros, esperar_minutos, indice) values (?, ?, ?, 1, ?)",
                   {tarefa, evento, parametros, indice});
    return static_cast<int>(banco_.UltimoId());
}

int SemeadorTarefas::CopiaGuardada(int tarefa, const std::string& coluna, int destino, const std::string& nome) {
    if (coluna != "id_tarefa_destino_p" && coluna != "id_tarefa_destino_ftp")
        throw std::invalid_argument("coluna de destino: " + coluna);
    banco_.Executa("insert into tb_tarefas_arquivos (id_tarefa, " + coluna +
                       ", data_hora, nomearquivobkp, tamanho) values (?, ?, '2024-01-01 00:00:00', ?, 10)",
                   {tarefa, destino, nome});
    return static_cast<int>(banco_.UltimoId());
}

}  // namespace zel::teste
