// The file phase of full and direct runs over real trees, with the archiver of the build.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "arquivos_fixture.h"
#include "shared/caminhos.h"
#include "shared/settings.h"
#include "support/program_folder.h"
#include "support/runner.h"
#include "task_runner/copia_arquivos.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(AnalisaOrigem, ArquivoOuPastaComMascaraESubpastaDeTrabalho) {
    const std::string trabalho = "/tmp/ZelBackup/Tarefa_16122025093000";
    const std::string arquivos = trabalho + "/arquivos";
    struct Caso {
        const char* origem;
        bool valida, arquivo;
        std::string pasta, mascara;
    };
    // The last element decides the kind. A dot without wildcards makes it a file, even a leading
    // dot as in ".bashrc"; no dot makes it a mask, as in "leiame"; an empty one becomes "*.*".
    // Wildcards in the folders above it change nothing. Doubled slashes and "." are cleaned away,
    // while "..", a relative path or an empty text refuses the source.
    const std::vector<Caso> casos = {
        {"/home/ana/dados/*.*", true, false, "/home/ana/dados/", "*.*"},
        {"/home/ana/dados/", true, false, "/home/ana/dados/", "*.*"},
        {"/home/ana/dados/*.xls", true, false, "/home/ana/dados/", "*.xls"},
        {"/home/ana/leiame", true, false, "/home/ana/", "leiame"},
        {"/home/ana/nota fiscal.txt", true, true, "/home/ana/", ""},
        {"/home/ana/.bashrc", true, true, "/home/ana/", ""},
        {"/home/Todos*.x/nota.txt", true, true, "/home/Todos*.x/", ""},
        {"/home/Quem?/nota?.txt", true, false, "/home/Quem?/", "nota?.txt"},
        {"/home//ana/./dados//*.*", true, false, "/home/ana/dados/", "*.*"},
        {"/home/ana/../../etc/*.*", false, false, "", ""},
        {"/home/ana/dados/..", false, false, "", ""},
        {"dados/*.*", false, false, "", ""},
        {"", false, false, "", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.origem);
        const OrigemArquivo o = AnalisaOrigem(caso.origem, trabalho);
        EXPECT_EQ(o.valida, caso.valida);
        // For a refused source only the flag is part of the contract, so the remaining fields are
        // not compared.
        if (!caso.valida) continue;
        EXPECT_EQ(o.arquivo, caso.arquivo);
        EXPECT_EQ(o.pasta, caso.pasta);
        EXPECT_EQ(o.mascara, caso.mascara);
        EXPECT_EQ(o.subpasta, arquivos + caso.pasta);
    }
    // A good source is still refused when the work folder is empty or contains "..", because the
    // subfolder is built from both paths.
    EXPECT_FALSE(AnalisaOrigem("/home/ana/*.*", "").valida);
    EXPECT_FALSE(AnalisaOrigem("/home/ana/*.*", "/tmp/../Tarefa").valida);
}

// Runs the file phase through Executa, with the sources under fonte_, the work tree under
// trabalho_ and the archive beside it. Tests then compare three results: the returned error count,
// the panel's lines and the names stored in the archive.
class CopiaTeste : public ArquivosTeste {
protected:
    // The base SetUp must come first: it creates the context that Contexto() dereferences. Only
    // the parent "ZelBackup" is created here, not trabalho_ itself, so a test can check that a run
    // left no work folder behind.
    void SetUp() override {
        ArquivosTeste::SetUp();
        trabalho_ = Caminho("ZelBackup/Tarefa_16122025093000");
        fonte_ = Caminho("dados");
        dados_.opcoes.compactacao_compressao = 3;
        fs::create_directories(Caminho("ZelBackup"));
        Contexto().ajustes.siteFornecedor = "https://fornecedor.example";
    }

    // Replaces the sources left by an earlier call, so a table of cases can call this repeatedly,
    // and numbers them from 1 in the order given. The result is the phase's error count. Kind 0 is
    // the full copy, 1 and 2 are the incremental and differential ones, and 3 is the direct kind.
    int Executa(int tipo, const std::vector<std::string>& origens) {
        dados_.tarefa.tipo_backup = tipo;
        dados_.origensArquivos.clear();
        int id = 1;
        for (const std::string& origem : origens) dados_.origensArquivos.push_back({id++, 7, origem});
        return CopiaArquivos(Contexto(), dados_, CicloBackup{trabalho_});
    }

    // The archive is a sibling of the work folder, not inside it, so removing the work folder
    // leaves the archive in place and RecomecaSemArquivo has to delete both.
    std::string Arquivo() const { return trabalho_ + ".rar"; }
    // Log, work folder and archive cleared for the next case of a table.
    void RecomecaSemArquivo() {
        Painel().LimpaLog();
        fs::remove_all(trabalho_);
        fs::remove(Arquivo());
    }
    // The name a file of the work tree has in the archive.
    std::string NaArvore(const std::string& caminho) const { return SemRaiz(trabalho_ + "/arquivos" + caminho); }
    // Compares whole lines, so a line followed by further details does not match; such cases use
    // ContemLinha or StartsWith instead.
    bool TemLinha(const std::string& linha) const {
        return std::find(Linhas().begin(), Linhas().end(), linha) != Linhas().end();
    }

    std::string trabalho_, fonte_;
    DadosTarefa dados_;
};

// With no sources the phase leaves out even its opening and closing lines, and the general bar
// does not move.
TEST_F(CopiaTeste, SemOrigensNaoEscreveNada) {
    EXPECT_EQ(Executa(0, {}), 0);
    EXPECT_TRUE(Linhas().empty());
    EXPECT_EQ(Painel().BarraGeral.posicao, 0);
}

// The mask applies to folder names as well as file names, and ignores case. With "*.txt", "B.TXT"
// is copied and "velho.txt" is entered because its own name matches, which brings in e.txt but not
// f.doc. "Antigos" does not match, so its d.txt stays out although the file itself would fit.
TEST_F(CopiaTeste, CompletoPastaComMascaraSoEntraNasSubpastasQueCombinam) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EscreveArquivo(fonte_ + "/B.TXT", "b");
    EscreveArquivo(fonte_ + "/c.doc", "c");
    EscreveArquivo(fonte_ + "/Antigos/d.txt", "d");
    EscreveArquivo(fonte_ + "/velho.txt/e.txt", "e");
    EscreveArquivo(fonte_ + "/velho.txt/f.doc", "f");
    // The seconds are even because the basic zip time field counts in steps of two seconds; an odd
    // value could come back changed.
    DefineModificacao(fonte_ + "/a.txt", HoraLocal(2020, 1, 2, 3, 4, 6));
    const std::string origem = fonte_ + "/*.txt";

    EXPECT_EQ(Executa(0, {origem}), 0);

    EXPECT_EQ(Linhas(), (std::vector<std::string>{"Início da cópia para pasta temporária:",
                                                   LinhaFase("Copiando pasta: \"" + origem + "\""),
                                                   LinhaFase("Pasta copiada: \"" + origem + "\""),
                                                   "Fim da cópia para pasta temporária: 0 erros."}));
    // Names in the archive are full paths below the work tree without the leading "/", which is
    // what NaArvore builds.
    const std::vector<std::string> nomes = NomesNoZip(Arquivo());
    EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/a.txt")));
    EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/B.TXT")));
    EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/velho.txt/e.txt")));
    EXPECT_THAT(nomes, Not(Contains(NaArvore(fonte_ + "/c.doc"))));
    EXPECT_THAT(nomes, Not(Contains(NaArvore(fonte_ + "/Antigos/d.txt"))));
    EXPECT_THAT(nomes, Not(Contains(NaArvore(fonte_ + "/velho.txt/f.doc"))));
    // The copy keeps the file's modification time.
    EXPECT_THAT(ZipInfo(Arquivo(), "-T"), HasSubstr("20200102.030406 " + NaArvore(fonte_ + "/a.txt")));
    // The source's work subfolder is gone once archived.
    EXPECT_FALSE(Existe(trabalho_ + "/arquivos" + fonte_));
    // At the end the item bar is back at 0, while the general bar has advanced by one for the
    // single source.
    EXPECT_EQ(Painel().BarraItem.maximo, 1);
    EXPECT_EQ(Painel().BarraItem.posicao, 0);
    EXPECT_EQ(Painel().BarraGeral.posicao, 1);
    EXPECT_THAT(Painel().Titulo(), StartsWith("Zel Backup Pró - Executar Backup ["));
}

// A source ending in "/" stands for "*.*", which here takes in names without a dot, hidden files
// and nested folders, unlike a narrower mask such as "*.txt".
TEST_F(CopiaTeste, CompletoTudoComSubpastasEArquivosOcultos) {
    EscreveArquivo(fonte_ + "/README", "r");
    EscreveArquivo(fonte_ + "/.oculto", "o");
    EscreveArquivo(fonte_ + "/sub/fundo/d.txt", "d");
    EXPECT_EQ(Executa(0, {fonte_ + "/"}), 0);
    const std::vector<std::string> nomes = NomesNoZip(Arquivo());
    for (const char* nome : {"/README", "/.oculto", "/sub/fundo/d.txt"}) EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + nome)));
}

// The ".fdb" extension adds three warning lines after the copied line. They carry ten blanks
// instead of a date and time, and they do not raise the error count: the file is still copied and
// archived.
TEST_F(CopiaTeste, CompletoArquivoUnicoFirebird) {
    const std::string origem = fonte_ + "/base.fdb";
    EscreveArquivo(origem, "banco");
    EXPECT_EQ(Executa(0, {origem}), 0);
    const std::string dez(10, ' ');
    EXPECT_EQ(Linhas(),
              (std::vector<std::string>{
                  "Início da cópia para pasta temporária:", LinhaFase("Arquivo copiado: \"" + origem + "\""),
                  dez + "ATENÇÃO - Banco FirebirdSQL detectado!!! \"" + origem + "\"",
                  dez + "Este método de cópia de bancos de dados não é recomendado! Utilize a aba \"Banco de Dados\" e "
                        "configure seu backup corretamente.",
                  dez + "Saiba mais em https://fornecedor.example/firebird.html",
                  "Fim da cópia para pasta temporária: 0 erros."}));
    EXPECT_THAT(NomesNoZip(Arquivo()), Contains(NaArvore(origem)));
    // The single file's copy is removed from the work tree once it is in the archive, as a
    // folder's subfolder is.
    EXPECT_FALSE(Existe(trabalho_ + "/arquivos" + origem));
}

// The direct kind gives the sources to the archiver where they are. The stored names are therefore
// the source paths without the leading "/", with no work tree prefix, and the work folder is not
// created at all.
TEST_F(CopiaTeste, DiretaArquivaAsOrigensSemCopiar) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EscreveArquivo(fonte_ + "/sub/b.txt", "b");
    const std::string arquivo = Caminho("outro/nota.txt");
    EscreveArquivo(arquivo, "n");
    const std::string pasta = fonte_ + "/*.*";
    EXPECT_EQ(Executa(3, {pasta, arquivo}), 0);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"Início da compactação direta:",
                                                   LinhaFase("Copiando pasta: \"" + pasta + "\""),
                                                   LinhaFase("Pasta copiada: \"" + pasta + "\""),
                                                   LinhaFase("Arquivo copiado: \"" + arquivo + "\""),
                                                   "Fim da compactação direta: 0 erros."}));
    const std::vector<std::string> nomes = NomesNoZip(Arquivo());
    EXPECT_THAT(nomes, Contains(SemRaiz(fonte_ + "/a.txt")));
    EXPECT_THAT(nomes, Contains(SemRaiz(fonte_ + "/sub/b.txt")));
    EXPECT_THAT(nomes, Contains(SemRaiz(arquivo)));
    EXPECT_FALSE(Existe(trabalho_));
    // One step for each of the two sources, whether folder or file.
    EXPECT_EQ(Painel().BarraGeral.posicao, 2);
}

// An invalid source costs one error and the run goes on to the next one. With both refused,
// neither the work folder nor the archive comes into being.
TEST_F(CopiaTeste, OrigemComPaiOuRelativaERecusada) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    // This path does lead to the existing "dados" folder with a file in it, so the refusal comes
    // from the ".." itself and not from a missing folder.
    const std::string pai = fonte_ + "/../dados/*.*";
    EXPECT_EQ(Executa(0, {pai, "dados/*.*"}), 2);
    EXPECT_TRUE(TemLinha(LinhaFase("Origem inválida: \"" + pai + "\"! Informe um caminho absoluto, sem \"..\".")));
    EXPECT_TRUE(TemLinha(LinhaFase("Origem inválida: \"dados/*.*\"! Informe um caminho absoluto, sem \"..\".")));
    EXPECT_EQ(Linhas().back(), "Fim da cópia para pasta temporária: 2 erros.");
    EXPECT_FALSE(Existe(trabalho_));
    EXPECT_FALSE(Existe(Arquivo()));
}

// The two sources fail differently: a missing folder is announced first and then reported as not
// found, while a missing file has just its error line with the system's text. The first failure
// does not stop the second source from being tried.
TEST_F(CopiaTeste, OrigensAusentes) {
    const std::string pasta = fonte_ + "/nada/*.*";
    const std::string arquivo = fonte_ + "/nada.txt";
    EXPECT_EQ(Executa(0, {pasta, arquivo}), 2);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{
                            "Início da cópia para pasta temporária:", LinhaFase("Copiando pasta: \"" + pasta + "\""),
                            LinhaFase("Diretório não encontrado \"" + pasta + "\"!"),
                            LinhaFase("Erro ao copiar arquivo: \"" + arquivo + "\" \"No such file or directory\"."),
                            "Fim da cópia para pasta temporária: 2 erros."}));
}

// A source whose last element has no wildcard names something: when nothing matches it, it is missing in every kind
// of backup (its line and one error), as a missing folder is. A mask with wildcards that matches nothing is no error
// where the copy walks the folder; the direct kind hands every source to the archiver as it is, and the archiver's
// failure reports what it cannot find.
TEST_F(CopiaTeste, NomeSemCuringaQueNadaCombinaEAusenteEmTodoTipo) {
    PastaProgramaTeste programa({"rar"});  // the index files of incremental and differential sources go here
    UsaPastaPrograma(programa.Caminho());
    EscreveArquivo(fonte_ + "/leiame", "l");
    EscreveArquivo(fonte_ + "/nota.txt", "n");
    EscreveArquivo(fonte_ + "/Sub/c.doc", "c");
    // The outcome expected of a run: the source is reported missing, it is reported as copied
    // (perhaps with nothing matched), or the archiver itself fails and its output is logged.
    enum class Fim { Ausente, Copiada, FalhaArquivador };
    struct Caso {
        std::string origem;
        Fim copia;            // kinds 0, 1 and 2
        Fim direta;           // kind 3
        std::string copiado;  // the source file that reaches the archive ("" when none)
    };
    // Each source has two expected outcomes because the matching differs. The copying kinds walk
    // the folder and ignore case, so "LEIAME" finds "leiame" and stores it under its real name;
    // the direct kind leaves the name to the archiver, which fails on it. When the parent folder
    // is missing too, the direct kind ends in an archiver failure, not in the "not found" line.
    const std::vector<Caso> casos = {
        {fonte_ + "/naoexiste", Fim::Ausente, Fim::Ausente, ""},
        {Caminho("nenhuma") + "/naoexiste", Fim::Ausente, Fim::FalhaArquivador, ""},
        {fonte_ + "/*.xls", Fim::Copiada, Fim::FalhaArquivador, ""},
        {fonte_ + "/nada?", Fim::Copiada, Fim::FalhaArquivador, ""},
        {fonte_ + "/leiame", Fim::Copiada, Fim::Copiada, fonte_ + "/leiame"},
        {fonte_ + "/LEIAME", Fim::Copiada, Fim::FalhaArquivador, fonte_ + "/leiame"},
        {fonte_ + "/nota.txt", Fim::Copiada, Fim::Copiada, fonte_ + "/nota.txt"},
    };
    for (const int tipo : {0, 1, 2, 3}) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + ": " + caso.origem);
            // Without this, lines and stored names from the previous case would satisfy or spoil
            // the checks of this one.
            RecomecaSemArquivo();
            const Fim fim = tipo == 3 ? caso.direta : caso.copia;

            const int erros = Executa(tipo, {caso.origem});

            // Only "nota.txt" is reported as a file. "leiame" has no extension, so it is handled
            // as a mask on its folder and gets the folder wording.
            const bool arquivo = caso.origem == fonte_ + "/nota.txt";
            const std::string ausente = LinhaFase("Diretório não encontrado \"" + caso.origem + "\"!");
            const std::string feito =
                LinhaFase((arquivo ? "Arquivo copiado: \"" : "Pasta copiada: \"") + caso.origem + "\"");
            const std::string falhou = LinhaFase("Erro ao copiar pasta: \"" + caso.origem + "\"!");
            switch (fim) {
                case Fim::Ausente:
                    EXPECT_EQ(erros, 1);
                    EXPECT_TRUE(TemLinha(ausente)) << Painel().TextoLog();
                    EXPECT_FALSE(TemLinha(feito));
                    // Incremental and differential sources say that the folder copy failed.
                    EXPECT_EQ(tipo == 1 || tipo == 2, TemLinha(falhou));
                    break;
                case Fim::FalhaArquivador:
                    EXPECT_EQ(erros, 1);
                    EXPECT_FALSE(TemLinha(ausente));
                    // The archiver's own output follows this text on the same log entry, so only
                    // the beginning can be looked for.
                    EXPECT_TRUE(ContemLinha(Painel(), falhou + " Detalhes do erro:")) << Painel().TextoLog();
                    break;
                case Fim::Copiada:
                    // A wildcard mask without matches also ends here: no errors, the "Pasta
                    // copiada" line, and nothing stored.
                    EXPECT_EQ(erros, 0) << Painel().TextoLog();
                    EXPECT_TRUE(TemLinha(feito)) << Painel().TextoLog();
                    EXPECT_FALSE(ContemLinha(Painel(), "não encontrado"));
                    break;
            }
            EXPECT_EQ(Linhas().back(), std::string(tipo == 3 ? "Fim da compactação direta: "
                                                             : "Fim da cópia para pasta temporária: ") +
                                           std::to_string(erros) + " erros.");
            // Entries ending in "/" are folders and are skipped, so just files are compared. The
            // archive may not exist when nothing was stored, and then the list stays empty.
            std::vector<std::string> guardados;
            if (Existe(Arquivo()))
                for (const std::string& nome : NomesNoZip(Arquivo()))
                    if (nome.back() != '/') guardados.push_back(nome);
            std::vector<std::string> esperados;
            // The expected name depends on the kind: direct runs store the source path, the others
            // the path inside the work tree. Any other outcome, or an empty "copiado", expects no
            // file.
            if (fim == Fim::Copiada && !caso.copiado.empty())
                esperados.push_back(tipo == 3 ? SemRaiz(caso.copiado) : NaArvore(caso.copiado));
            EXPECT_EQ(guardados, esperados);
        }
    }
}

// A path typed without wildcards that names a folder is the whole folder in every kind, whatever its name looks
// like; a file keeps its own rule (without an extension, it is matched by name) and so does a mask. Only the last
// element can be a mask: "?" and "*" in the names of the folders above it are plain characters.
TEST_F(CopiaTeste, PastaSemMascaraEAPastaInteiraEmTodoTipo) {
    PastaProgramaTeste programa({"rar"});  // the index files of incremental and differential sources go here
    UsaPastaPrograma(programa.Caminho());
    const std::string documentos = fonte_ + "/Documentos";
    const std::string projeto = fonte_ + "/projeto.v2";
    const std::string quem = fonte_ + "/Quem?/Docs", todos = fonte_ + "/Todos*.v1/Docs";
    EscreveArquivo(documentos + "/a.txt", "a");
    EscreveArquivo(documentos + "/Sub/leiame", "l");
    EscreveArquivo(projeto + "/main.cpp", "m");
    EscreveArquivo(fonte_ + "/leiame", "r");
    EscreveArquivo(fonte_ + "/fora.txt", "f");
    EscreveArquivo(quem + "/nota1.txt", "q");
    EscreveArquivo(quem + "/Sub/c.doc", "c");
    EscreveArquivo(todos + "/t.txt", "t");
    struct Caso {
        std::string origem;
        std::vector<std::string> guardados;  // the source files the archive holds
    };
    // The stored files are listed in byte order, where capitals precede small letters, so
    // "Sub/leiame" stands before "a.txt". The list from the archive is sorted before the
    // comparison, and this order has to agree with it.
    const std::vector<Caso> casos = {
        {documentos, {documentos + "/Sub/leiame", documentos + "/a.txt"}},
        {documentos + "/", {documentos + "/Sub/leiame", documentos + "/a.txt"}},
        {projeto, {projeto + "/main.cpp"}},
        {fonte_ + "/leiame", {fonte_ + "/leiame"}},
        {documentos + "/*.txt", {documentos + "/a.txt"}},
        {quem, {quem + "/Sub/c.doc", quem + "/nota1.txt"}},
        {quem + "/nota?.txt", {quem + "/nota1.txt"}},
        {todos, {todos + "/t.txt"}},
    };
    for (const int tipo : {0, 1, 2, 3}) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + ": " + caso.origem);
            RecomecaSemArquivo();
            // Removes the index files, recognised by "_o_" in their names. Executa gives each
            // case's source the same ids, so an index left by an earlier case could otherwise
            // influence which files the next incremental or differential run takes.
            for (const auto& entrada : fs::directory_iterator(programa.Caminho()))
                if (entrada.path().filename().string().find("_o_") != std::string::npos) fs::remove(entrada.path());

            EXPECT_EQ(Executa(tipo, {caso.origem}), 0) << Painel().TextoLog();

            // The folder wording is expected for "leiame" too, since a name without an extension
            // is matched as a mask.
            EXPECT_TRUE(TemLinha(LinhaFase("Pasta copiada: \"" + caso.origem + "\""))) << Painel().TextoLog();
            std::vector<std::string> guardados;
            for (const std::string& nome : NomesNoZip(Arquivo()))
                if (nome.back() != '/') guardados.push_back(nome);
            // The prefix added to the expected names is the same for the whole list, so sorting
            // the full names gives the same order as sorting the source paths.
            std::sort(guardados.begin(), guardados.end());
            std::vector<std::string> esperados;
            for (const std::string& copiado : caso.guardados)
                esperados.push_back(tipo == 3 ? SemRaiz(copiado) : NaArvore(copiado));
            EXPECT_EQ(guardados, esperados);
        }
    }
}

// The direct kind does not look for the folder first: the failure comes from the archiver, and its
// message is quoted in the log.
TEST_F(CopiaTeste, DiretaOrigemAusente) {
    const std::string pasta = fonte_ + "/nada/*.*";
    EXPECT_EQ(Executa(3, {pasta}), 1);
    // Stops the test here if lines are missing, because the checks below index into the list. The
    // archiver's output contains line breaks but remains a single entry, which is why four are
    // expected.
    ASSERT_EQ(Linhas().size(), 4u);
    EXPECT_THAT(Linhas()[2],
                StartsWith(LinhaFase("Erro ao copiar pasta: \"" + pasta + "\"! Detalhes do erro: \r\n\"")));
    EXPECT_THAT(Linhas()[2], HasSubstr("ERROR: Cannot find " + pasta));
    EXPECT_EQ(Linhas()[3], "Fim da compactação direta: 1 erros.");
}

// One failed file neither stops the walk nor keeps the good files out of the archive, but the
// "Pasta copiada" line is then absent. The Outlook warning for ".pst" is written even though that
// copy failed.
TEST_F(CopiaTeste, ArquivoIlegivelContaUmErroEORestoEArquivado) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    const std::string caixa = fonte_ + "/caixa.pst";
    // A link to nothing fails to open for whoever runs the test, whereas permission bits would not
    // hold back root.
    fs::create_symlink(Caminho("nada.pst"), caixa);
    EXPECT_EQ(Executa(0, {fonte_ + "/*.*"}), 1);
    const std::string dez(10, ' ');
    EXPECT_EQ(Linhas(), (std::vector<std::string>{
                            "Início da cópia para pasta temporária:", LinhaFase("Copiando pasta: \"" + fonte_ + "/*.*\""),
                            LinhaFase("Erro ao copiar arquivo: \"" + caixa + "\" \"No such file or directory\"."),
                            dez + "ATENÇÃO - Outlook detectado!!! \"" + caixa + "\"",
                            dez + "Certifique-se que o Outlook não está em execução durante a cópia!",
                            "Fim da cópia para pasta temporária: 1 erros."}));
    EXPECT_THAT(NomesNoZip(Arquivo()), Contains(NaArvore(fonte_ + "/a.txt")));
}

// Copies made on several threads end as they would one by one: every good file in the archive, and each file that
// reached neither the work tree nor the archive with its line, in the order the walk met it, counted once.
TEST_F(CopiaTeste, CopiasEmParaleloConcluemNaOrdemDoPercurso) {
    // Six folders of 40 entries make 240. The remainder test picks entries 5, 18 and 31 of each
    // folder as dangling links, so 3 x 6 = 18 copies must fail, scattered among the good ones.
    for (int p = 0; p < 6; ++p)
        for (int i = 0; i < 40; ++i) {
            const std::string nome = fonte_ + "/p" + std::to_string(p) + "/f" + std::to_string(i) + ".txt";
            if (i % 13 == 5) {
                // Creating a link does not create the folders above it, so the parent is made sure
                // of first.
                fs::create_directories(PastaDoCaminho(nome));
                fs::create_symlink(Caminho("nada"), nome);
            } else {
                EscreveArquivo(nome, std::to_string(p * 100 + i));
            }
        }
    // The walk's order: each folder's entries as the folder lists them, a subfolder walked where it is met.
    std::vector<std::string> esperadas;
    // Rebuilds the expected error lines by walking the tree itself, because the order in which a
    // folder lists its entries is up to the file system and cannot be written down in advance. It
    // is a std::function so that it can call itself for subfolders.
    std::function<void(const std::string&)> percorre = [&](const std::string& pasta) {
        for (const auto& e : fs::directory_iterator(pasta)) {
            if (e.is_symlink()) {
                esperadas.push_back(LinhaFase("Erro ao copiar arquivo: \"" + e.path().string() +
                                              "\" \"No such file or directory\"."));
            } else if (e.is_directory()) {
                percorre(e.path().string());
            }
        }
    };
    percorre(fonte_);
    // Confirms that the walk met the 18 links before its result is used as the reference.
    ASSERT_EQ(esperadas.size(), 18u);

    EXPECT_EQ(Executa(0, {fonte_ + "/*.*"}), 18);
    std::vector<std::string> erros;
    for (const std::string& linha : Linhas())
        if (linha.find(" - Erro ao copiar arquivo: ") != std::string::npos) erros.push_back(linha);
    // Compares the lists in order, not as sets: lines written as each thread finished would
    // contain the same texts but could fail here.
    EXPECT_EQ(erros, esperadas);
    EXPECT_EQ(Linhas().back(), "Fim da cópia para pasta temporária: 18 erros.");
    const auto nomes = NomesNoZip(Arquivo());
    for (int p = 0; p < 6; ++p) {
        for (int i = 0; i < 40; i += 7) {
            if (i % 13 == 5) continue;
            EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/p" + std::to_string(p) + "/f" + std::to_string(i) + ".txt")));
        }
    }
    // Together with the samples above, the total shows that no good file was lost or stored twice:
    // 240 - 18 = 222 file entries, folder entries left out.
    EXPECT_EQ(std::count_if(nomes.begin(), nomes.end(), [](const std::string& n) { return n.back() != '/'; }),
              6 * 40 - 18);
}

// Here copying works and archiving fails. The error belongs to the source, not to its files, so
// each of the two sources counts one and is worded as file or folder; no line claims that either
// was copied.
TEST_F(CopiaTeste, ArquivoQueNaoEntraNoArquivoEContado) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EscreveArquivo(fonte_ + "/sub/b.txt", "b");
    // A folder standing at the archive's path blocks the archiver from creating a file there.
    fs::create_directories(Arquivo());  // the archive cannot be written
    const std::string arquivo = fonte_ + "/a.txt";
    const std::string pasta = fonte_ + "/sub/*.*";
    EXPECT_EQ(Executa(0, {arquivo, pasta}), 2);
    ASSERT_EQ(Linhas().size(), 5u);
    EXPECT_THAT(Linhas()[1], StartsWith(LinhaFase("Erro ao compactar arquivo: \"" + arquivo + "\" \"")));
    EXPECT_EQ(Linhas()[2], LinhaFase("Copiando pasta: \"" + pasta + "\""));
    EXPECT_THAT(Linhas()[3], StartsWith(LinhaFase("Erro ao compactar pasta: \"" + pasta + "\" \"")));
    EXPECT_EQ(Linhas()[4], "Fim da cópia para pasta temporária: 2 erros.");
}

// The program folder exists but is empty, so the archiver's process cannot start. The system's
// error is quoted inside the usual archiving error, and each source is charged one error.
TEST_F(CopiaTeste, SemArquivadorCadaOrigemContaUmErro) {
    fs::create_directories(Caminho("programa"));
    // The final "/" is needed: the program folder is joined to file names directly, as the base
    // fixture does with "rar".
    UsaPastaPrograma(Caminho("programa/"));
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EXPECT_EQ(Executa(0, {fonte_ + "/a.txt", fonte_ + "/*.*"}), 2);
    EXPECT_EQ(Linhas()[1], LinhaFase("Erro ao compactar arquivo: \"" + fonte_ +
                                     "/a.txt\" \"Erro ao criar o processo: \"2: No such file or directory\".\""));
}

// An unknown kind is refused source by source, with one error each and wording that tells folder
// from file. The sources do exist, so the kind is the only reason for the failure.
TEST_F(CopiaTeste, TipoDesconhecidoNaoSuportado) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EXPECT_EQ(Executa(5, {fonte_ + "/*.*", fonte_ + "/a.txt"}), 2);
    EXPECT_TRUE(TemLinha(LinhaFase("Erro ao copiar pasta: \"" + fonte_ +
                                   "/*.*\"! Tipo de backup 5 não suportado nesta versão.")));
    EXPECT_TRUE(TemLinha(LinhaFase("Erro ao copiar arquivo: \"" + fonte_ +
                                   "/a.txt\"! Tipo de backup 5 não suportado nesta versão.")));
    EXPECT_FALSE(Existe(Arquivo()));
}

// Both sources use the same work subfolder, which is emptied away after each is archived. The
// second must therefore be added to the archive without replacing what the first one stored.
TEST_F(CopiaTeste, DuasMascarasDaMesmaPasta) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EscreveArquivo(fonte_ + "/b.doc", "b");
    EXPECT_EQ(Executa(0, {fonte_ + "/*.txt", fonte_ + "/*.doc"}), 0);
    const std::vector<std::string> nomes = NomesNoZip(Arquivo());
    EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/a.txt")));
    EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/b.doc")));
}

// The source is the root that contains the work folder and the archive. The walk has to leave both
// out, or the backup would take in its own copies as it goes; the other files are still copied.
TEST_F(CopiaTeste, APastaDeTrabalhoNuncaECopiadaParaSiMesma) {
    EscreveArquivo(fonte_ + "/a.txt", "a");
    EscreveArquivo(trabalho_ + "/ja_estava.txt", "x");
    EXPECT_EQ(Executa(0, {Raiz() + "/*.*"}), 0);
    const std::vector<std::string> nomes = NomesNoZip(Arquivo());
    EXPECT_THAT(nomes, Contains(NaArvore(fonte_ + "/a.txt")));
    // Searches for the work folder and the archive as they would appear if copied below
    // "arquivos", anywhere in a stored name.
    for (const std::string& nome : nomes) {
        EXPECT_EQ(nome.find(NaArvore(trabalho_)), std::string::npos) << nome;
        EXPECT_EQ(nome.find(NaArvore(Arquivo())), std::string::npos) << nome;
    }
}

// A chain of folders deeper than PATH_MAX: the file whose copy path is too long goes straight into the archive;
// the folder whose own path is too long cannot be read, and that is counted.
TEST_F(CopiaTeste, ArquivoAlemDoLimiteContaErroEArquivoLongoVaiDiretoAoArquivo) {
    fs::create_directories(fonte_);
    // 200 characters stay below the usual limit of 255 for one name, while each level adds 201 to
    // the path.
    const std::string nome(200, 'n');
    std::string caminho = fonte_;
    std::string pastaDoArquivo, pastaIlegivel;
    int fd = open(fonte_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Each level is created relative to the open folder above it, since an absolute path would be
    // rejected once it passed the limit. 21 levels add 4221 characters, enough to exceed 4096
    // whatever the length of the root.
    for (int nivel = 1; nivel <= 21; ++nivel) {
        ASSERT_EQ(mkdirat(fd, nome.c_str(), 0755), 0);
        const int sub = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
        caminho += "/" + nome;
        const std::string destino = trabalho_ + "/arquivos" + caminho + "/longo.txt";
        // Looks for the first depth where the source file still fits and its copy does not; the 10
        // is the length of "/longo.txt". With a root of 24 characters that is level 20: the folder
        // has 4050, the source file 4060 and the copy 4125.
        if (pastaDoArquivo.empty() && caminho.size() + 10 < 4096 && destino.size() >= 4096) {
            const int arquivo = openat(fd, "longo.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(arquivo, 0);
            ASSERT_EQ(write(arquivo, "longo", 5), 5);
            close(arquivo);
            pastaDoArquivo = caminho;
        }
        // 4096 includes the closing null, so a path of 4096 characters is already too long. The
        // file created here can be reached through the descriptor but not by its full path.
        if (caminho.size() >= 4096) {
            const int arquivo = openat(fd, "fundo.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(arquivo, 0);
            close(arquivo);
            pastaIlegivel = caminho;
            break;
        }
    }
    close(fd);
    // The suitable depth depends on the length of the root, so the test first makes sure that both
    // situations were really built.
    ASSERT_FALSE(pastaDoArquivo.empty()) << "no depth puts the copy beyond PATH_MAX";
    ASSERT_FALSE(pastaIlegivel.empty());

    // Just "fundo.txt" counts as an error. "longo.txt" had no room in the work tree, but it
    // reached the archive by another way and so is no failure.
    EXPECT_EQ(Executa(0, {fonte_ + "/*.*"}), 1);
    // Folders deeper than a path can name are still listed; a file there cannot be opened by its path.
    EXPECT_TRUE(
        TemLinha(LinhaFase("Erro ao copiar arquivo: \"" + pastaIlegivel + "/fundo.txt\" \"File name too long\".")))
        << ::testing::PrintToString(Linhas());
    EXPECT_FALSE(TemLinha(LinhaFase("Pasta copiada: \"" + fonte_ + "/*.*\"")));
    EXPECT_EQ(Linhas().back(), "Fim da cópia para pasta temporária: 1 erros.");
    // The stored name is the one it would have had through the work tree, so a restore sees no
    // difference between the two ways.
    EXPECT_THAT(NomesNoZip(Arquivo()), Contains(NaArvore(pastaDoArquivo + "/longo.txt")));
    EXPECT_FALSE(Existe(trabalho_ + "/longo.txt"));
}

// A file size limit fails the writes as a full disk would: the copy is counted with its line and removed.
TEST_F(CopiaTeste, DiscoCheioContaACopiaQueFalhou) {
    EscreveArquivo(fonte_ + "/grande.bin", std::string(1 << 20, 'g'));
    EscreveArquivo(fonte_ + "/pequeno.txt", "p");
    const std::string destino = trabalho_ + "/arquivos" + fonte_ + "/";
    // The copy step is called directly below, so its destination is prepared here.
    fs::create_directories(destino);

    rlimit antigo{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antigo), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with "File too large" and the copy can handle it as an ordinary error.
    const auto sinalAntigo = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = antigo;
    // Only the soft limit is lowered, so the old value can be put back without special rights. At
    // 64 KiB the 1 MiB file fails and the small one fits.
    limite.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    // Calling the folder copy alone, not the whole phase, gives just the error line and leaves the
    // copied tree in place for the checks.
    const int erros = CopiarPastaFull(Contexto(), fonte_ + "/*.*", destino, trabalho_, {"", "3"});
    // The limit applies to the whole process, so it and the signal handler are restored before the
    // checks and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &antigo);
    std::signal(SIGXFSZ, sinalAntigo);

    EXPECT_EQ(erros, 1);
    EXPECT_EQ(Linhas(), std::vector<std::string>{LinhaFase("Erro ao copiar arquivo: \"" + fonte_ +
                                                           "/grande.bin\" \"File too large\".")});
    EXPECT_TRUE(Existe(destino + "pequeno.txt"));
    // The partly written copy must be gone, or an incomplete file could be archived as if it were
    // good.
    EXPECT_FALSE(Existe(destino + "grande.bin"));
    EXPECT_FALSE(Existe(trabalho_ + "/grande.bin"));
}

}  // namespace
}  // namespace zel::teste
