// What a run leaves out of its archive besides the delivered archives: the work folders of the temporary root, how
// ever the source reaches them; and what it looks at on disk: another task's kept copies only when the walk meets a
// file that can be one, so a destination that stops answering holds no other task's run.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "ciclo_fixture.h"
#include "shared/caminhos.h"
#include "support/consultas_copias.h"
#include "support/montagem_btrfs.h"
#include "support/montagem_parada.h"
#include "support/semeador_tarefas.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

using Nomes = std::set<std::string>;

class ProprioDaExecucaoTeste : public CicloTeste {
protected:
    // Every stored name (folders too) below the source folder pasta, relative to it: below its copy in the work
    // tree ("…/arquivos/<pasta>/") for kinds 0 to 2, whose archive keeps the work tree's own path (which may start
    // like pasta); below its own path for kind 3.
    static Nomes Abaixo(int tipo, const std::string& arquivo, const std::string& pasta) {
        const std::string marca = (tipo == 3 ? "" : "/arquivos/") + pasta.substr(1) + "/";
        Nomes nomes;
        for (const std::string& nome : NomesNoZip(arquivo)) {
            const size_t pos = tipo == 3 ? (nome.compare(0, marca.size(), marca) == 0 ? 0 : std::string::npos)
                                         : nome.find(marca);
            if (pos != std::string::npos && nome.size() > pos + marca.size()) nomes.insert(nome.substr(pos + marca.size()));
        }
        return nomes;
    }

    // A folder of the temporary root owned by that user, with that mode (the test runs as root); empty when it
    // cannot be made so.
    std::string PastaDoDono(const std::string& nome, uid_t dono, mode_t modo) {
        const std::string pasta = dirtemp_ + "/" + nome;
        fs::create_directories(pasta);
        if (chown(pasta.c_str(), dono, dono) != 0 || chmod(pasta.c_str(), modo) != 0) return {};
        return pasta;
    }
    std::string PastaDoUsuario(const std::string& nome, const char* usuario, mode_t modo) {
        const passwd* dono = getpwnam(usuario);
        return dono == nullptr ? std::string() : PastaDoDono(nome, dono->pw_uid, modo);
    }

    // Every look-up of a kept copy goes through the context's seam, which records it.
    void RegistraConsultas() { Contexto().consultaCopias = chamadas_.Consulta(); }
    // One whole run of the task, with no error; the kept copies it followed to their end.
    std::vector<std::string> RodaEOlha(int tarefa) {
        chamadas_.Limpa();
        EXPECT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
        return chamadas_.Olhadas();
    }

    // A task of that kind that saves pasta/fonte into pasta/destino.
    int TarefaDaPasta(const std::string& pasta, int tipo) {
        fs::create_directories(pasta + "/destino");
        const int tarefa = InsereTarefa("Minha", tipo, 3);
        InsereOrigem(tarefa, pasta + "/fonte");
        InsereDestino(tarefa, pasta + "/destino");
        return tarefa;
    }

    // A task of another user's kind of work: a local destination with two kept copies (10 bytes each).
    struct TarefaAlheia {
        std::string pasta;
        std::vector<std::string> copias;
    };
    TarefaAlheia Alheia(const std::string& pasta) {
        const int tarefa = InsereTarefa("Alheia", 0, 3);
        InsereOrigem(tarefa, Caminho("alheia_fonte"));
        const int destino = InsereDestino(tarefa, pasta);
        TarefaAlheia alheia{pasta, {"Alheia_01012025080000.rar", "Alheia_02012025080000.rar"}};
        for (const std::string& nome : alheia.copias) {
            SemeadorTarefas(banco_, kComputadorCiclo).CopiaGuardada(tarefa, "id_tarefa_destino_p", destino, nome);
            EscreveArquivo(pasta + "/" + nome, "0123456789");
        }
        return alheia;
    }

    void NaoEsperaAMontagemParada(const std::string& base);

    ChamadasGravadas chamadas_;
};

// The temporary root as a source, typed or reached through a link: the work folders that the program makes (the
// service's, and each user's, owned by that user, known by name or by id, and not writable by others) and all they
// hold stay out; a folder only named like one (not its owner's name, writable by others, or a link) is the user's
// and is saved like any other; the run has no error.
TEST_F(ProprioDaExecucaoTeste, PastasDeTrabalhoFicamForaEmTodosOsTipos) {
    uid_t desconhecido = 4242;
    while (getpwuid(desconhecido) != nullptr) ++desconhecido;
    const std::string outro = PastaDoUsuario("ZelBackup-nobody", "nobody", 0700);
    const std::string legivel = PastaDoUsuario("ZelBackup-daemon", "daemon", 0755);
    const std::string semNome = PastaDoDono("ZelBackup-" + std::to_string(desconhecido), desconhecido, 0700);
    const std::string aberta = PastaDoUsuario("ZelBackup-bin", "bin", 0775);
    if (outro.empty() || legivel.empty() || semNome.empty() || aberta.empty())
        GTEST_SKIP() << "precisa de root e dos usuários nobody, daemon e bin";
    for (int tipo = 0; tipo <= 3; ++tipo) {
        for (const bool porLigacao : {false, true}) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + (porLigacao ? ", por ligação" : ", digitada"));
            // Leftovers of other runs and users in their work folders, and files of the user's own.
            EscreveArquivo(dirtemp_ + "/ZelBackup/Velha_01012025080000.rar", "velha");
            EscreveArquivo(outro + "/Dela_01012025080000/arquivos/x.txt", "x");
            EscreveArquivo(legivel + "/Dele_01012025080000.rar", "dele");
            EscreveArquivo(semNome + "/Sem_01012025080000.rar", "sem nome");
            EscreveArquivo(dirtemp_ + "/nota.txt", "nota");
            EscreveArquivo(aberta + "/aberto.txt", "a");
            EscreveArquivo(dirtemp_ + "/ZelBackup-antigos/antigo.txt", "antigo");
            EscreveArquivo(dirtemp_ + "/ZelBackup-ninguem/privado.txt", "privado");
            fs::permissions(dirtemp_ + "/ZelBackup-ninguem", fs::perms::owner_all);
            const std::string caso = "t" + std::to_string(tipo) + (porLigacao ? "l" : "d");
            EscreveArquivo(Caminho(caso + "/fonte/f.txt"), "f");
            fs::create_directories(Caminho(caso + "/destino"));
            // A link named like a work folder is none: the source it leads to is saved.
            fs::create_directory_symlink(Caminho(caso + "/fonte"), dirtemp_ + "/ZelBackup-" + caso);
            std::string temporaria = dirtemp_;
            if (porLigacao) {
                temporaria = Caminho(caso + "/ate_temp");
                fs::create_directory_symlink(dirtemp_, temporaria);
            }

            const int tarefa = InsereTarefa("Tudo " + caso, tipo, 3);
            InsereOrigem(tarefa, Caminho(caso + "/fonte"));
            InsereOrigem(tarefa, temporaria);
            InsereDestino(tarefa, Caminho(caso + "/destino"));

            EXPECT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
            const std::string arquivo = UltimaCopiaLocal(tarefa);
            ASSERT_FALSE(arquivo.empty()) << Painel().TextoLog();
            EXPECT_EQ(Abaixo(tipo, arquivo, Caminho(caso + "/fonte")), Nomes{"f.txt"});
            EXPECT_EQ(Abaixo(tipo, arquivo, temporaria),
                      (Nomes{"nota.txt", "ZelBackup-antigos/", "ZelBackup-antigos/antigo.txt", "ZelBackup-ninguem/",
                             "ZelBackup-ninguem/privado.txt", "ZelBackup-bin/", "ZelBackup-bin/aberto.txt"}));
        }
    }
}

// A source that lies in a work folder, a folder or a single file, saves nothing of it, and that is no error.
TEST_F(ProprioDaExecucaoTeste, OrigemDentroDeUmaPastaDeTrabalhoNadaGuarda) {
    const std::string outro = PastaDoUsuario("ZelBackup-nobody", "nobody", 0700);
    if (outro.empty()) GTEST_SKIP() << "precisa de root e do usuário nobody";
    for (int tipo = 0; tipo <= 3; ++tipo) {
        SCOPED_TRACE("tipo " + std::to_string(tipo));
        const std::string dentro = outro + "/Dela_0" + std::to_string(tipo) + "012025080000";
        EscreveArquivo(dentro + "/arquivos/x.txt", "x");
        EscreveArquivo(dentro + "/Dela.rar", "arquivo sendo escrito");
        EscreveArquivo(Caminho("d" + std::to_string(tipo) + "/fonte/f.txt"), "f");
        fs::create_directories(Caminho("d" + std::to_string(tipo) + "/destino"));
        const int tarefa = InsereTarefa("Dentro " + std::to_string(tipo), tipo, 3);
        InsereOrigem(tarefa, Caminho("d" + std::to_string(tipo) + "/fonte"));
        InsereOrigem(tarefa, dentro + "/arquivos/*.*");
        InsereOrigem(tarefa, dentro + "/Dela.rar");
        InsereDestino(tarefa, Caminho("d" + std::to_string(tipo) + "/destino"));

        EXPECT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
        const std::string arquivo = UltimaCopiaLocal(tarefa);
        ASSERT_FALSE(arquivo.empty()) << Painel().TextoLog();
        EXPECT_EQ(Abaixo(tipo, arquivo, dentro), Nomes{}) << Painel().TextoLog();
        EXPECT_EQ(Abaixo(tipo, arquivo, Caminho("d" + std::to_string(tipo) + "/fonte")), Nomes{"f.txt"});
    }
}

// The walks look at another task's kept copy only for a file that can be it: one of its name, or a link to a file
// of its size. Every look-up of a kept copy goes through the context's seam, which records it.
TEST_F(ProprioDaExecucaoTeste, SoOlhaACopiaDeOutraTarefaQuandoUmArquivoPodeSerEla) {
    const TarefaAlheia alheia = Alheia(Caminho("alheia_destino"));
    RegistraConsultas();
    const std::string primeira = alheia.pasta + "/" + alheia.copias[0];
    struct Caso {
        const char* nome;
        // Adds to the source (beside a.txt and dez.txt, a plain file of 10 bytes).
        std::function<void(const std::string& fonte)> prepara;
        std::vector<std::string> olhados;
    };
    const std::vector<Caso> casos = {
        {"nada que possa ser uma cópia", [](const std::string&) {}, {}},
        {"um arquivo com o nome de uma cópia",
         [&](const std::string& fonte) { EscreveArquivo(fonte + "/" + alheia.copias[0], "outro conteúdo"); },
         {primeira}},
        {"uma ligação para um arquivo do tamanho das cópias",
         [&](const std::string& fonte) { fs::create_symlink(fonte + "/dez.txt", fonte + "/atalho"); },
         {primeira, alheia.pasta + "/" + alheia.copias[1]}},
    };
    for (int tipo = 0; tipo <= 2; ++tipo) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + ": " + caso.nome);
            const std::string pasta = Caminho("c" + std::to_string(tipo) + "/" + caso.nome);
            EscreveArquivo(pasta + "/fonte/a.txt", "a");
            EscreveArquivo(pasta + "/fonte/dez.txt", "0123456789");
            caso.prepara(pasta + "/fonte");
            const int tarefa = TarefaDaPasta(pasta, tipo);
            EXPECT_EQ(RodaEOlha(tarefa), caso.olhados);
            // Not the same files: all of them are saved.
            const Nomes salvos = Abaixo(tipo, UltimaCopiaLocal(tarefa), pasta + "/fonte");
            EXPECT_EQ(salvos.count("a.txt") + salvos.count("dez.txt"), 2u);
            EXPECT_EQ(salvos.size(), 2u + (caso.olhados.empty() ? 0u : 1u));
        }
    }
}

// With a mount table, a file that can be a kept copy is matched by its path first (no look-up); otherwise each copy's
// path is followed from "/" only through the mounts of the run's sources and local destinations and of the file met,
// whatever their type or the devices the table gives (here none that a file reports, as on btrfs). The other task's
// copies share one name and are recorded on a network mount, through a link into another mount, then on the
// source's own mount.
TEST_F(ProprioDaExecucaoTeste, SegueAsCopiasSoPelasMontagensQueAExecucaoUsa) {
    const std::string nome = "Alheia_01012025080000.rar";
    const int alheia = InsereTarefa("Alheia", 0, 3);
    InsereOrigem(alheia, Caminho("alheia_fonte"));
    const std::string rede = Caminho("rede"), usb = Caminho("usb"), outra = Caminho("outra");
    fs::create_directories(outra);
    fs::create_directory_symlink(usb + "/bk", Caminho("nas"));
    for (const std::string& pasta : {rede, usb + "/bk", Caminho("local")})
        EscreveArquivo(pasta + "/" + nome, "0123456789");
    for (const std::string& pasta : {rede, Caminho("nas"), Caminho("local")})
        SemeadorTarefas(banco_, kComputadorCiclo).CopiaGuardada(alheia, "id_tarefa_destino_p",
                                                               InsereDestino(alheia, pasta), nome);
    const std::string montagens = MontagensDeTeste({{rede, "nfs4"}, {usb, "ext4"}, {outra, "ext4"}});
    Contexto().leMountinfo = [montagens] { return montagens; };
    RegistraConsultas();
    const std::string naRede = rede + "/" + nome, noLocal = Caminho("local/" + nome);
    const auto Minha = [](int tipo) { return "Minha_0" + std::to_string(tipo) + "012025080000.rar"; };
    struct Caso {
        const char* nome;
        // Adds to the source pasta/fonte (beside a.txt); may give the task another destination.
        std::function<void(const std::string& pasta, int tarefa, int tipo)> prepara;
        std::vector<std::string> olhados;  // "fonte/bk/": the task's own copy there
        Nomes salvos;                      // below the source
    };
    const std::vector<Caso> casos = {
        {"ligação física para a cópia da própria montagem, que a tabela dá com outro dispositivo",
         [&](const std::string& pasta, int, int) { fs::create_hard_link(noLocal, pasta + "/fonte/" + nome); },
         {noLocal}, {"a.txt"}},
        {"ligação simbólica para o caminho de uma cópia",
         [&](const std::string& pasta, int, int) { fs::create_symlink(naRede, pasta + "/fonte/atalho"); }, {},
         {"a.txt"}},
        {"arquivo do usuário com o nome das cópias",
         [&](const std::string& pasta, int, int) { EscreveArquivo(pasta + "/fonte/" + nome, "meu"); }, {noLocal},
         {"a.txt", nome}},
        {"o próprio destino digitado por uma ligação em outra montagem para dentro da fonte",
         [&](const std::string& pasta, int tarefa, int tipo) {
             // Named apart from the other kinds' own copies, which this run also follows through that mount.
             const std::string ponte = outra + "/ponte" + std::to_string(tipo), minha = Minha(tipo);
             EscreveArquivo(pasta + "/fonte/bk/" + minha, "minha");
             fs::create_directory_symlink(pasta + "/fonte/bk", ponte);
             SemeadorTarefas(banco_, kComputadorCiclo).CopiaGuardada(tarefa, "id_tarefa_destino_p",
                                                                    InsereDestino(tarefa, ponte), minha);
         },
         {"fonte/bk/"}, {"a.txt", "bk/"}},
    };
    for (int tipo = 0; tipo <= 2; ++tipo) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + ": " + caso.nome);
            const std::string pasta = Caminho("montagens" + std::to_string(tipo) + "/" + caso.nome);
            EscreveArquivo(pasta + "/fonte/a.txt", "a");
            const int tarefa = TarefaDaPasta(pasta, tipo);
            caso.prepara(pasta, tarefa, tipo);
            std::vector<std::string> olhados;
            for (const std::string& olhado : caso.olhados)
                olhados.push_back(olhado == "fonte/bk/" ? pasta + "/fonte/bk/" + Minha(tipo) : olhado);
            EXPECT_EQ(RodaEOlha(tarefa), olhados);
            EXPECT_EQ(Abaixo(tipo, UltimaCopiaLocal(tarefa), pasta + "/fonte"), caso.salvos);
            // Nothing on a mount the run does not use, not even through the link into one.
            EXPECT_EQ(chamadas_.Abaixo(rede), std::vector<std::string>{});
            EXPECT_EQ(chamadas_.Abaixo(usb), std::vector<std::string>{});
        }
    }
}

// Another task's kept copies on a mount that blocks every call (recorded first, and once more through a link into
// it), inside each run's source, and in a third folder that the sources reach through links; and in each source
// the user's own file of a copy's name. Runs of every kind, with all their folders below base, end as usual with 0
// errors: they leave the copies out and save the user's file.
void ProprioDaExecucaoTeste::NaoEsperaAMontagemParada(const std::string& base) {
    fs::create_directories(base + "/parada");
    MontagemParada montagem(base + "/parada");
    if (!montagem.Montada()) GTEST_SKIP() << "sem montagem FUSE aqui: " << montagem.Erro();
    const std::vector<std::string> copias{"Alheia_01012025080000.rar", "Alheia_02012025080000.rar"};
    const int alheia = InsereTarefa("Alheia", 0, 3);
    InsereOrigem(alheia, Caminho("alheia_fonte"));
    fs::create_directory_symlink(base + "/parada/bk2", base + "/nas");
    std::vector<std::string> destinos{base + "/parada/bk", base + "/nas"};
    for (int tipo = 0; tipo <= 3; ++tipo) destinos.push_back(base + "/m" + std::to_string(tipo) + "/fonte/bk");
    destinos.push_back(base + "/terceira");
    for (size_t d = 0; d < destinos.size(); ++d) {
        const int id = InsereDestino(alheia, destinos[d]);
        for (const std::string& nome : copias) {
            SemeadorTarefas(banco_, kComputadorCiclo).CopiaGuardada(alheia, "id_tarefa_destino_p", id, nome);
            if (d >= 2) EscreveArquivo(destinos[d] + "/" + nome, "0123456789");
        }
    }
    for (int tipo = 0; tipo <= 3; ++tipo) {
        SCOPED_TRACE("tipo " + std::to_string(tipo));
        const std::string pasta = base + "/m" + std::to_string(tipo);
        EscreveArquivo(pasta + "/fonte/a.txt", "a");
        EscreveArquivo(pasta + "/fonte/sub/dez.txt", "0123456789");
        EscreveArquivo(pasta + "/fonte/sub/" + copias[0], "meu");
        fs::create_symlink(base + "/terceira/" + copias[1], pasta + "/fonte/atalho");
        fs::create_hard_link(base + "/terceira/" + copias[0], pasta + "/fonte/fisica.bin");
        const int tarefa = TarefaDaPasta(pasta, tipo);

        std::future<int> execucao = std::async(std::launch::async, [&] { return RodaTarefa(tarefa); });
        if (execucao.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            montagem.Libera();
            execucao.wait();
            FAIL() << "a execução esperou pela montagem parada";
        }
        EXPECT_EQ(execucao.get(), 0) << Painel().TextoLog();
        EXPECT_EQ(Abaixo(tipo, UltimaCopiaLocal(tarefa), pasta + "/fonte"),
                  (Nomes{"a.txt", "bk/", "sub/", "sub/dez.txt", "sub/" + copias[0]}));
    }
}

TEST_F(ProprioDaExecucaoTeste, MontagemParadaDeOutraTarefaNaoSeguraAExecucao) { NaoEsperaAMontagemParada(base_); }

// The same with every folder on btrfs, whose files report their subvolume's device, never the mount table's.
TEST_F(ProprioDaExecucaoTeste, MontagemParadaDeOutraTarefaNaoSeguraAExecucaoNoBtrfs) {
    const MontagemBtrfs btrfs(Caminho("btrfs"));
    if (!btrfs.Montada()) GTEST_SKIP() << "sem btrfs aqui: " << btrfs.Erro();
    NaoEsperaAMontagemParada(btrfs.Subvolume());
}

}  // namespace
}  // namespace zel::teste
