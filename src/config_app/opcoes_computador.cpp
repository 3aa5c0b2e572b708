/*
 * Makes sure that tb_opcoes has a row for the current computer id before the options are used. If
 * there is none, a default row is created, or the row of another id is copied and tasks and
 * accounts follow it. PreparaOpcoesComputador returns which case occurred, and MensagemBoasVindas
 * turns that into the greeting.
 */
#include "config_app/opcoes_computador.h"

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/data_module.h"
#include "shared/senha_login.h"

namespace zel {

InicioOpcoes PreparaOpcoesComputador(TDMConexao& modulo, const std::string& pastaPrograma) {
    ConexaoBanco& banco = modulo.FDConnection;
    const std::string id = modulo.IdComputador();
    banco.Open();
    InicioOpcoes inicio = InicioOpcoes::Existente;
    banco.Transacao([&] {
        // When the row exists nothing below runs, so rows of other ids stay where they are.
        if (!banco.Escalar("select count(*) from tb_opcoes where id_computador = ?", {Valor(id)}).AsInteger()) {
            // With several other rows the one with the lowest rowid is taken over; the rest are
            // deleted at the end without being copied.
            const Valor outro =
                banco.Escalar("select id_computador from tb_opcoes where id_computador <> ? order by rowid limit 1",
                              {Valor(id)});
            if (outro.Nulo()) {
                // The temporary root only root and the system group may write (never one every user may).
                banco.Executa(
                    "insert into tb_opcoes (id_computador, verificarversaoauto, dirtemp, emailsomenteerros, "
                    "compactacao_compressao, proxy, proxy_porta, audio, validade_logs) "
                    "values (?, 'X', ?, 'S', 5, 'N', 80, 'S', 90)",
                    {Valor(id), Valor(ComBarra(pastaPrograma) + kPastaTemporaria)});
                inicio = InicioOpcoes::Criada;
            } else {
                // Every column of the other row, under this id.
                std::string colunas;
                // The column names come from the table itself, name in field 1, so a column added
                // to the table later is copied too. For columns a and b the list is ", a, b",
                // which fits after id_computador in the insert and after "?" in the select.
                for (const auto& linha : banco.Consulta("pragma table_info(tb_opcoes)").linhas) {
                    const std::string nome = linha[1].AsString();
                    if (nome != "id_computador") colunas += ", " + nome;
                }
                banco.Executa("insert into tb_opcoes (id_computador" + colunas + ") select ?" + colunas +
                                  " from tb_opcoes where id_computador = ?",
                              {Valor(id), outro});
                // The login password cannot simply stay as copied: SenhaMovida converts it using
                // the old id. A null password means no login and stays null.
                const Valor senha = banco.Escalar("select senha from tb_opcoes where id_computador = ?", {Valor(id)});
                if (!senha.Nulo())
                    banco.Executa("update tb_opcoes set senha = ? where id_computador = ?",
                                  {Valor(SenhaMovida(senha.AsString(), outro.AsString())), Valor(id)});
                inicio = InicioOpcoes::Movida;
            }
            // Runs for a created row as well as a moved one. Rows with a null id_computador are
            // not touched, since a comparison with null is never true in SQL.
            for (const char* tabela :
                 {"tb_amazons3_contas", "tb_dropbox_contas", "tb_google_contas", "tb_onedrive_contas", "tb_tarefas"})
                banco.Executa(std::string("update ") + tabela + " set id_computador = ? where id_computador <> ?",
                              {Valor(id), Valor(id)});
            // Must come last, because the copy above still reads the old row.
            banco.Executa("delete from tb_opcoes where id_computador <> ?", {Valor(id)});
        }
    });
    banco.Close();
    return inicio;
}

std::string MensagemBoasVindas(InicioOpcoes inicio) {
    switch (inicio) {
        case InicioOpcoes::Criada: return "Bem vindo ao Zel Backup!";
        case InicioOpcoes::Movida: return "Bem vindo de volta ao Zel Backup!";
        default: return "";
    }
}

std::string UsuarioCadastrado(TDMConexao& modulo) {
    ConexaoBanco& banco = modulo.FDConnection;
    banco.Open();
    const Valor usuario =
        banco.Escalar("select usuario from tb_opcoes where id_computador = ?", {Valor(modulo.IdComputador())});
    banco.Close();
    return usuario.AsString();
}

}  // namespace zel
