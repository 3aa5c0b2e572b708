// The private work root and the creation and removal below it, against folders another user owns or may write
// and links planted on the way.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/acesso_grupo.h"
#include "platform/pasta_segura.h"
#include "shared/folders.h"
#include "shared/sobras_execucao.h"
#include "support/test_files.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Where the name is missing, 65534 is the usual number of nobody; the tests need only an owner
// that is not root.
uid_t UidNinguem() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

// The group's name differs between distributions, so a failed lookup falls back to the number as
// well.
gid_t GidNinguem() {
    const group* g = getgrnam("nogroup");
    return g ? g->gr_gid : 65534;
}

// lstat reports a link's own bits, not its target's. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits, so results compare directly with octal modes.
mode_t Modo(const std::string& caminho) {
    struct stat info {};
    lstat(caminho.c_str(), &info);
    return info.st_mode & 07777;
}

// Giving a folder to another user takes root, so under any other user these tests are skipped in
// SetUp instead of failing in their bodies.
class PastaPrivada : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    }
    PastaTemporaria pasta{"zel_privada_"};
    std::string raiz = pasta / "ZelBackup";
};

TEST_F(PastaPrivada, MissingRootIsCreatedPrivate) {
    std::string erro;
    // Neither nivel nor ZelBackup exists yet, so the call has to make the parent as well.
    const std::string funda = pasta / "nivel/ZelBackup";
    const PastaAberta aberta = AbrePastaPrivada(funda, erro);
    ASSERT_TRUE(aberta.Aberta()) << erro;
    EXPECT_EQ(Modo(funda), 0700u);
    // An existing private root of this user is used again as it is.
    EXPECT_TRUE(AbrePastaPrivada(funda, erro).Aberta()) << erro;
}

TEST_F(PastaPrivada, RootOthersCouldReachIsRefused) {
    // prepara gets the root's path and the folder above it, both under a fresh temporary folder;
    // motivo is a piece of text the error must contain.
    struct Caso {
        const char* nome;
        std::function<void(const std::string& raiz, const std::string& base)> prepara;
        const char* motivo;
    };
    const std::string alvo = pasta / "alvo";
    fs::create_directories(alvo);
    // The first four cases spoil the root itself. The last three spoil only the folder above and
    // leave the root missing, because whoever may change that folder could swap the root for
    // something else.
    const std::vector<Caso> casos = {
        {"owned by another user",
         [](const std::string& r, const std::string&) {
             fs::create_directories(r);
             ASSERT_EQ(chown(r.c_str(), UidNinguem(), 0), 0);
             chmod(r.c_str(), 0700);
         },
         "Diretório inseguro: pertence a outro usuário."},
        {"writable by others",
         [](const std::string& r, const std::string&) {
             fs::create_directories(r);
             chmod(r.c_str(), 0777);
         },
         "Diretório inseguro: permite gravação por outros usuários."},
        {"a link to a folder of this user",
         [alvo](const std::string& r, const std::string&) { fs::create_directory_symlink(alvo, r); },
         "Diretório inseguro: é um link simbólico."},
        {"a file", [](const std::string& r, const std::string&) { EscreveArquivo(r, "x"); },
         "Diretório não encontrado."},
        {"below a folder everyone may change",
         [](const std::string&, const std::string& base) { chmod(base.c_str(), 0777); }, "pode ser alterada"},
        {"below a folder of root that another group may change",
         [](const std::string&, const std::string& base) {
             // The owner is root here, so only the foreign group's write bit can cause the
             // refusal.
             ASSERT_EQ(chown(base.c_str(), 0, GidNinguem()), 0);
             chmod(base.c_str(), 0770);
         },
         "pode ser alterada"},
        {"below a folder of another user",
         [](const std::string&, const std::string& base) { ASSERT_EQ(chown(base.c_str(), UidNinguem(), 0), 0); },
         "pode ser alterada"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case gets its own folder, since the cases change the owner or mode of base and that
        // would carry over into the next one.
        PastaTemporaria local{"zel_caso_"};
        const std::string base = local / "temp";
        fs::create_directories(base);
        const std::string r = base + "/ZelBackup";
        caso.prepara(r, base);
        std::string erro;
        EXPECT_FALSE(AbrePastaPrivada(r, erro).Aberta());
        // Searching for a piece of the message leaves the rest of it, such as a path, free to
        // vary.
        EXPECT_NE(erro.find(caso.motivo), std::string::npos) << erro;
    }
}

TEST_F(PastaPrivada, FolderOfRootAndItsGroupAboveIsAccepted) {
    // The program folder: root and its group (the system group in an installation) may write.
    const std::string base = pasta / "programa";
    fs::create_directories(base);
    ASSERT_EQ(chown(base.c_str(), 0, 0), 0);
    // Group write is accepted here because the group is root's own; the same bits with a foreign
    // group are refused in the test above. The leading 2 is setgid, which makes new entries
    // inherit the folder's group.
    chmod(base.c_str(), 02770);
    std::string erro;
    EXPECT_TRUE(AbrePastaPrivada(base + "/ZelBackup", erro).Aberta()) << erro;
}

TEST_F(PastaPrivada, StickyFolderForEveryoneAboveIsAccepted) {
    const std::string base = pasta / "publica";
    fs::create_directories(base);
    // 01777 is the usual mode of /tmp. The sticky bit keeps users from renaming or deleting each
    // other's entries, which is why this passes while plain 0777 is refused.
    chmod(base.c_str(), 01777);
    std::string erro;
    EXPECT_TRUE(AbrePastaPrivada(base + "/ZelBackup", erro).Aberta()) << erro;
}

// The installation's temporary root: writable by root and the system group only, and usable by the runner.
TEST_F(PastaPrivada, PastaTemporariaSoParaRootEOGrupo) {
    // A group of -1 means there is no system group on this machine, and the folder is then
    // expected to belong to group 0.
    const gid_t grupo = GrupoDoSistema() != static_cast<gid_t>(-1) ? GrupoDoSistema() : 0;
    const std::string alvo = pasta / "alvo";
    fs::create_directories(alvo);
    // Taken before the cases run, so that the link case can show the target's mode did not change.
    const mode_t modoAlvo = Modo(alvo);
    struct Caso {
        const char* nome;
        std::function<void(const std::string& temp)> prepara;
        const char* recusa;  // nullptr: made or put right
    };
    const std::vector<Caso> casos = {
        {"missing", [](const std::string&) {}, nullptr},
        {"open to everyone", [](const std::string& t) {
             // The test runs as root, so this folder has the right owner and only its mode is
             // wrong; that is put right instead of refused.
             fs::create_directories(t);
             chmod(t.c_str(), 0777);
         },
         nullptr},
        {"a link", [alvo](const std::string& t) { fs::create_directory_symlink(alvo, t); }, "link simbólico"},
        {"another user's", [](const std::string& t) {
             fs::create_directories(t);
             // The mode is as open as in the repaired case above, so it is the foreign owner that
             // makes the difference.
             ASSERT_EQ(chown(t.c_str(), UidNinguem(), 0), 0);
             chmod(t.c_str(), 0777);
         },
         "pertence a outro usuário"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PastaTemporaria programa{"zel_programa_"};
        const std::string temp = programa / "temp";
        caso.prepara(temp);
        // In the missing case lstat fails and antes stays zeroed; that does no harm, as antes is
        // compared only for refused folders.
        struct stat antes {};
        lstat(temp.c_str(), &antes);
        std::string erro;
        const bool feita = CriaPastaTemporaria(programa.Caminho(), erro);
        struct stat depois {};
        // Something must be at temp in every case: the folder that was made or put right, or the
        // refused entry still in its place.
        ASSERT_EQ(lstat(temp.c_str(), &depois), 0);
        if (caso.recusa) {
            EXPECT_FALSE(feita);
            EXPECT_NE(erro.find(caso.recusa), std::string::npos) << erro;
            // A refusal leaves the entry as it was found: the other user's folder keeps mode 0777
            // and its owner, and the link stays a link.
            EXPECT_EQ(depois.st_mode, antes.st_mode);
            EXPECT_EQ(depois.st_uid, antes.st_uid);
            EXPECT_EQ(Modo(alvo), modoAlvo);  // a link's target is never changed
            continue;
        }
        ASSERT_TRUE(feita) << erro;
        EXPECT_TRUE(S_ISDIR(depois.st_mode));
        // For the open folder this proves the 0777 was replaced, not just accepted.
        EXPECT_EQ(depois.st_mode & 07777, kModoPastaTemporaria);
        EXPECT_EQ(depois.st_uid, 0u);
        EXPECT_EQ(depois.st_gid, grupo);
        // The runner accepts a work root inside it.
        EXPECT_TRUE(AbrePastaPrivada(temp + "/ZelBackup", erro).Aberta()) << erro;
    }
}

// Places a root and an outside folder, fora, side by side. Tests that plant links to fora read
// guardado.txt back afterwards to prove that nothing was removed through them.
class AbaixoDaRaiz : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(raiz);
        EscreveArquivo(fora + "/guardado.txt", "fica");
    }
    // Must stay declared before raiz and fora: members are initialised in declaration order and
    // both paths are built from this one.
    PastaTemporaria pasta{"zel_abaixo_"};
    std::string raiz = pasta / "raiz", fora = pasta / "fora";
};

TEST_F(AbaixoDaRaiz, LinkOnTheWayIsNeverFollowed) {
    // trabalho/arquivos is a link out of the root: nothing is made or removed through it.
    fs::create_directories(raiz + "/trabalho");
    fs::create_directory_symlink(fora, raiz + "/trabalho/arquivos");
    // The link sits in the middle of the path. The refusal has to come before any folder is made,
    // hence the check that fora has no home.
    EXPECT_FALSE(CriaPastasAbaixo(raiz + "/trabalho/arquivos/home/ana/", raiz));
    EXPECT_FALSE(fs::exists(fora + "/home"));
    EscreveArquivo(fora + "/dados/a.txt", "fica");
    EXPECT_FALSE(RemovePastaSegura(raiz + "/trabalho/arquivos/dados/", raiz));
    // The link itself is refused as a target too. The trailing slash matters, because path lookup
    // would then resolve the link to the folder behind it.
    EXPECT_FALSE(RemovePastaSegura(raiz + "/trabalho/arquivos/", raiz));
    EXPECT_EQ(LeArquivo(fora + "/dados/a.txt"), "fica");
    EXPECT_TRUE(fs::is_symlink(raiz + "/trabalho/arquivos"));
    // The folder holding the link is removed with the link itself only.
    EXPECT_TRUE(RemovePastaSegura(raiz + "/trabalho", raiz));
    // Refusing a link applies to the path leading to the target; links found inside the tree being
    // removed are simply unlinked.
    EXPECT_FALSE(fs::exists(raiz + "/trabalho"));
    EXPECT_EQ(LeArquivo(fora + "/guardado.txt"), "fica");
}

// Removal with one thread or with several: every file, link, FIFO and folder goes (deeper than the threads walk
// too), links are removed as links, and nothing they point to is touched.
TEST_F(AbaixoDaRaiz, RemovalOnSeveralThreadsTakesEverythingAndFollowsNoLink) {
    EscreveArquivo(fora + "/dados/a.txt", "fica");
    // The tree is rebuilt on each pass, since the removal takes it, and both worker counts must
    // give the same result.
    for (const unsigned trabalhadores : {1u, 8u}) {
        SCOPED_TRACE(trabalhadores);
        const std::string trabalho = raiz + "/trabalho";
        // One wide folder with 300 files gives several workers something to share.
        for (int i = 0; i < 300; ++i) EscreveArquivo(trabalho + "/muitos/f" + std::to_string(i), "x");
        std::string funda = trabalho + "/funda";
        // Builds a chain of 70 nested folders, n0 inside trabalho/funda and n69 at the bottom,
        // with a file at each level.
        for (int i = 0; i < 70; ++i) {
            funda += "/n" + std::to_string(i);
            EscreveArquivo(funda + "/f.txt", "x");
        }
        fs::create_directory_symlink(fora, trabalho + "/muitos/para_fora");
        fs::create_directory_symlink(fora + "/dados", funda + "/para_dados");
        fs::create_symlink(fora + "/guardado.txt", trabalho + "/arquivo_fora");
        // The target does not exist, so a removal that asked about the target instead of the link
        // would miss this entry and then fail on a folder that is not empty.
        fs::create_symlink(fora + "/nada", trabalho + "/quebrado");
        ASSERT_EQ(mkfifo((trabalho + "/fifo").c_str(), 0600), 0);
        fs::create_directories(trabalho + "/vazia");
        // Lies beside trabalho, not in it, so it survives the removal; it is deleted at the end of
        // the pass because the next one creates it again.
        fs::create_directory_symlink(fora, raiz + "/atalho");

        // The link is refused both as the target and as a step on the way to dados, whatever the
        // number of workers.
        EXPECT_FALSE(RemovePastaSegura(raiz + "/atalho", raiz, trabalhadores));
        EXPECT_FALSE(RemovePastaSegura(raiz + "/atalho/dados", raiz, trabalhadores));
        ASSERT_TRUE(RemovePastaSegura(trabalho, raiz, trabalhadores));
        // symlink_status does not follow links, so even a dangling link left at this path would
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(trabalho)));
        EXPECT_EQ(LeArquivo(fora + "/guardado.txt"), "fica");
        EXPECT_EQ(LeArquivo(fora + "/dados/a.txt"), "fica");
        EXPECT_TRUE(fs::is_symlink(raiz + "/atalho"));
        fs::remove(raiz + "/atalho");
    }
}

TEST_F(AbaixoDaRaiz, FoldersMadeBelowTheRootArePrivate) {
    ASSERT_TRUE(CriaPastasAbaixo(raiz + "/trabalho/arquivos/home/ana/", raiz));
    EXPECT_TRUE(fs::is_directory(raiz + "/trabalho/arquivos/home/ana"));
    // Checks a folder in the middle of the path, to show that not just the last one gets mode
    // 0700.
    EXPECT_EQ(Modo(raiz + "/trabalho/arquivos/home"), 0700u);
    EXPECT_FALSE(CriaPastasAbaixo(fora + "/x", raiz));
    // This text starts with the root's path but leads out of it through .., so comparing prefixes
    // alone would let it pass.
    EXPECT_FALSE(CriaPastasAbaixo(raiz + "/../fora/x", raiz));
    EXPECT_FALSE(fs::exists(fora + "/x"));
}

TEST(EntradaDeExecucao, NamesOfRunsAndOtherEntries) {
    struct Caso {
        const char* entrada;
        const char* nomeTrabalho;  // nullptr: not a run's entry
        const char* nomeLimpo;
    };
    // A run's entry is a name, an underscore, 14 digits and a known ending or none. nomeTrabalho
    // stops after the digits; nomeLimpo also loses _FULL, _INC_n or _DIF_n, so
    // Semanal_INC_12_01022026101010 gives Semanal, while Minha_Tarefa keeps its own underscore.
    // Refused are 13 digits, .remover without a number, and .diarios, which only begins like a
    // known ending.
    const Caso casos[] = {
        {"Diaria_01022026101010", "Diaria_01022026101010", "Diaria"},
        {"Diaria_01022026101010.rar", "Diaria_01022026101010", "Diaria"},
        {"Diaria_01022026101010rar.log", "Diaria_01022026101010", "Diaria"},
        {"Diaria_01022026101010.rar.Xy12Zw", "Diaria_01022026101010", "Diaria"},
        {"Diaria_01022026101010.rar.diario", "Diaria_01022026101010", "Diaria"},
        {"Minha_Tarefa_01022026101010.lock", "Minha_Tarefa_01022026101010", "Minha_Tarefa"},
        {"Direta_01022026101010.entregues", "Direta_01022026101010", "Direta"},
        {"Semanal_FULL_01022026101010.rar", "Semanal_FULL_01022026101010", "Semanal"},
        {"Semanal_INC_12_01022026101010", "Semanal_INC_12_01022026101010", "Semanal"},
        {"Semanal_DIF_3_01022026101010.rar", "Semanal_DIF_3_01022026101010", "Semanal"},
        {"Semanal_FULL_01022026101010.remover2", "Semanal_FULL_01022026101010", "Semanal"},
        {"Semanal_FULL_01022026101010.remover", nullptr, nullptr},
        {"destino", nullptr, nullptr},
        {"Diaria_0102202610101.rar", nullptr, nullptr},
        {"Diaria_01022026101010.txt", nullptr, nullptr},
        {".Diaria_01022026101010.trava.12.0", nullptr, nullptr},
        {"Diaria_01022026101010.rar.diarios", nullptr, nullptr},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.entrada);
        EntradaExecucao e;
        ASSERT_EQ(EntradaDeExecucao(caso.entrada, e), caso.nomeTrabalho != nullptr);
        // For a refused name there is nothing to compare, and e is not read.
        if (!caso.nomeTrabalho) continue;
        EXPECT_EQ(e.nomeTrabalho, caso.nomeTrabalho);
        EXPECT_EQ(e.nomeLimpo, caso.nomeLimpo);
    }
}

TEST_F(AbaixoDaRaiz, LeftoversOfDeadRunsGoAndLiveRunsAndOtherFilesStay) {
    EscreveArquivo(raiz + "/Morta_01022026101010/arquivos/a.txt", "x");
    EscreveArquivo(raiz + "/Morta_01022026101010.rar", "parcial");
    // This lock file exists but nobody holds it, so it must not make the run look alive; it goes
    // with the rest.
    EscreveArquivo(raiz + "/Morta_01022026101010.lock", "");
    EscreveArquivo(raiz + "/Morta_01022026101010.remover1/arquivos/b.txt", "x");
    EscreveArquivo(raiz + "/Outra_01022026101010.rar", "parcial");
    EscreveArquivo(raiz + "/Viva_01022026101010/arquivos/a.txt", "x");
    // The name matches a run, but it lies inside destino, which is not itself a run's entry, so
    // the cleanup must leave it alone.
    EscreveArquivo(raiz + "/destino/Morta_01012026101010.rar", "cópia guardada");
    // A link carrying a run's name must go as a link, without touching the folder behind it.
    fs::create_directory_symlink(fora, raiz + "/Link_01022026101010");
    // The cleanup and the lock both work relative to this descriptor, so it has to stay open for
    // the whole test.
    const PastaAberta aberta(open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    TravaExecucao viva;
    // Holding this lock is what marks the run as live; viva must stay in scope until the last
    // check, or Viva would be cleaned up as well.
    ASSERT_TRUE(viva.Cria(aberta.fd(), "Viva_01022026101010"));

    // Only the task's own runs when a filter is given.
    RemoveSobrasExecucoes(aberta.fd(), [](const EntradaExecucao& e) { return e.nomeLimpo == "Morta"; });
    EXPECT_FALSE(fs::exists(raiz + "/Morta_01022026101010"));
    EXPECT_FALSE(fs::exists(raiz + "/Morta_01022026101010.rar"));
    EXPECT_FALSE(fs::exists(raiz + "/Morta_01022026101010.lock"));
    EXPECT_FALSE(fs::exists(raiz + "/Morta_01022026101010.remover1"));
    // This run is dead too, but its nomeLimpo is Outra, so the filter spares it until the call
    // without one.
    EXPECT_TRUE(fs::exists(raiz + "/Outra_01022026101010.rar"));

    RemoveSobrasExecucoes(aberta.fd());
    EXPECT_FALSE(fs::exists(raiz + "/Outra_01022026101010.rar"));
    // A plain exists would ask about the link's target, fora, and so say nothing certain about the
    // link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(raiz + "/Link_01022026101010")));
    EXPECT_EQ(LeArquivo(fora + "/guardado.txt"), "fica");
    EXPECT_EQ(LeArquivo(raiz + "/Viva_01022026101010/arquivos/a.txt"), "x");
    EXPECT_EQ(LeArquivo(raiz + "/destino/Morta_01012026101010.rar"), "cópia guardada");
}

}  // namespace
}  // namespace zel::teste
