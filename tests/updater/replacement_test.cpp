// Start-up replacement by a pending .ver file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/acesso_grupo.h"
#include "platform/system.h"
#include "shared/program_replacement.h"
#include "support/child_mode.h"
#include "support/test_files.h"
#include "support/program_folder.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// This test program started as "<program> --zel-troca <file> args...": it applies a pending version of itself and,
// when nothing was pending, writes the arguments it received to <file>, one "[arg]" per line, and ends.
constexpr const char* kMarcaTroca = "--zel-troca";

const bool kModoTroca = [] {
    const auto argumentos = ArgumentosModoFilho(kMarcaTroca);
    if (!argumentos) return false;
    std::vector<std::string> comando{CaminhoExecutavel(), kMarcaTroca};
    comando.insert(comando.end(), argumentos->begin(), argumentos->end());
    AplicaVersaoPendente(comando);
    std::string texto;
    for (const auto& a : *argumentos) texto += "[" + a + "]\n";
    const std::string arquivo = argumentos->front();
    EscreveArquivo(arquivo + ".parcial", texto);
    fs::rename(arquivo + ".parcial", arquivo);
    std::_Exit(0);
}();

struct CasoTroca {
    const char* nome;
    bool ver, old;
};

void PrintTo(const CasoTroca& caso, std::ostream* os) { *os << caso.nome; }

class TrocaVersao : public ::testing::TestWithParam<CasoTroca> {};

TEST_P(TrocaVersao, ApagaOOldEPoeOVerNoLugar) {
    const auto& caso = GetParam();
    PastaProgramaTeste pasta;
    const std::string exe = pasta.Arquivo("Programa");
    pasta.EscreveArquivo("Programa", "antigo");
    fs::permissions(exe, fs::perms(0755));
    if (caso.old) pasta.EscreveArquivo("Programa.old", "velho");
    if (caso.ver) {
        pasta.EscreveArquivo("Programa.ver", "novo");
        fs::permissions(exe + ".ver", fs::perms(0644));
    }

    EXPECT_EQ(caso.ver, TrocaVersaoPendente(exe));
    EXPECT_FALSE(fs::exists(exe + ".ver"));
    EXPECT_EQ(caso.ver ? "novo" : "antigo", pasta.LeArquivo("Programa"));
    if (caso.ver) {
        EXPECT_EQ("antigo", pasta.LeArquivo("Programa.old"));
        struct stat st {};
        ASSERT_EQ(0, ::stat(exe.c_str(), &st));
        EXPECT_EQ(0755u, st.st_mode & 0777);
    } else if (caso.old) {
        EXPECT_EQ("velho", pasta.LeArquivo("Programa.old")) << "an .old stays until the next replacement";
    } else {
        EXPECT_FALSE(fs::exists(exe + ".old"));
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, TrocaVersao,
                         ::testing::Values(CasoTroca{"NadaPendente", false, false},
                                           CasoTroca{"SoOldDaUltimaTroca", false, true},
                                           CasoTroca{"VerPendente", true, false},
                                           CasoTroca{"VerEOldQueSobrou", true, true}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

// A pending .ver that others could have written, or in a folder that others can change, is never applied.
TEST(TrocaVersao, RecusaVerOuPastaQueOutrosPodemAlterar) {
    struct Caso {
        const char* nome;
        std::function<void(PastaProgramaTeste&)> prepara;
    } casos[] = {
        {"VerGravavelPorTodos", [](PastaProgramaTeste& p) { fs::permissions(p.Arquivo("Programa.ver"), fs::perms(0666)); }},
        {"PastaGravavelPorTodos", [](PastaProgramaTeste& p) { fs::permissions(p.Caminho(), fs::perms(0777)); }},
        {"VerELink",
         [](PastaProgramaTeste& p) {
             fs::rename(p.Arquivo("Programa.ver"), p.Arquivo("alvo"));
             fs::create_symlink(p.Arquivo("alvo"), p.Arquivo("Programa.ver"));
         }},
        {"VerDeOutroUsuario", [](PastaProgramaTeste& p) { ASSERT_EQ(::chown(p.Arquivo("Programa.ver").c_str(), 4242, 4242), 0); }},
        {"PastaGravavelPorOutroGrupo",
         [](PastaProgramaTeste& p) {
             ASSERT_EQ(::chown(p.Caminho().c_str(), 0, 4243), 0);
             fs::permissions(p.Caminho(), fs::perms(0770));
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PastaProgramaTeste pasta;
        const std::string exe = pasta.Arquivo("Programa");
        pasta.EscreveArquivo("Programa", "antigo");
        pasta.EscreveArquivo("Programa.ver", "novo");
        fs::permissions(exe + ".ver", fs::perms(0644));
        caso.prepara(pasta);
        std::string erro;
        EXPECT_FALSE(TrocaVersaoPendente(exe, &erro));
        EXPECT_EQ(erro, "Nova versão recusada (dono ou permissões inseguras): " + exe + ".ver");
        EXPECT_EQ(pasta.LeArquivo("Programa"), "antigo");
        EXPECT_TRUE(fs::exists(fs::symlink_status(exe + ".ver")));
        fs::permissions(pasta.Caminho(), fs::perms(0700));
    }
}

// The installation's program folder (root and the system group, 2770) is trusted.
TEST(TrocaVersao, AceitaPastaDoGrupoDoSistema) {
    if (GrupoDoSistema() == static_cast<gid_t>(-1)) GTEST_SKIP() << "grupo " << kGrupoSistema << " inexistente";
    PastaProgramaTeste pasta;
    const std::string exe = pasta.Arquivo("Programa");
    pasta.EscreveArquivo("Programa", "antigo");
    pasta.EscreveArquivo("Programa.ver", "novo");
    ASSERT_EQ(::chown(pasta.Caminho().c_str(), 0, GrupoDoSistema()), 0);
    fs::permissions(pasta.Caminho(), fs::perms(02770));
    std::string erro;
    EXPECT_TRUE(TrocaVersaoPendente(exe, &erro)) << erro;
    EXPECT_EQ(pasta.LeArquivo("Programa"), "novo");
    fs::permissions(pasta.Caminho(), fs::perms(0700));
}

// A .ver that is another name of the executable itself: the rename does nothing and the .ver stays. Reported once
// instead of a replacement at every start.
TEST(TrocaVersao, VerQueContinuaNoLugarEErro) {
    PastaProgramaTeste pasta;
    const std::string exe = pasta.Arquivo("Programa");
    pasta.EscreveArquivo("Programa", "o mesmo");
    fs::create_hard_link(exe, exe + ".ver");
    std::string erro;
    EXPECT_FALSE(TrocaVersaoPendente(exe, &erro));
    EXPECT_EQ(erro, "Não foi possível aplicar " + exe + ".ver: o arquivo continua lá.");
    EXPECT_EQ(pasta.LeArquivo("Programa"), "o mesmo");
}

// Waits until no process runs the program at this path (the copy a replacement started, reparented elsewhere).
bool EsperaFimDoPrograma(const std::string& caminho) {
    for (int i = 0; i < 600; ++i) {
        if (!ProcessExists(caminho)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool EsperaArquivo(const std::string& caminho) {
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(caminho) && fs::file_size(caminho) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The updater with its own .ver beside it: it replaces itself, starts the new file with the same argument ("Y",
// seen by the databases the new copy creates) and ends with exit code 1.
TEST(AplicaVersaoPendente, UpdaterSeSubstituiEReiniciaComOsMesmosArgumentos) {
    PastaProgramaTeste pasta({"ZelBackupUpdate"});
    pasta.CopiaPrograma("ZelBackupUpdate", "ZelBackupUpdate.ver");
    fs::permissions(pasta.Arquivo("ZelBackupUpdate.ver"), fs::perms(0644));
    pasta.EscreveArquivo("ZelBackupUpdate.old", "sobra");
    pasta.EscreveConfiguracao({{"urls_api", "https://127.0.0.1:9/"}});
    const std::string atualizador = pasta.LeArquivo("ZelBackupUpdate");

    const auto r = pasta.Executa("ZelBackupUpdate", {"Y"});
    EXPECT_EQ(1, r.codigoSaida);
    EXPECT_EQ("", r.saida);  // the old process did no work of its own
    EXPECT_FALSE(fs::exists(pasta.Arquivo("ZelBackupUpdate.ver")));
    // The new copy was started before the old one ended: its end is the event to wait for.
    ASSERT_TRUE(EsperaFimDoPrograma(fs::canonical(pasta.Arquivo("ZelBackupUpdate")))) << "a nova cópia não terminou";
    EXPECT_TRUE(fs::exists(pasta.Arquivo("zelbackup_log.db3"))) << "a nova cópia não rodou o modo Y";
    EXPECT_TRUE(fs::exists(pasta.Arquivo("zelbackup.db3")));
    // The replaced program took the place of the earlier .old, and the new copy's start left it there.
    EXPECT_EQ(pasta.LeArquivo("ZelBackupUpdate.old"), atualizador);

    // Next start: the program works normally and the .old stays for a person to go back to.
    const auto segunda = pasta.Executa("ZelBackupUpdate", {"Y"});
    EXPECT_EQ(0, segunda.codigoSaida);
    EXPECT_EQ("Banco atualizado com sucesso.", segunda.saida);
    EXPECT_EQ(pasta.LeArquivo("ZelBackupUpdate.old"), atualizador);
}

// The new copy gets the very same argument vector: blanks, quotes, an empty argument and shell syntax arrive as they
// were given, and no shell runs anything.
TEST(AplicaVersaoPendente, NovaCopiaRecebeOsArgumentosComoForamDados) {
    PastaProgramaTeste pasta;
    const std::string programa = pasta.Arquivo("programa");
    std::error_code erro;
    fs::create_hard_link(CaminhoExecutavel(), programa, erro);
    if (erro) fs::copy_file(CaminhoExecutavel(), programa);
    fs::copy_file(CaminhoExecutavel(), programa + ".ver");

    const std::string saida = pasta.Arquivo("argumentos.txt");
    const std::string invadido = pasta.Arquivo("invadido");
    const std::vector<std::string> argumentos{saida,         "dois  brancos", "",          "\"aspas\" 'simples'",
                                              "$(touch " + invadido + ")", "; touch " + invadido, "*"};
    std::vector<std::string> comando{programa, kMarcaTroca};
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    const auto r = ExecutaAguardando(comando);
    ASSERT_TRUE(r.iniciado);
    EXPECT_EQ(1, r.codigoSaida);
    EXPECT_FALSE(fs::exists(programa + ".ver"));

    ASSERT_TRUE(EsperaArquivo(saida)) << "a nova cópia não rodou";
    std::string esperado;
    for (const auto& a : argumentos) esperado += "[" + a + "]\n";
    EXPECT_EQ(esperado, LeArquivo(saida));
    EXPECT_FALSE(fs::exists(invadido));
}

// The copy that a replacement started finds a .ver again: it does not replace itself a second time (no endless
// restarts), reports it and runs with the arguments it was given.
TEST(AplicaVersaoPendente, CopiaRecemTrocadaNaoTrocaDeNovo) {
    PastaProgramaTeste pasta;
    const std::string programa = pasta.Arquivo("programa");
    fs::copy_file(CaminhoExecutavel(), programa);
    fs::copy_file(CaminhoExecutavel(), programa + ".ver");
    const std::string saida = pasta.Arquivo("argumentos.txt");
    OpcoesProcesso opcoes;
    opcoes.ambiente["ZEL_VERSAO_APLICADA"] = "1";
    const auto r = ExecutaAguardando({programa, kMarcaTroca, saida}, opcoes);
    ASSERT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigoSaida, 0);
    EXPECT_EQ(LeArquivo(saida), "[" + saida + "]\n");
    EXPECT_TRUE(fs::exists(programa + ".ver"));
    const std::string excecoes = pasta.LeArquivo("logs/Exception.log");
    EXPECT_NE(excecoes.find(": AplicaVersaoPendente"), std::string::npos) << excecoes;
    EXPECT_NE(excecoes.find("logo ap\xf3s a troca"), std::string::npos) << excecoes;
}

}  // namespace
}  // namespace zel::teste
