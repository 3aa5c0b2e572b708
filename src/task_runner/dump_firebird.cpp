// Firebird sources: gbak through the server, the optional restore test, and the ODS version from gstat.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "shared/caminhos.h"
#include "shared/text.h"
#include "task_runner/compactacao.h"
#include "task_runner/dump_padrao.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// The Firebird tools read ISC_USER and ISC_PASSWORD from their environment, so the login and
// password stay out of the argument list, which other users of the machine can see in the process
// list.
std::map<std::string, std::string> Credenciais(const LinhaOrigemBanco& origem) {
    return {{"ISC_USER", origem.banco_login}, {"ISC_PASSWORD", origem.banco_senha}};
}

// The ODS version as a number ("." or "," as the separator); false when it is not one.
bool VersaoNumerica(const std::string& texto, double& valor) {
    std::string numero = Trim(texto);
    // In the "C" locale strtod stops at a comma: "11,2" would leave ",2" unread and be refused, so
    // it becomes "11.2" first.
    std::replace(numero.begin(), numero.end(), ',', '.');
    if (numero.empty()) return false;
    char* fim = nullptr;
    valor = std::strtod(numero.c_str(), &fim);
    // The whole text must be used up: "11.2" passes, "11.2 x" stops at the blank and gives false.
    // valor is already written by then, so a caller has to test the result before using it.
    return fim != nullptr && *fim == '\0';
}

class MotorFirebird : public MotorDump {
public:
    std::vector<std::string> TodosBancos(const OrigemDump& dump, std::string&, int& erros) override {
        // The database files directly in the folder the source names.
        std::vector<std::string> bancos;
        const std::string pasta = SemBarraFinal(dump.origem.banco_banco);
        try {
            std::error_code erro;
            // A path that is not a folder gives an empty list and counts no error here; with the
            // error_code form a failed lookup does not throw.
            if (!fs::is_directory(pasta, erro)) return bancos;
            // Opening and advancing the iterator do throw, so an unreadable folder ends in the
            // catch below as one reported error, and files found before it stay in the list.
            for (fs::directory_iterator it(pasta), fim; it != fim; ++it) {
                if (!it->is_regular_file(erro)) continue;
                const std::string extensao = Maiusculas(it->path().extension().string());
                if (extensao == ".FDB" || extensao == ".GDB" || extensao == ".IB")
                    bancos.push_back(ComBarra(pasta) + it->path().filename().string());
            }
        } catch (const std::exception& e) {
            LinhaDump(dump, "Falha na conexão! " + TextoExcecao(e));
            ++erros;
        }
        // A directory is read in no fixed order; sorting gives the same order of dumps in each
        // run.
        std::sort(bancos.begin(), bancos.end());
        return bancos;
    }

    NomesDump Nomes(const OrigemDump& dump, const std::string& banco) override {
        return NomesDumpFirebird(dump.nomeTrabalho, dump.origem.banco_host, dump.origem.banco_porta, banco);
    }

    std::string Identificacao(const OrigemDump& dump, const std::string& banco) override {
        return Aspas("Firebird - " + dump.origem.banco_host + ":" + banco);
    }

    int CopiaBanco(const OrigemDump& dump, const std::string& banco, const NomesDump& nomes) override {
        const LinhaOrigemBanco& origem = dump.origem;
        std::string gbak;
        // gbak gets the resolved path, which the dump, the restore test and the search for gstat
        // all use.
        if (!FerramentaPronta(dump, *this, banco, origem.banco_path_sgdb, &gbak)) return 1;

        std::string versao;
        std::string gstat;
        // gstat is optional. When it is not accepted, versao stays empty, the dump goes on, and
        // ArgumentosGbak treats the unknown version like a recent one.
        if (VerificaFerramenta(CaminhoGstat(gbak), &gstat) == EstadoFerramenta::Confiavel)
            ObtemInformacoesBanco(gstat, origem.banco_host, std::to_string(origem.banco_porta), origem.banco_login,
                                  origem.banco_senha, banco, "ODS VERSION", versao);
        dump.contexto.painel.AdicionaLinha("     Versão do banco: " + Aspas(versao));

        const std::string arquivo = nomes.base + ".gbk";
        std::vector<std::string> argv{gbak};
        for (std::string& argumento : ArgumentosGbak(origem.banco_host, origem.banco_porta, banco, nomes.base, versao))
            argv.push_back(std::move(argumento));
        std::vector<std::string> linhas;
        const bool rodou = ExecutaComandoRetornoMemo(argv, Credenciais(origem), linhas);
        // The size is checked besides the tool's result, so a run that reports success but leaves
        // a missing or empty .gbk still counts as a failure.
        if (!rodou || TamanhoArquivoBytes(arquivo) <= 0) {
            LinhaDump(dump, "Erro na copia Firebird!");
            LinhaDump(dump, "Detalhes do Erro: ");
            LinhasDetalhe(dump, linhas);
            return 1;
        }
        LinhaDump(dump, "Sucesso na copia Firebird");
        int erros = 0;
        // The test has to come before the archive step, which removes the .gbk it reads. A failed
        // test adds one error, but the dump is archived all the same.
        if (origem.banco_teste_restore == "S") erros += TesteRestore(dump, gbak, nomes);

        dump.contexto.espera.Dorme(std::chrono::seconds(2));
        // The loose file is removed only once the run archive holds it. Failing to add it is not
        // counted as an error here.
        if (AdicionaDumpAoArquivo(dump, arquivo)) {
            fs::remove(arquivo);
        } else {
            // The driver's compression of the whole work folder takes it.
            dump.contexto.espera.Dorme(std::chrono::seconds(5));
        }
        return erros;
    }

private:
    // Restores the dump into a new file of the work folder with gbak's own engine (no server: the work folder is
    // private to this user), then removes that file.
    int TesteRestore(const OrigemDump& dump, const std::string& gbak, const NomesDump& nomes) {
        LinhaDump(dump, "Início do teste de restore");
        // The name is joined without a separator: base ".../vendas" gives ".../vendasrestore.fdb",
        // beside the dump.
        const std::string restaurado = nomes.base + "restore.fdb";
        // Its lock files in a folder of this run, not in the shared /tmp/firebird.
        const std::string travas = SemBarraFinal(dump.nomeTrabalho) + ".firebird";
        std::error_code erro;
        fs::create_directories(travas, erro);
        auto ambiente = Credenciais(dump.origem);
        ambiente["FIREBIRD_LOCK"] = travas;
        std::vector<std::string> linhas;
        const bool restaurou = ExecutaComandoRetornoMemo(
            {gbak, "-r", "-p", "8192", nomes.base + ".gbk", restaurado, "-v"}, ambiente, linhas);
        // Both removals come before the result is looked at, so a failed restore leaves no partial
        // database behind either. The error_code form keeps a failed removal from changing the
        // outcome of the test.
        fs::remove(restaurado, erro);
        fs::remove_all(travas, erro);
        if (restaurou) {
            LinhaDump(dump, "Sucesso no teste de restore");
            return 0;
        }
        LinhaDump(dump, "Erro no teste de restore! ");
        LinhaDump(dump, "Detalhes do Erro: ");
        LinhasDetalhe(dump, linhas);
        return 1;
    }
};

}  // namespace

std::vector<std::string> ArgumentosGbak(const std::string& host, int porta, const std::string& banco,
                                        const std::string& base, const std::string& versaoOds) {
    // "-v" is needed for more than the log: ExecutaComandoRetornoMemo treats a run without output
    // as failed, so a silent gbak would turn good dumps into errors.
    std::vector<std::string> argumentos{"-b", "-G", "-t", "-v"};
    double versao = 0;
    // An unreadable version counts as recent: "", " ", "11.1" and "13.0" all get the switch, while
    // "10.1" does not.
    if (!(VersaoNumerica(versaoOds, versao) && versao < 11.1)) argumentos.push_back("-nodbtriggers");
    // The server form is host/port:path, for example "srv/3050:/dados/vendas.fdb".
    argumentos.push_back(host + "/" + std::to_string(porta) + ":" + banco);
    // CopiaBanco and TesteRestore build this same name themselves, so the extension has to change
    // in all three places.
    argumentos.push_back(base + ".gbk");
    return argumentos;
}

std::string ValorInformacaoBanco(const std::string& saida, const std::string& chave) {
    // The blank differs from "not found" for a reader of the version line, yet it is no number
    // either, so the backup arguments come out the same.
    if (Maiusculas(saida).find("WRONG ODS") != std::string::npos) return " ";
    std::string valor;
    for (std::string linha : LinhasDoTexto(saida)) {
        if (linha.find('\t') == std::string::npos) continue;
        // Columns are padded with a varying number of tabs. Each pass about halves a run, so three
        // passes bring up to eight tabs down to one (8, 4, 2, 1).
        for (int i = 0; i < 3; ++i) TrocaTodos(linha, "\t\t", "\t");
        std::vector<std::string> partes;
        Split('\t', linha, partes);
        // A line such as "\tODS version\t\t11.2" splits into an empty part, the name and the
        // value. chave must already be upper-case, and with several matches the last one stays.
        if (partes.size() == 3 && Maiusculas(partes[1]) == chave) valor = partes[2];
    }
    return valor;
}

void ObtemInformacoesBanco(const std::string& gstat, const std::string& host, const std::string& porta,
                           const std::string& usuario, const std::string& senha, const std::string& banco,
                           const std::string& chave, std::string& valor) {
    std::string saida;
    ExecutaComandoComRetorno({gstat, "-h", host + "/" + porta + ":" + banco},
                             {{"ISC_USER", usuario}, {"ISC_PASSWORD", senha}}, saida);
    valor = ValorInformacaoBanco(saida, chave);
}

int CompactaBancoFirebirdSQL(const OrigemDump& dump) {
    MotorFirebird motor;
    return ExecutaDumps(dump, motor);
}

}  // namespace zel
