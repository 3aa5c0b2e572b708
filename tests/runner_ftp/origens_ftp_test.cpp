// Whole runs with FTP sources: what each archive holds after full, incremental and differential runs against a real
// server, and the lines and counts of sources that fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "ftp_fixture.h"
#include "support/ports.h"
#include "task_runner/indice_origem.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Starts each test from three files of two bytes under dados/, all with the same modification
// time. Tests that need a change pass a later offset to EscreveRemoto, which moves the time
// forward by that many seconds.
class OrigensFtpTeste : public FtpTeste {
protected:
    void SetUp() override {
        FtpTeste::SetUp();
        EscreveRemoto("dados/a.txt", "a1");
        EscreveRemoto("dados/b.txt", "b1");
        EscreveRemoto("dados/sub/c.txt", "c1");
    }

    // In these tests tipo 0 is a full run, 1 incremental, 2 differential and 3 direct compression.
    // The task gets one FTP source and the local destination, which Roda watches for the archive.
    int CriaTarefa(int tipo, const std::string& origem = "/dados/") {
        const int tarefa = InsereTarefa("Contas FTP", tipo, 0);
        idOrigem_ = InsereOrigemFtp(tarefa, origem);
        InsereDestino(tarefa, destino_);
        return tarefa;
    }

    // The source row made by the latest CriaTarefa. Together with the task it selects the index
    // file that ArquivoIndiceOrigemFtp names, so tests that open the index need it.
    int idOrigem_ = 0;
};

TEST_F(OrigensFtpTeste, CompletoBaixaAArvoreSemOsArquivosDoPerfil) {
    // A profile file that the server has but the expected set below leaves out.
    EscreveRemoto("dados/.bashrc", "perfil");
    EscreveRemoto("dados/sub/fundo/d.txt", "d1");
    // An empty folder adds no file, so it does not show in the expected set either.
    fs::create_directories(Servidor().Raiz() + "dados/vazia");
    // The source is given without its final slash, yet the log line and the archive paths below
    // have it.
    const int tarefa = CriaTarefa(0, "/dados");
    // The same folder through another login: a folder of its own in the archive.
    LoginFtp bia;
    // The work folder's name ends with the login's user, so the same remote folder fetched by ana
    // and by bia lands in two folders and neither overwrites the other.
    bia.usuario = kOutroUsuario;
    bia.senha = kOutraSenha;
    InsereOrigemFtp(tarefa, "/dados/", bia);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    const Arquivos esperados{"a.txt", "b.txt", "sub/c.txt", "sub/fundo/d.txt"};
    EXPECT_EQ(NoArquivo("/dados/"), esperados);
    EXPECT_EQ(ArquivosSob(ArquivoLocal(), PrefixoFtp(kOutroUsuario) + "/dados/"), esperados);
    EXPECT_EQ(Conteudo(ArquivoLocal(), PrefixoFtp() + "/dados/sub/fundo/d.txt"), "d1");
    EXPECT_TRUE(TemLinha("Início das cópia FTP para pasta temporária:"));
    EXPECT_TRUE(TemLinha(" - Copiando pasta: \"127.0.0.1:" + std::to_string(Servidor().Porta()) + "/dados/\""));
    EXPECT_TRUE(TemLinha(" - Copiando subpasta: \"/dados/sub/fundo/\"."));
    EXPECT_TRUE(TemLinha(" - Pasta copiada do FTP."));
    EXPECT_TRUE(TemLinha("Fim das cópia FTP para pasta temporária: 0 erros."));
    // Nothing of the downloads is left in the work root.
    EXPECT_FALSE(fs::exists(Raiz() + "/" + Ultimo()));
}

TEST_F(OrigensFtpTeste, CompactacaoDiretaBaixaComoOCompleto) {
    const int tarefa = CriaTarefa(3);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
}

TEST_F(OrigensFtpTeste, ServidorSemMlsdComListagemWindows) {
    FalhasFtp falhas;
    // Without MLSD the client has to read the plain LIST output, here in the Windows layout. The
    // expected files are the same as with the default listing.
    falhas.semMlsd = true;
    falhas.listaWindows = true;
    Servidor().DefineFalhas(falhas);
    const int tarefa = CriaTarefa(0);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
}

TEST_F(OrigensFtpTeste, NomesHostisNaListagemSaoRecusadosEContados) {
    FalhasFtp falhas;
    // Three entries the server adds to its listing: a file name that climbs out of the folder, one
    // with a backslash, and a parent folder. The two files each get a line with the refused name.
    falhas.linhasExtras = {"type=file;size=2;modify=20250106100000;perm=r; ../../../fora.txt",
                           "type=file;size=2;modify=20250106100000;perm=r; a\\b.txt",
                           "type=dir;modify=20250106100000;perm=el; .."};
    Servidor().DefineFalhas(falhas);
    const int tarefa = CriaTarefa(0);

    // Two refused names still make one error, because the count goes by source and not by file.
    EXPECT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Erro ao copiar arquivo \"/dados/../../../fora.txt\" Nome inválido na listagem do FTP."));
    EXPECT_TRUE(TemLinha("Erro ao copiar arquivo \"/dados/a\\b.txt\" Nome inválido na listagem do FTP."));
    EXPECT_TRUE(TemLinha(" - Erro ao copiar pasta do FTP."));
    EXPECT_TRUE(TemLinha("Fim das cópia FTP para pasta temporária: 1 erros."));
    // The good files still reach the archive; nothing was written outside the work folder.
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    // Searches the whole program folder, since a name with three parent steps could have ended up
    // at several levels above the work folder.
    for (const auto& e : fs::recursive_directory_iterator(Programa()))
        EXPECT_NE(e.path().filename(), "fora.txt") << e.path();
}

// Five sources, of which four fail in different ways: wrong password, closed port, missing folder,
// and a file where a folder is expected. Each adds one to the result, so the run returns 4, and
// the good source comes last to show that failures do not stop the loop.
TEST_F(OrigensFtpTeste, OrigensQueFalhamContamUmErroCadaEAProximaRoda) {
    const int tarefa = InsereTarefa("Contas FTP", 0, 0);
    LoginFtp errada;
    errada.senha = "senha-errada-987";
    InsereOrigemFtp(tarefa, "/dados/", errada);
    LoginFtp fechada;
    fechada.porta = PortaFechada();
    InsereOrigemFtp(tarefa, "/dados/", fechada);
    InsereOrigemFtp(tarefa, "/naoexiste/");
    // The file does exist on the server, so this source fails because its path is not a folder,
    // unlike /naoexiste/.
    EscreveRemoto("arquivo.txt", "x");
    InsereOrigemFtp(tarefa, "/arquivo.txt");
    InsereOrigemFtp(tarefa, "/dados/");
    InsereDestino(tarefa, destino_);

    EXPECT_EQ(Roda(tarefa), 4) << Painel().TextoLog();
    const std::string servidor = "127.0.0.1:" + std::to_string(Servidor().Porta());
    EXPECT_TRUE(TemLinha(" - Erro ao conectar-se ao FTP \"" + servidor + "\"! "));
    EXPECT_TRUE(TemLinha(" - Erro ao conectar-se ao FTP \"127.0.0.1:" + std::to_string(fechada.porta) + "\"! "));
    EXPECT_TRUE(TemLinha(" - [4] Erro desconhecido na alteração de diretório FTP \""));
    EXPECT_TRUE(TemLinha(" - Erro ao copiar pasta do FTP."));
    EXPECT_TRUE(TemLinha("Fim das cópia FTP para pasta temporária: 4 erros."));
    // Neither the wrong password nor the right one may appear in the log, even on the lines about
    // failed connections.
    EXPECT_EQ(Painel().TextoLog().find("senha-errada-987"), std::string::npos);
    EXPECT_EQ(Painel().TextoLog().find(ServidorFtpTeste::kSenha), std::string::npos);
    // The last source still ran.
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
}

TEST_F(OrigensFtpTeste, CaminhoRemotoComElementoPaiEhRecusado) {
    const int tarefa = CriaTarefa(0, "/dados/../../");
    // The exact count is left open; what matters is the refusal line, which quotes the path as the
    // row has it.
    EXPECT_GE(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - [3] Erro desconhecido na cópia FTP \"Pasta do FTP inválida: /dados/../../\""));
}

// The options row's proxy carries the connection: a transparent proxy gets the control connection whatever the
// row's host; a proxy that cannot be reached fails the source.
TEST_F(OrigensFtpTeste, ProxyDasOpcoesLevaAConexao) {
    const int tarefa = InsereTarefa("Contas FTP", 0, 0);
    LoginFtp outroHost;
    // The .invalid domain is reserved and never resolves, so the run can succeed only if the
    // connection goes to the proxy address. The test FTP server itself plays the proxy.
    outroHost.host = "servidor.invalid";
    outroHost.porta = 21;
    InsereOrigemFtp(tarefa, "/dados/", outroHost);
    InsereDestino(tarefa, destino_);
    banco_.Executa("update tb_opcoes set proxy = 'S', proxy_host = '127.0.0.1', proxy_porta = ?, proxy_usuario = ''",
                   {Servidor().Porta()});
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // The work folder is named after the row's host and port, not after the proxy that carried the
    // connection.
    EXPECT_EQ(ArquivosSob(ArquivoLocal(), (Raiz() + "/" + Ultimo() + "/ftp/servidor.invalid_21_ana/dados/").substr(1)),
              (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));

    // Same task with the proxy moved to a closed port. The error line still names the row's host,
    // servidor.invalid:21.
    banco_.Executa("update tb_opcoes set proxy_porta = ?", {PortaFechada()});
    EXPECT_GT(Roda(tarefa), 0);
    EXPECT_TRUE(TemLinha(" - Erro ao conectar-se ao FTP \"servidor.invalid:21\"! "));
}

TEST_F(OrigensFtpTeste, IncrementalBaixaSoONovoEOAlterado) {
    // The first run of an incremental task has no earlier record to compare with, so it brings all
    // three files and creates the index.
    const int tarefa = CriaTarefa(1);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    EXPECT_TRUE(TemLinha(" - Copiando pasta do FTP \"127.0.0.1:"));
    const std::string indice = ArquivoIndiceOrigemFtp(Programa(), kComputadorCiclo, tarefa, idOrigem_);
    ASSERT_TRUE(fs::exists(indice));

    EscreveRemoto("dados/b.txt", "b22", 10);  // new size and time
    EscreveRemoto("dados/sub/c.txt", "c2", 20);  // same size, new time
    EscreveRemoto("dados/d.txt", "d1", 30);
    // A deletion on the server adds nothing to the next archive, and the file's row stays in the
    // index, as the count of four rows below shows.
    fs::remove(Servidor().Raiz() + "dados/a.txt");
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"b.txt", "d.txt", "sub/c.txt"}));
    EXPECT_EQ(Conteudo(ArquivoLocal(), PrefixoFtp() + "/dados/b.txt"), "b22");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // Nothing changed, yet an archive was made: an empty set here differs from the marker that
    // NoArquivo returns when there is none.
    EXPECT_EQ(NoArquivo("/dados/"), Arquivos{});

    // The rows of the cycle: each path once, the changed ones updated with their size.
    Conexao c;
    c.Abre(indice, "");
    const auto linhas = c.Consulta(
        "select arquivo, md5, acao, id_tarefa_origem_ftp from tb_tarefas_backups_arq where id_tarefa_backup > 0 "
        "order by arquivo");
    // Four paths, in order /a.txt, /b.txt, /d.txt and /sub/c.txt, so position 1 is the changed
    // b.txt and position 3 is c.txt.
    ASSERT_EQ(linhas.linhas.size(), 4u);
    EXPECT_EQ(linhas.linhas[1][0].AsString(), "/b.txt");
    // For FTP files the md5 column holds the size: b.txt went from "b1" to "b22", so its value is
    // 3.
    EXPECT_EQ(linhas.linhas[1][1].AsString(), "3");
    EXPECT_EQ(linhas.linhas[1][2].AsInteger(), 1);
    EXPECT_EQ(linhas.linhas[3][0].AsString(), "/sub/c.txt");
    EXPECT_EQ(linhas.linhas[3][3].AsInteger(), idOrigem_);
    // Closed before the next run, which works with the same index file.
    c.Fecha();

    // The source folder deleted on the server: one error, the index as it was.
    fs::remove_all(Servidor().Raiz() + "dados");
    EXPECT_GT(Roda(tarefa), 0);
    EXPECT_TRUE(TemLinha(" - O arquivo não foi encontrado no FTP \"127.0.0.1:" + std::to_string(Servidor().Porta()) +
                         "/dados/\"!"));
    EXPECT_TRUE(TemLinha("Fim das cópia FTP para pasta temporária: 1 erros."));
    c.Abre(indice, "");
    // The missing folder must not be taken for a folder whose files were all deleted, so the four
    // rows remain.
    EXPECT_EQ(c.Escalar("select count(*) from tb_tarefas_backups_arq").AsInteger(), 4);
}

TEST_F(OrigensFtpTeste, DiferencialBaixaTudoQueMudouDesdeOCompleto) {
    const int tarefa = CriaTarefa(2);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));

    EscreveRemoto("dados/b.txt", "b22", 10);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // A differential run compares with the full one. The next run brings b.txt again although this
    // one already did, and adds the new sub/d.txt.
    EXPECT_EQ(NoArquivo("/dados/"), Arquivos{"b.txt"});

    EscreveRemoto("dados/sub/d.txt", "d1", 30);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"b.txt", "sub/d.txt"}));

    Conexao c;
    c.Abre(ArquivoIndiceOrigemFtp(Programa(), kComputadorCiclo, tarefa, idOrigem_), "");
    // Still the three rows of the full run: the later runs add none for sub/d.txt, which is why a
    // changed file keeps coming back.
    EXPECT_EQ(c.Escalar("select count(*) from tb_tarefas_backups_arq").AsInteger(), 3);
}

TEST_F(OrigensFtpTeste, IncrementalQueNaoChegouAoDestinoBaixaTudoDeNovo) {
    const int tarefa = CriaTarefa(1);
    // Without the destination folder the archive cannot be delivered, so what this run downloaded
    // must not count as backed up. The next run therefore brings all three files and not an empty
    // set.
    fs::remove_all(destino_);
    EXPECT_GT(Roda(tarefa), 0);
    fs::create_directories(destino_);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
}

// A source whose download could not be archived is an error, and what the run recorded of it does not count: the
// next run downloads it again.
TEST_F(OrigensFtpTeste, OrigemQueNaoEntrouNoArquivoEhErroEVaiNoProximo) {
    const int tarefa = CriaTarefa(1);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EscreveRemoto("dados/b.txt", "b22", 10);

    const std::string rar = Programa() + "rar";
    fs::rename(rar, rar + ".real");
    // Stands in for rar: it fails with its own message when an argument contains /ftp/ and
    // otherwise hands over to the real program, which was renamed with .real. Only the FTP part of
    // the run fails, so an archive is still made.
    EscreveArquivo(rar,
                   "#!/bin/sh\n"
                   "for a in \"$@\"; do case \"$a\" in */ftp/*) echo 'falha de teste'; exit 1;; esac; done\n"
                   "exec \"$0.real\" \"$@\"\n");
    fs::permissions(rar, fs::perms::owner_all);
    EXPECT_GT(Roda(tarefa), 0);
    EXPECT_TRUE(TemLinha(" - Erro ao compactar pasta do FTP: \"127.0.0.1:" + std::to_string(Servidor().Porta()) +
                         "/dados/\" \"falha de teste"))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim das cópia FTP para pasta temporária: 1 erros."));
    EXPECT_EQ(NoArquivo("/dados/"), Arquivos{});

    // The real program is put back. The next run brings b.txt alone: a.txt and c.txt were archived
    // by the first run, while the change to b.txt never was.
    fs::remove(rar);
    fs::rename(rar + ".real", rar);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(NoArquivo("/dados/"), Arquivos{"b.txt"});
}

TEST_F(OrigensFtpTeste, ArquivoIncompletoContaErroESemLinhaNoIndice) {
    // A listing that announces more bytes than the server sends.
    FalhasFtp falhas;
    falhas.semMlsd = true;
    // The added LIST line announces 999 bytes for a file that holds 3, which gives the "3 de 999"
    // of the error line. LIST is needed because the line is in Unix layout, hence semMlsd above.
    falhas.linhasExtras = {"-rw-r--r--   1 ana  ana   999 Jan 06 10:00 curto.txt"};
    EscreveRemoto("dados/curto.txt", "abc");
    Servidor().DefineFalhas(falhas);
    const int tarefa = CriaTarefa(1);

    Roda(tarefa);
    EXPECT_TRUE(TemLinha("[2] Erro ao copiar arquivo \"/dados/curto.txt\" ! O arquivo foi copiado parcialmente (3 de "
                         "999 bytes foram recebidos)."))
        << Painel().TextoLog();
    const auto arquivos = NoArquivo("/dados/");
    // The partial file must stay out of the archive while its neighbours from the same source
    // still go in.
    EXPECT_EQ(arquivos.count("curto.txt"), 0u);
    EXPECT_EQ(arquivos.count("a.txt"), 1u);
}

}  // namespace
}  // namespace zel::teste
