// PostgreSQL sources: pg_dump in its custom format, with the optional schema switch.
#include <map>

#include "shared/lista_bancos.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/dump_padrao.h"

namespace zel {

namespace {

// libpq reads PGUSER and PGPASSWORD, so psql and pg_dump share this map. The version query depends
// on PGUSER, as it passes no "-U".
std::map<std::string, std::string> Credenciais(const std::string& usuario, const std::string& senha) {
    return {{"PGUSER", usuario}, {"PGPASSWORD", senha}};
}

// pg_dump or psql with the user and password in its environment; every output line.
SaidaFerramenta ExecutaBackupPGAguarda(const std::vector<std::string>& argv, const std::string& usuario,
                                       const std::string& senha) {
    return ExecutaFerramenta(argv, Credenciais(usuario, senha));
}

std::string PsqlVersionDatabase(const std::string& psql, const std::string& host, const std::string& porta,
                                const std::string& usuario, const std::string& senha, const std::string& banco) {
    // "-X" skips the user's psqlrc, whose output settings could shift the lines counted below.
    // "-w" forbids a password prompt, which nobody could answer in an unattended run.
    const SaidaFerramenta saida =
        ExecutaBackupPGAguarda({psql, "-X", "-w", "-h", host, "-p", porta, "-d", ConexaoBancoPostgreSQL(banco), "-c",
                                "select setting from pg_settings where name like '%version';"},
                               usuario, senha);
    const std::vector<std::string> linhas = LinhasDoTexto(saida.texto);
    // psql prints the title, a rule of dashes and then the rows, so index 2 is the first row:
    // "setting", "-----", "16.2" gives "16.2". Shorter output holds no row, and indexing it would
    // read past the end.
    if (!saida.Terminou() || linhas.size() < 3) return "";
    return Trim(linhas[2]);
}

class MotorPostgreSQL : public MotorDump {
public:
    std::vector<std::string> TodosBancos(const OrigemDump& dump, std::string& erro, int&) override {
        const LinhaOrigemBanco& o = dump.origem;
        return ListaBancosPostgreSQL(o.banco_path_sgdb, o.banco_host, o.banco_porta, o.banco_login, o.banco_senha,
                                     erro);
    }

    NomesDump Nomes(const OrigemDump& dump, const std::string& banco) override {
        return NomesDumpServidor(dump.nomeTrabalho, dump.origem.banco_host, dump.origem.banco_porta, banco);
    }

    std::string Identificacao(const OrigemDump& dump, const std::string& banco) override {
        return "PostgreSQL - " + Aspas(dump.origem.banco_host + ":" + banco);
    }

    std::string LinhaCopiando(const OrigemDump& dump, const std::string& banco, size_t numero, size_t total) override {
        // Without a schema the shared line with its running number is used; with one, the line
        // names the schema instead and the number and total are dropped.
        if (dump.origem.banco_schema.empty()) return MotorDump::LinhaCopiando(dump, banco, numero, total);
        return "Copiando banco: PostgreSQL - " +
               Aspas(dump.origem.banco_host + ":" + banco + " [schemas: " + dump.origem.banco_schema + "]");
    }

    int CopiaBanco(const OrigemDump& dump, const std::string& banco, const NomesDump& nomes) override {
        const LinhaOrigemBanco& o = dump.origem;
        std::string pgDump;
        if (!FerramentaPronta(dump, *this, banco, o.banco_path_sgdb, &pgDump)) return 1;
        dump.contexto.painel.AdicionaLinha(
            "     " + ObtemVersaoBancoPG(pgDump, o.banco_host, o.banco_porta, o.banco_login, o.banco_senha, banco));
        const std::string arquivo = nomes.base + ".backup";
        std::vector<std::string> argv;
        try {
            // "-F c" writes the custom format, which pg_restore reads. "-b" matters once a schema
            // is chosen below, because pg_dump then leaves large objects out unless asked. "-w"
            // makes a missing password an error instead of a wait.
            argv = {pgDump, "-v", "-w", "-h", o.banco_host, "-p", std::to_string(o.banco_porta), "-U", o.banco_login,
                    "-F", "c", "-b", "-f", arquivo};
            // An empty schema field adds no "-n", so the whole database is dumped. Otherwise the
            // field goes to pg_dump unchanged as one pattern.
            if (!o.banco_schema.empty()) {
                argv.push_back("-n");
                argv.push_back(o.banco_schema);
            }
            // As the text starts with "dbname=", a database whose name begins with "-" is not read
            // as an option.
            argv.push_back(ConexaoBancoPostgreSQL(banco));
        } catch (const std::exception& e) {
            LinhaDump(dump, "Erro ao criar o script de backup: " + TextoExcecao(e));
            return 1;
        }
        const SaidaFerramenta saida = ExecutaBackupPGAguarda(argv, o.banco_login, o.banco_senha);
        LinhaDump(dump, "Tamanho do arquivo de backup: " + TamanhoArquivoFormatado(arquivo));
        // template0 normally refuses connections, so pg_dump cannot copy it. It is passed as good
        // whatever the tool returned, so that a source backing up all databases does not end in an
        // error each time.
        const bool bom = (saida.Terminou() && TamanhoArquivoBytes(arquivo) > 0) || banco == "template0";
        // The whole output is handed over as detail, without the cut to ten lines that the MySQL
        // dump makes.
        return ConcluiDump(dump, arquivo, bom, argv, saida, LinhasDoTexto(saida.texto),
                           {"Sucesso na cópia PostgreSQL", "Erro ao compactar o backup!", "Erro na cópia PostgreSQL!"});
    }
};

}  // namespace

std::string ConexaoBancoPostgreSQL(const std::string& banco) {
    std::string valor;
    for (const char c : banco) {
        // Inside a quoted connection value, libpq wants a backslash before a quote or a backslash.
        // The name d'agua becomes dbname='d\'agua'; unescaped, the quote would end the value early
        // and the rest would be read as further settings.
        if (c == '\'' || c == '\\') valor += '\\';
        valor += c;
    }
    return "dbname='" + valor + "'";
}

std::string ObtemVersaoBancoPG(const std::string& ferramenta, const std::string& host, int porta,
                               const std::string& usuario, const std::string& senha, const std::string& banco) {
    const std::string prefixo = "Versão do banco: ";
    try {
        std::string psql;
        // ferramenta is the resolved pg_dump; psql is looked for beside it, and without it the
        // dump goes on with the bare prefix.
        if (VerificaFerramenta(ProgramaVizinho(ferramenta, "psql"), &psql) != EstadoFerramenta::Confiavel)
            return prefixo;
        return prefixo + PsqlVersionDatabase(psql, host, std::to_string(porta), usuario, senha, banco);
    } catch (const std::exception&) {
        // Building the arguments or running psql may throw; the dump does not depend on the
        // version, so the line is simply left without one.
        return prefixo;
    }
}

int CompactaBancoPostgreSQL(const OrigemDump& dump) {
    MotorPostgreSQL motor;
    return ExecutaDumps(dump, motor);
}

}  // namespace zel
