// The incremental and differential copies of folder and single-file sources against their index file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ciclo_fixture.h"
#include "task_runner/compactacao.h"
#include "task_runner/copia_incremental.h"
#include "task_runner/indice_origem.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// These ids belong to no stored task: the copy routines are called directly, and the ids only tie
// together the index file, its rows and the cycle.
constexpr int kTarefa = 3;
constexpr int kOrigem = 8;
constexpr int kFull = 10;

// A run of the cycle headed by kFull.
CicloBackup Ciclo(const std::string& nomeTrabalho, int idBackup) {
    CicloBackup ciclo;
    ciclo.nomeTrabalho = nomeTrabalho;
    ciclo.idBackupFull = kFull;
    // A run whose id equals kFull is the full run of the cycle; 11, 12 and so on are its links.
    ciclo.idBackup = idBackup;
    return ciclo;
}

// Calls the folder copy routines without a whole task run, so the fixture plays the driver: it
// makes the work folder, passes the cycle and confirms the index. Each call to Executa leaves its
// error count in erros_ and returns what was copied, which the tests compare with the rows from
// Indice.
class CopiaCicloTeste : public CicloTeste {
protected:
    void SetUp() override {
        CicloTeste::SetUp();
        origem_ = Caminho("dados");
        EscreveArquivo(origem_ + "/a.txt", "a1");
        EscreveArquivo(origem_ + "/b.txt", "b1");
        EscreveArquivo(origem_ + "/sub/c.txt", "c1");
        // The files were just written and carry the current time; fixed times let a later Toca
        // alone decide which file counts as changed.
        Toca("a.txt", 0);
        Toca("b.txt", 0);
        Toca("sub/c.txt", 0);
    }

    void Toca(const std::string& relativo, int segundos) { DefineModificacao(origem_ + "/" + relativo, segundos); }

    // One run of the folder source: copies into a new work folder and, when entregue, confirms the index as the
    // driver does after a delivered archive. Returns the files copied, relative to the work subfolder.
    std::set<std::string> Executa(bool incremental, int idBackup, bool entregue = true,
                                  const std::string& mascara = "*.*") {
        // A new work folder for each run keeps the walk at the end from finding copies of an
        // earlier run.
        ++execucao_;
        const std::string trabalho = Raiz() + "/run" + std::to_string(execucao_);
        const std::string subpasta = trabalho + "/arquivos" + origem_ + "/";
        fs::create_directories(subpasta);
        // The choice yields a function pointer, which loses default arguments, so the call below
        // must spell out the final nullptr that direct calls can omit.
        const auto copia = incremental ? CopiarPastaIncremental : CopiarPastaDiferencial;
        erros_ = copia(Contexto(), origem_ + "/" + mascara, subpasta, origem_ + "/", Ciclo(trabalho, idBackup),
                       {kTarefa, kOrigem}, {"", "3"}, nullptr);
        // Without this step the run's index changes do not count, and the next run copies the same
        // files again.
        if (entregue) ConfirmaIndice(ArquivoIndice(kTarefa, kOrigem), kFull, idBackup);
        std::set<std::string> copiados;
        for (const auto& e : fs::recursive_directory_iterator(subpasta))
            if (e.is_regular_file()) copiados.insert(e.path().string().substr(subpasta.size()));
        return copiados;
    }

    // Index rows as "id|arquivo|acao", sorted.
    std::vector<std::string> Indice() const {
        std::vector<std::string> linhas;
        for (const auto& l : LinhasIndice(kTarefa, kOrigem).linhas)
            linhas.push_back(l[0].AsString() + "|" + l[1].AsString() + "|" + l[3].AsString());
        // Sorted so that the expected lists need not follow the order in which the copy met the
        // files.
        std::sort(linhas.begin(), linhas.end());
        return linhas;
    }

    std::string origem_;
    int execucao_ = 0;
    // No valid error count, so a check made before any run cannot pass by accident.
    int erros_ = -1;
};

using Arquivos = std::set<std::string>;

TEST_F(CopiaCicloTeste, IncrementalSalvaCadaAlteracaoUmaVez) {
    EXPECT_EQ(Executa(true, kFull), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    EXPECT_EQ(erros_, 0);
    EXPECT_EQ(Indice(), (std::vector<std::string>{"10|a.txt|0", "10|b.txt|0", "10|sub/c.txt|0"}));

    EscreveArquivo(origem_ + "/a.txt", "a2");
    Toca("a.txt", 10);
    EXPECT_EQ(Executa(true, 11), (Arquivos{"a.txt"}));
    EXPECT_EQ(erros_, 0);
    // The link updates the row in place: it stays under the full run's id 10 and acao goes from 0
    // to 1, with no new row for id 11.
    EXPECT_EQ(Indice(), (std::vector<std::string>{"10|a.txt|1", "10|b.txt|0", "10|sub/c.txt|0"}));
    std::string esperado;
    DataArquivo(origem_ + "/a.txt", "", esperado);
    Conexao indice;
    indice.Abre(ArquivoIndice(kTarefa, kOrigem), "");
    // The row must now hold the new time, which is what lets run 12 find a.txt unchanged.
    EXPECT_EQ(indice.Escalar("select data_modificacao from tb_tarefas_backups_arq where arquivo = 'a.txt'").AsString(),
              esperado);

    EXPECT_EQ(Executa(true, 12), Arquivos{});
    EXPECT_EQ(erros_, 0);

    // New, renamed and deleted files.
    EscreveArquivo(origem_ + "/sub/novo.txt", "n");
    // A rename keeps the modification time, so b2.txt is copied because its path is not in the
    // index, not because of its date.
    fs::rename(origem_ + "/b.txt", origem_ + "/b2.txt");
    fs::remove(origem_ + "/sub/c.txt");
    EXPECT_EQ(Executa(true, 13), (Arquivos{"b2.txt", "sub/novo.txt"}));
    // The rows of b.txt and sub/c.txt outlive their files, and the new paths enter under id 10
    // with acao 0 although a link added them.
    EXPECT_EQ(Indice(), (std::vector<std::string>{"10|a.txt|1", "10|b.txt|0", "10|b2.txt|0", "10|sub/c.txt|0",
                                                  "10|sub/novo.txt|0"}));
}

TEST_F(CopiaCicloTeste, DiferencialSalvaTudoDesdeOCompleto) {
    EXPECT_EQ(Executa(false, kFull), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    const auto indiceCompleto = Indice();
    EXPECT_EQ(indiceCompleto, (std::vector<std::string>{"10|a.txt|0", "10|b.txt|0", "10|sub/c.txt|0"}));

    Toca("a.txt", 10);
    EXPECT_EQ(Executa(false, 11), (Arquivos{"a.txt"}));
    // Nothing changed since run 11, yet a.txt is copied again: a differential link compares with
    // the full run and not with the link before it.
    EXPECT_EQ(Executa(false, 12), (Arquivos{"a.txt"}));
    Toca("sub/c.txt", 20);
    EXPECT_EQ(Executa(false, 13), (Arquivos{"a.txt", "sub/c.txt"}));
    EXPECT_EQ(erros_, 0);
    // Links must leave the index as the full run wrote it; a recorded change would drop a.txt from
    // the next differential.
    EXPECT_EQ(Indice(), indiceCompleto);
}

TEST_F(CopiaCicloTeste, AlteracaoNaoEntregueESalvaDeNovo) {
    Executa(true, kFull);
    Toca("a.txt", 10);
    EXPECT_EQ(Executa(true, 11, false), (Arquivos{"a.txt"}));  // its archive never reached the destinations
    // The unconfirmed change of run 11 is not taken as saved, so run 12 copies it again; once that
    // is confirmed, run 13 has nothing to do.
    EXPECT_EQ(Executa(true, 12), (Arquivos{"a.txt"}));
    EXPECT_EQ(Executa(true, 13), Arquivos{});
    EXPECT_EQ(Indice(), (std::vector<std::string>{"10|a.txt|1", "10|b.txt|0", "10|sub/c.txt|0"}));

    // A full run that never delivered leaves nothing that a link could lean on.
    fs::remove(ArquivoIndice(kTarefa, kOrigem));
    Executa(false, kFull, false);
    // Run 10 was never confirmed, so this link has no base to compare with and copies all three
    // files, not just changed ones.
    EXPECT_EQ(Executa(false, 11), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
}

TEST_F(CopiaCicloTeste, ArquivoQueSomeContaUmErroEORestoSegue) {
    // A link whose target is gone: listed, then it cannot be read.
    ASSERT_EQ(symlink((origem_ + "/sumiu.txt").c_str(), (origem_ + "/sub/ligacao.txt").c_str()), 0);
    EXPECT_EQ(Executa(true, kFull), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    EXPECT_EQ(erros_, 1);
    EXPECT_TRUE(
        TemLinha(" - Erro ao copiar arquivo: \"" + origem_ + "/sub/ligacao.txt\" \"No such file or directory\"."));
    // The failed file gets no row; with one, a later run could take it for already saved.
    EXPECT_EQ(Indice(), (std::vector<std::string>{"10|a.txt|0", "10|b.txt|0", "10|sub/c.txt|0"}));
}

TEST_F(CopiaCicloTeste, OutlookComErroGanhaAviso) {
    ASSERT_EQ(mkfifo((origem_ + "/caixa.PST").c_str(), 0600), 0);  // not a regular file: cannot be copied
    // Opening a FIFO for reading normally waits for a writer, so this run also shows that the copy
    // does not hang on one. The Outlook warning can only come from the name, here with a capital
    // extension.
    Executa(true, kFull);
    EXPECT_EQ(erros_, 1);
    EXPECT_TRUE(TemLinha("          ATENÇÃO - Outlook detectado!!! \"" + origem_ + "/caixa.PST\""));
    EXPECT_TRUE(TemLinha("          Certifique-se que o Outlook não está em execução durante a cópia!"));
}

// A folder deeper than the walk holds open, below a path longer than the system allows, cannot be listed.
class PastaIlegivelTeste : public CopiaCicloTeste {
protected:
    // The deep chain is removed first, while origem_ still exists, and only then does the base
    // class give up the program folder.
    void TearDown() override {
        RemoveFundo(origem_);
        CopiaCicloTeste::TearDown();
    }
    // Removes the chain of nested folders from the bottom up, one level per pass, because a folder
    // can be removed only when empty. It goes through descriptors since the full path of the
    // deepest level is too long to be used by name.
    static void RemoveFundo(const std::string& pasta) {
        const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        // With 260 levels, 260 passes remove one folder each and the next finds none and stops;
        // the limit of 1000 ends the loop if a removal keeps failing.
        for (int i = 0; i < 1000; ++i) {
            // A duplicate, because the pass closes all the descriptors it walked through while fd
            // must stay open for the next one.
            int atual = dup(fd);
            std::vector<int> fds;
            const std::string nome(200, 'p');
            while (true) {
                const int proximo = openat(atual, nome.c_str(), O_RDONLY | O_DIRECTORY);
                if (proximo < 0) break;
                fds.push_back(atual);
                atual = proximo;
            }
            close(atual);
            if (fds.empty()) break;
            // fds.back() is the parent of the deepest folder, whose own descriptor was never added
            // to the list and is closed just above.
            unlinkat(fds.back(), nome.c_str(), AT_REMOVEDIR);
            for (int f : fds) close(f);
        }
        close(fd);
    }
};

TEST_F(PastaIlegivelTeste, ListagemQueFalhaContaErro) {
    int fd = open(origem_.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string nome(200, 'p');
    // Each level adds 201 characters with its slash, so 260 levels make 52,260, far beyond the
    // 4096 that Linux accepts in one path. Creating each folder relative to its parent's
    // descriptor avoids that limit.
    for (int i = 0; i < 260; ++i) {
        ASSERT_EQ(mkdirat(fd, nome.c_str(), 0755), 0);
        const int proximo = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = proximo;
    }
    close(fd);
    EXPECT_EQ(Executa(true, kFull), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    // The failed listing counts once, not once per level, and the files outside the chain are
    // still copied.
    EXPECT_EQ(erros_, 1);
    EXPECT_TRUE(TemLinha(" - Exceção gerada na cópia incremental! - 2 "));
}

TEST_F(CopiaCicloTeste, MascaraValeTambemParaSubpastas) {
    EscreveArquivo(origem_ + "/velho.txt/d.txt", "d");
    EscreveArquivo(origem_ + "/e.doc", "e");
    // The folder sub does not match *.txt, so sub/c.txt is left out, while velho.txt matches as a
    // folder and is entered.
    EXPECT_EQ(Executa(true, kFull, true, "*.txt"), (Arquivos{"a.txt", "b.txt", "velho.txt/d.txt"}));
}

TEST_F(CopiaCicloTeste, IndiceApagadoOuDanificadoCopiaTudoComUmaLinha) {
    const std::string indice = ArquivoIndice(kTarefa, kOrigem);
    Executa(true, kFull);
    EXPECT_EQ(Executa(true, 11), Arquivos{});
    // Executa does not clear the log, so this also covers the full run, which started with no
    // index and must not report one as missing.
    EXPECT_FALSE(TemLinha("Índice da origem"));

    fs::remove(indice);
    EXPECT_EQ(Executa(true, 12), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    EXPECT_EQ(erros_, 0);
    EXPECT_TRUE(TemLinha(" - Índice da origem não encontrado: \"" + indice +
                         "\". Todos os arquivos da origem serão copiados."));
    // Run 12 wrote the index anew, so the full copy happens once and not on each later run.
    EXPECT_EQ(Executa(true, 13), Arquivos{});

    // Five thousand letters are no database, so the index exists but cannot be read, unlike the
    // missing one above.
    EscreveArquivo(indice, std::string(5000, 'z'));
    EXPECT_EQ(Executa(true, 14), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    EXPECT_EQ(erros_, 0);
    EXPECT_TRUE(TemLinha(" - Índice da origem danificado: \"" + indice + "\" "));
    EXPECT_EQ(Executa(true, 15), Arquivos{});
}

TEST_F(CopiaCicloTeste, OrigemAusenteEParametrosIncorretos) {
    const std::string ausente = Caminho("nada") + "/*.*";
    EXPECT_EQ(CopiarPastaIncremental(Contexto(), ausente, Caminho("w/"), Caminho("nada/"), Ciclo(Raiz() + "/x", kFull),
                                     {kTarefa, kOrigem}, {"", "3"}),
              1);
    EXPECT_TRUE(TemLinha(" - Diretório não encontrado \"" + ausente + "\"!"));
    // A missing source must stop the copy before it creates an index file.
    EXPECT_FALSE(fs::exists(ArquivoIndice(kTarefa, kOrigem)));

    EXPECT_EQ(CopiarPastaDiferencial(Contexto(), "", Caminho("w/"), origem_ + "/", Ciclo(Raiz() + "/x", kFull),
                                     {kTarefa, kOrigem}, {"", "3"}),
              1);
    EXPECT_TRUE(TemLinha(" - Erro na cópia diferencial! Parâmetros incorretos."));
}

// The single-file routines archive their copy themselves and then delete it, so results are read
// from the .rar beside the work folder. They return success as a bool, not an error count.
class CopiaArquivoTeste : public CicloTeste {
protected:
    void SetUp() override {
        CicloTeste::SetUp();
        arquivo_ = Caminho("docs/nota.txt");
        EscreveArquivo(arquivo_, "n1");
        DefineModificacao(arquivo_, 0);
    }

    // One run of the single-file source; the archive's files, relative to the archive root.
    std::set<std::string> Executa(bool incremental, int idBackup) {
        ++execucao_;
        trabalho_ = Raiz() + "/run" + std::to_string(execucao_);
        const std::string subpasta = trabalho_ + "/arquivos" + Caminho("docs/");
        fs::create_directories(subpasta);
        const auto copia = incremental ? CopyFileIncremental : CopyFileDiferencial;
        resultado_ = copia(Contexto(), arquivo_, subpasta + "nota.txt", Ciclo(trabalho_, idBackup), {kTarefa, kOrigem},
                           {"", "3"});
        ConfirmaIndice(ArquivoIndice(kTarefa, kOrigem), kFull, idBackup);
        // A run that copies nothing makes no archive, so there is nothing to list.
        if (!fs::exists(trabalho_ + ".rar")) return {};
        return ArquivosSob(trabalho_ + ".rar", "");
    }

    std::string arquivo_;
    std::string trabalho_;
    int execucao_ = 0;
    bool resultado_ = false;
};

TEST_F(CopiaArquivoTeste, IncrementalEDiferencial) {
    for (const bool incremental : {true, false}) {
        SCOPED_TRACE(incremental);
        // The second pass reuses the same ids and therefore the same index file; rows left by the
        // incremental pass would make its full run start from old data.
        fs::remove(ArquivoIndice(kTarefa, kOrigem));
        DefineModificacao(arquivo_, 0);
        const Arquivos nomes = Executa(incremental, kFull);
        // Archive names have no leading slash, so the first character of the full path is cut.
        const std::string noArquivo = (trabalho_ + "/arquivos" + arquivo_).substr(1);
        EXPECT_EQ(nomes, Arquivos{noArquivo});
        EXPECT_TRUE(resultado_);
        EXPECT_EQ(Conteudo(trabalho_ + ".rar", noArquivo), "n1");
        EXPECT_FALSE(fs::exists(trabalho_ + "/arquivos" + Caminho("docs/nota.txt")));  // the copy is deleted

        // Unchanged: nothing copied, no archive, success.
        EXPECT_EQ(Executa(incremental, 11), Arquivos{});
        EXPECT_TRUE(resultado_);

        DefineModificacao(arquivo_, 10);
        EXPECT_EQ(Executa(incremental, 12).size(), 1u);
        // The incremental link recorded the change; the differential link did not.
        EXPECT_EQ(Executa(incremental, 13).size(), incremental ? 0u : 1u);

        const auto linhas = LinhasIndice(kTarefa, kOrigem).linhas;
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0][1].AsString(), "nota.txt");
        // Run 12 set acao to 1 in the incremental pass; the differential links left the full run's
        // 0.
        EXPECT_EQ(linhas[0][3].AsInteger(), incremental ? 1 : 0);
    }
}

TEST_F(CopiaArquivoTeste, ArquivoIlegivelFalha) {
    fs::remove(arquivo_);
    EXPECT_EQ(Executa(true, kFull), Arquivos{});
    EXPECT_FALSE(resultado_);
    EXPECT_TRUE(TemLinha(" - Erro ao copiar arquivo: \"" + arquivo_ + "\" \"No such file or directory\"."));
    // Executa confirms the index even after a failure, and that must not produce a row for the
    // unread file.
    EXPECT_TRUE(LinhasIndice(kTarefa, kOrigem).linhas.empty());
}

TEST_F(CopiaCicloTeste, TextoDeModificacaoIgualAoDeDataArquivo) {
    // One object serves all the times, because the cached text lives in it; a new one per pass
    // would leave the cache untested.
    TextoModificacao datas;
    // Odd and even seconds, and seconds that share an even one (the cached text).
    for (const int segundos : {0, 1, 2, 3, 59, 3600 * 24 * 200 + 7, 3600 * 24 * 200 + 6}) {
        SCOPED_TRACE(segundos);
        // After 59 the time jumps 200 days, so a text kept from before would be wrong; the last
        // value is one second earlier than the one before it and may reuse its text.
        Toca("a.txt", segundos);
        std::string esperado, texto;
        DataArquivo(origem_ + "/a.txt", "padrão", esperado);
        ASSERT_TRUE(datas.Le(origem_ + "/a.txt", texto));
        EXPECT_EQ(texto, esperado);
    }
    ASSERT_EQ(mkfifo((origem_ + "/fila").c_str(), 0600), 0);
    std::string texto = "antes";
    EXPECT_FALSE(datas.Le(origem_ + "/fila", texto));
    EXPECT_FALSE(datas.Le(origem_ + "/nada.txt", texto));
    // Both failures, a FIFO and a missing file, must leave the caller's text as it was.
    EXPECT_EQ(texto, "antes");
}

}  // namespace
}  // namespace zel::teste
