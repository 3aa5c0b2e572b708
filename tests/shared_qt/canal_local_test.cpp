// The per-user local socket: its folder private to the user (mode 0700), and one program per title held by the
// lock beside the socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

#include "shared_qt/canal_local.h"
#include "support/temp_folder.h"

namespace zel {
namespace {

QCoreApplication& Aplicacao() {
    static int argc = 1;
    static char nome[] = "test_shared_qt";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication* aplicacao = new QCoreApplication(argc, argv);
    return *aplicacao;
}

class CanalLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Aplicacao();
        ::setenv("XDG_RUNTIME_DIR", runtime_.Raiz().c_str(), 1);
    }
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

}  // namespace
}  // namespace zel
