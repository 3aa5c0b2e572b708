// SQL Server sources: a BACKUP DATABASE statement run by sqlcmd into a .bak file of the work folder.
#include "shared/lista_bancos.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/dump_padrao.h"

namespace zel {

namespace {

std::string MSSQLVersionDatabase(const std::string& sqlcmd, const std::string& host, const std::string& porta,
                                 const std::string& usuario, const std::string& senha) {
    // "-Q" runs the query and ends sqlcmd, where "-q" would keep it open. sqlcmd reads
    // SQLCMDPASSWORD from the environment, so no "-P" shows the password in the process list.
    const SaidaFerramenta saida = ExecutaFerramenta({sqlcmd, "-S", EnderecoSQLServer(host, porta), "-U", usuario, "-Q",
                                                     "SELECT SERVERPROPERTY('productversion') as versao;"},
                                                    {{"SQLCMDPASSWORD", senha}});
    const std::vector<std::string> linhas = LinhasDoTexto(saida.texto);
    // sqlcmd prints the column title, a line of dashes and the value, so the value is at index 2.
    // Fewer lines mean that no value came back.
    if (!saida.Terminou() || linhas.size() < 3) return "";
    return Trim(linhas[2]);
}

// The client: the source's tool, or sqlcmd from the search path.
std::string Sqlcmd(const LinhaOrigemBanco& origem) {
    return origem.banco_path_sgdb.empty() ? "sqlcmd" : origem.banco_path_sgdb;
}

class MotorSQLServer : public MotorDump {
public:
    std::vector<std::string> TodosBancos(const OrigemDump& dump, std::string& erro, int&) override {
        const LinhaOrigemBanco& o = dump.origem;
        // The listing goes through the same choice of client as CopiaBanco, so an empty tool path
        // works for both.
        return ListaBancosSQLServer(Sqlcmd(o), o.banco_host, o.banco_porta, o.banco_login, o.banco_senha, erro);
    }

    NomesDump Nomes(const OrigemDump& dump, const std::string& banco) override {
        return NomesDumpServidor(dump.nomeTrabalho, dump.origem.banco_host, dump.origem.banco_porta, banco);
    }

    std::string Identificacao(const OrigemDump& dump, const std::string& banco) override {
        return "SQL Server - " + Aspas(dump.origem.banco_host + ":" + banco);
    }

    int CopiaBanco(const OrigemDump& dump, const std::string& banco, const NomesDump& nomes) override {
        const LinhaOrigemBanco& o = dump.origem;
        std::string sqlcmd;
        // sqlcmd receives the resolved path, and both the version query and the backup run exactly
        // that program.
        if (!FerramentaPronta(dump, *this, banco, Sqlcmd(o), &sqlcmd)) return 1;
        dump.contexto.painel.AdicionaLinha(
            "     " + ObtemVersaoBancoSQ(sqlcmd, o.banco_host, o.banco_porta, o.banco_login, o.banco_senha, banco));
        // BACKUP DATABASE writes its file from the server process, while the size is checked from
        // here. Server and runner must therefore reach the same folder under the same path.
        const std::string arquivo = nomes.base + ".bak";
        // -b: an error ends sqlcmd with a non-zero status; -x: no sqlcmd variable is expanded inside the statement.
        std::vector<std::string> linhas;
        // The tool's result rests on the exit status, which is why "-b" cannot be dropped. For
        // tempdb the statement is sent too, but the condition below ignores how it ended.
        const bool rodou =
            ExecutaComandoRetornoMemo({sqlcmd, "-S", EnderecoSQLServer(o.banco_host, o.banco_porta), "-U",
                                       o.banco_login, "-b", "-x", "-Q", ComandoBackupSQLServer(banco, arquivo)},
                                      {{"SQLCMDPASSWORD", o.banco_senha}}, linhas);
        // tempdb cannot be backed up: it is passed over as copied.
        if (banco != "tempdb" && (!rodou || TamanhoArquivoBytes(arquivo) <= 0)) {
            LinhaDump(dump, "Erro na cópia SQL Server!");
            LinhaDump(dump, "Detalhes do Erro: ");
            LinhasDetalhe(dump, linhas);
            return 1;
        }
        LinhaDump(dump, "Tamanho do arquivo de backup: " + TamanhoArquivoFormatado(arquivo));
        // The file stays in the work folder, where the driver's compression takes it again.
        if (banco == "tempdb" || AdicionaDumpAoArquivo(dump, arquivo)) {
            // For tempdb the test above stops at the name, so nothing is added to the archive,
            // where there would be no file to add.
            LinhaDump(dump, "Sucesso na cópia SQL Server");
            return 0;
        }
        // Here the backup itself worked and only the archive step failed, so the tool's output is
        // not shown as detail.
        LinhaDump(dump, "Erro na copia SQL Server!");
        return 1;
    }
};

}  // namespace

std::string ComandoBackupSQLServer(const std::string& banco, const std::string& arquivo) {
    std::string nome = banco;
    // Within brackets a closing one is written twice: the name a]b becomes [a]]b]. Left single, it
    // would end the name and the rest would be read as SQL.
    TrocaTodos(nome, "]", "]]");
    std::string caminho = arquivo;
    // The quote in the path follows the same rule: /x/d'agua.bak becomes N'/x/d''agua.bak'. The N
    // prefix makes it a Unicode string, so accented folder names survive.
    TrocaTodos(caminho, "'", "''");
    return "BACKUP DATABASE [" + nome + "] TO DISK = N'" + caminho + "'";
}

std::string ObtemVersaoBancoSQ(const std::string& sqlcmd, const std::string& host, int porta,
                               const std::string& usuario, const std::string& senha, const std::string&) {
    try {
        // sqlcmd serves as both dump tool and query client, so unlike the PostgreSQL and MySQL
        // versions no neighbouring program is looked up; the caller passes the path already
        // resolved.
        return "Versão do banco: " + MSSQLVersionDatabase(sqlcmd, host, std::to_string(porta), usuario, senha);
    } catch (const std::exception&) {
        return "";
    }
}

// The engine has no fields of its own, so a local object per source is enough; what it needs
// arrives through dump in each call.
int CompactaBancoSQLServer(const OrigemDump& dump) {
    MotorSQLServer motor;
    return ExecutaDumps(dump, motor);
}

}  // namespace zel
