// The per-user local socket: its folder private to the user (mode 0700), one that no other user can take first,
// and one program per title held by the lock beside the socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shared_qt/canal_local.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel {
namespace {

class CanalLocalTest : public ::testing::Test {
protected:
    // The application is the one main.cpp makes for the whole program.
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.Raiz().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    teste::PastaTemporaria runtime_{"zel_runtime_"};
};

TEST_F(CanalLocalTest, SoNaPastaDoUsuarioQueSoEleAcessa) {
    ASSERT_EQ(::chmod(runtime_.Raiz().c_str(), 0700), 0);
    EXPECT_EQ(CanalLocal::Caminho("Zel Backup 3.0"), QString::fromStdString(runtime_ / "Zel_Backup_3.0.sock"));
    // A runtime folder others may enter is not used: a folder of the user's own under /tmp is.
    ASSERT_EQ(::chmod(runtime_.Raiz().c_str(), 0755), 0);
    const QString caminho = CanalLocal::Caminho("Zel Backup 3.0");
    EXPECT_FALSE(caminho.startsWith(QString::fromStdString(runtime_.Raiz())));
    ASSERT_FALSE(caminho.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(caminho.section('/', 0, -2).toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST_F(CanalLocalTest, UmProgramaPorTitulo) {
    CanalLocal primeiro("Zel Backup Teste");
    ASSERT_TRUE(primeiro.Escuta());
    EXPECT_TRUE(CanalLocal::Existe("Zel Backup Teste"));
    CanalLocal segundo("Zel Backup Teste");
    EXPECT_FALSE(segundo.Escuta());
    // Let go: the next one takes over.
    primeiro.Libera();
    EXPECT_TRUE(segundo.Escuta());
}

// Without a private runtime folder: the folders in a temporary folder of the test's own.
class PastaNaTemporariaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", tmp_.Raiz().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }
    // zelbackup-<uid>, then zelbackup-<uid>-1, ...
    std::string Nome(int i) const {
        return tmp_ / ("zelbackup-" + std::to_string(::geteuid()) + (i > 0 ? "-" + std::to_string(i) : ""));
    }
    static void Ocupa(const std::string& pasta) {
        // Made first by another user; as a user that cannot give files away, a folder others may enter.
        ASSERT_EQ(::mkdir(pasta.c_str(), 0700), 0) << pasta;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(pasta.c_str(), 65534, 65534), 0);
        } else {
            ASSERT_EQ(::chmod(pasta.c_str(), 0755), 0);
        }
    }
    static void EsperaPrivada(const std::string& pasta) {
        struct stat info {};
        ASSERT_EQ(::lstat(pasta.c_str(), &info), 0) << pasta;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    teste::PastaTemporaria tmp_{"zel_tmpdir_"};
};

TEST_F(PastaNaTemporariaTest, NomeQueOutroTomouAntesEPulado) {
    struct Caso {
        const char* nome;
        void (*prepara)(const std::string& pasta, const std::string& tmp);
    };
    const Caso casos[] = {
        {"de outro usuario", [](const std::string& p, const std::string&) { Ocupa(p); }},
        {"do usuario mas aberta", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
        {"do usuario com modo 0750",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(p.c_str(), 0750), 0);
         }},
        {"ligacao para uma pasta privada",
         [](const std::string& p, const std::string& tmp) {
             ASSERT_EQ(::mkdir((tmp + "/alvo").c_str(), 0700), 0);
             ASSERT_EQ(::symlink((tmp + "/alvo").c_str(), p.c_str()), 0);
         }},
        {"arquivo", [](const std::string& p, const std::string&) { teste::EscreveArquivo(p, "x"); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const auto& e : std::filesystem::directory_iterator(tmp_.Raiz())) std::filesystem::remove_all(e.path());
        caso.prepara(Nome(0), tmp_.Raiz());
        struct stat antes {};
        ASSERT_EQ(::lstat(Nome(0).c_str(), &antes), 0);

        QString erro;
        const QString caminho = CanalLocal::Caminho("Zel Backup 3.0", &erro);
        EXPECT_EQ(caminho.toStdString(), Nome(1) + "/Zel_Backup_3.0.sock");
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        EsperaPrivada(Nome(1));
        // What the other one made stays as it was.
        struct stat depois {};
        ASSERT_EQ(::lstat(Nome(0).c_str(), &depois), 0);
        EXPECT_EQ(depois.st_mode, antes.st_mode);
        EXPECT_EQ(depois.st_uid, antes.st_uid);

        // The second program finds the same folder, also once the first name is free again.
        CanalLocal canal("Zel Backup 3.0");
        ASSERT_TRUE(canal.Escuta()) << canal.Erro().toStdString();
        std::filesystem::remove_all(Nome(0));
        EXPECT_EQ(CanalLocal::Caminho("Zel Backup 3.0"), caminho);
        EXPECT_TRUE(CanalLocal::Existe("Zel Backup 3.0"));
    }
}

TEST_F(PastaNaTemporariaTest, PrimeiroNomeLivreEOUsado) {
    EXPECT_EQ(CanalLocal::Caminho("Zel Backup 3").toStdString(), Nome(0) + "/Zel_Backup_3.sock");
    EsperaPrivada(Nome(0));
}

TEST_F(PastaNaTemporariaTest, TodosOsNomesTomadosDizemPorque) {
    for (int i = 0; i < 10; ++i) Ocupa(Nome(i));
    QString erro;
    EXPECT_TRUE(CanalLocal::Caminho("Zel Backup 3.0", &erro).isEmpty());
    CanalLocal canal("Zel Backup 3.0");
    EXPECT_FALSE(canal.Escuta());
    EXPECT_EQ(canal.Erro(), erro);
    EXPECT_TRUE(erro.startsWith("Não foi possível criar a pasta particular do Zel Backup: as pastas ")) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QString::fromStdString(Nome(0)) + " a " + QString::fromStdString(Nome(9))));
    EXPECT_FALSE(CanalLocal::Existe("Zel Backup 3.0"));
    EXPECT_FALSE(CanalLocal::Envia("Zel Backup 3.0", "show"));
    // Nothing was made beyond the names tried.
    int entradas = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp_.Raiz())) ++entradas;
    EXPECT_EQ(entradas, 10);
}

TEST_F(PastaNaTemporariaTest, TemporariaQueNaoExisteDizPorque) {
    ::setenv("TMPDIR", (tmp_ / "nao-existe").c_str(), 1);
    CanalLocal canal("Zel Backup 3.0");
    EXPECT_FALSE(canal.Escuta());
    EXPECT_EQ(canal.Erro().toStdString(), "Não foi possível criar a pasta particular do Zel Backup " +
                                              tmp_ / "nao-existe/zelbackup-" + std::to_string(::geteuid()) +
                                              ": " + std::strerror(ENOENT) + ".");
}

TEST_F(CanalLocalTest, SegundaCopiaNaoEErro) {
    CanalLocal primeiro("Zel Backup Teste");
    ASSERT_TRUE(primeiro.Escuta());
    CanalLocal segundo("Zel Backup Teste");
    EXPECT_FALSE(segundo.Escuta());
    EXPECT_TRUE(segundo.Erro().isEmpty()) << segundo.Erro().toStdString();
}

}  // namespace
}  // namespace zel
