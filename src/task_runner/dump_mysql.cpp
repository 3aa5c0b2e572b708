// MySQL and MariaDB sources: mysqldump with the routines, into one .sql file per database.
#include <map>

#include "shared/lista_bancos.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/dump_padrao.h"

namespace zel {

namespace {

// MYSQL_PWD only when there is a password.
std::map<std::string, std::string> Credenciais(const std::string& senha) {
    if (senha.empty()) return {};
    // The MySQL client programs read MYSQL_PWD, which keeps the password out of the argument list.
    return {{"MYSQL_PWD", senha}};
}

std::string MysqlVersionDatabase(const std::string& mysql, const std::string& host, const std::string& porta,
                                 const std::string& usuario, const std::string& senha) {
    std::vector<std::string> argv{mysql};
    for (std::string& argumento : ArgumentosServidorMySQL(host, porta, usuario)) argv.push_back(std::move(argumento));
    // "-e" runs the statement and ends the client. The alias "versao" becomes the column title
    // that the loop below searches for.
    argv.insert(argv.end(), {"-e", "select version() as versao;"});
    const SaidaFerramenta saida = ExecutaFerramenta(argv, Credenciais(senha));
    if (!saida.Terminou()) return "";
    // Errors share the pipe with the result, so warnings may come before the title; a fixed line
    // number would not do. From "versao" and then "8.0.36" the second line is returned.
    bool depoisDoTitulo = false;
    for (std::string linha : LinhasDoTexto(saida.texto)) {
        TrocaTodos(linha, "|", "");
        linha = Trim(linha);
        if (depoisDoTitulo && !linha.empty()) return linha;
        // This test comes after the return, so the title line itself is never taken for the
        // version.
        if (linha == "versao") depoisDoTitulo = true;
    }
    return "";
}

// The detail lines of a failed dump: the last 10 output lines without empty lines and warnings.
std::vector<std::string> DetalhesMySQL(const std::string& texto) {
    std::vector<std::string> detalhes;
    // The last ten lines are cut first and filtered afterwards, so fewer than ten can remain, or
    // none at all.
    for (const std::string& linha : UltimasLinhas(LinhasDoTexto(texto), 10)) {
        const std::string maiuscula = Maiusculas(linha);
        // The upper-case copy serves the comparison alone; the detail keeps the line as the tool
        // wrote it.
        if (Trim(linha).empty() || maiuscula.find("MYSQLDUMP.EXE\"") != std::string::npos ||
            maiuscula.find("WARNING:") != std::string::npos)
            continue;
        detalhes.push_back(linha);
    }
    return detalhes;
}

class MotorMySQL : public MotorDump {
public:
    std::vector<std::string> TodosBancos(const OrigemDump& dump, std::string& erro, int&) override {
        const LinhaOrigemBanco& o = dump.origem;
        // A failed listing is reported through erro; the error counter is left unnamed because
        // this engine does not touch it.
        return ListaBancosMySQL(o.banco_path_sgdb, o.banco_host, o.banco_porta, o.banco_login, o.banco_senha, erro);
    }

    NomesDump Nomes(const OrigemDump& dump, const std::string& banco) override {
        return NomesDumpServidor(dump.nomeTrabalho, dump.origem.banco_host, dump.origem.banco_porta, banco);
    }

    std::string Identificacao(const OrigemDump& dump, const std::string& banco) override {
        return "MySQL - " + Aspas(dump.origem.banco_host + ":" + banco);
    }

    int CopiaBanco(const OrigemDump& dump, const std::string& banco, const NomesDump& nomes) override {
        const LinhaOrigemBanco& o = dump.origem;
        std::string mysqldump;
        if (!FerramentaPronta(dump, *this, banco, o.banco_path_sgdb, &mysqldump)) return 1;
        dump.contexto.painel.AdicionaLinha(
            "     " + ObtemVersaoBancoMy(mysqldump, o.banco_host, o.banco_porta, o.banco_login, o.banco_senha, banco));
        const std::string arquivo = nomes.base + ".sql";
        std::vector<std::string> argv;
        try {
            // The dump goes straight into its file; the output holds the tool's messages alone.
            argv = {mysqldump, "--routines"};
            // These are the same server arguments as in the version query. The temporary vector
            // lives until the loop ends, so its strings can be moved out.
            for (std::string& argumento :
                 ArgumentosServidorMySQL(o.banco_host, std::to_string(o.banco_porta), o.banco_login))
                argv.push_back(std::move(argumento));
            // The database is a plain argument without "--databases", so mysqldump writes no
            // CREATE DATABASE or USE line and the file can be restored into a database of another
            // name.
            argv.insert(argv.end(), {"--result-file=" + arquivo, banco});
        } catch (const std::exception& e) {
            LinhaDump(dump, "Erro ao criar o script de backup: " + TextoExcecao(e));
            return 1;
        }
        const SaidaFerramenta saida = ExecutaFerramenta(argv, Credenciais(o.banco_senha));
        LinhaDump(dump, "Tamanho do arquivo de backup: " + TamanhoArquivoFormatado(arquivo));
        // Three signs must agree: the tool ended well, the file is not empty, and no "mysqldump:
        // got error:" was printed. The size alone proves little, as a dump broken off halfway also
        // leaves a file. The message is searched in lower case, so its capitals do not matter.
        const bool bom = saida.Terminou() && TamanhoArquivoBytes(arquivo) > 0 &&
                         Minusculas(saida.texto).find("mysqldump: got error:") == std::string::npos;
        // The texts go in the field order of TextosFimDump: success, archive failure, tool
        // failure. The last two differ by one accent only, so a swap is easy to miss.
        return ConcluiDump(dump, arquivo, bom, argv, saida, DetalhesMySQL(saida.texto),
                           {"Sucesso na cópia MySQL", "Erro na copia MySQL!", "Erro na cópia MySQL!"});
    }
};

}  // namespace

// The version belongs to the server, so the database name is not needed and stays unnamed; the
// PostgreSQL counterpart does use it to connect.
std::string ObtemVersaoBancoMy(const std::string& ferramenta, const std::string& host, int porta,
                               const std::string& usuario, const std::string& senha, const std::string&) {
    const std::string prefixo = "Versão do banco: ";
    try {
        std::string mysql;
        // ferramenta is the resolved mysqldump; the query needs the mysql client, which is looked
        // for beside it.
        if (VerificaFerramenta(ProgramaVizinho(ferramenta, "mysql"), &mysql) != EstadoFerramenta::Confiavel)
            return prefixo;
        return prefixo + MysqlVersionDatabase(mysql, host, std::to_string(porta), usuario, senha);
    } catch (const std::exception&) {
        // The version is information for the panel only, so an exception here must not stop the
        // dump that follows.
        return prefixo;
    }
}

int CompactaBancoMySQL(const OrigemDump& dump) {
    MotorMySQL motor;
    return ExecutaDumps(dump, motor);
}

}  // namespace zel
