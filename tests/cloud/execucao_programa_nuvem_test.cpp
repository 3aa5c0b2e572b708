// The launcher of the cloud transfer program: the token only in the child's environment, the JSON reply found in
// its output (standard error on the same pipe), the caller's wait run meanwhile, a missing program reported by its
// one text, one that cannot be started by its error object, and one that fails before its reply by what it wrote
// or how it ended.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "cloud/programa_nuvem.h"
#include "shared/json.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

// A program missing from the folder is not run: it has the one missing-program text. One that is there but cannot
// be started gives the launcher's error object.
TEST(ExecutaProgramaNuvem, ProgramaAusenteOuQueNaoIniciaNaoTemSucesso) {
    PastaTemporaria pasta;
    SaidaProgramaNuvem saida = ExecutaProgramaNuvem(pasta.Caminho(), {"gdrive", "L", "root"}, "segredo");
    EXPECT_TRUE(saida.semPrograma);
    EXPECT_EQ(saida.sucesso, "");
    EXPECT_EQ(MotivoFalhaNuvem(saida), "Executável zelbackupcloud não encontrado.");

    const std::string programa = CaminhoProgramaNuvem(pasta.Caminho());
    EscreveArquivo(programa, "#!/bin/sh\necho '{\"success\":\"true\"}'\n");
    ::chmod(programa.c_str(), 0644);  // not executable, even for root
    saida = ExecutaProgramaNuvem(pasta.Caminho(), {"gdrive", "L", "root"}, "segredo");
    EXPECT_FALSE(saida.semPrograma);
    EXPECT_EQ(saida.sucesso, "");  // no success member: a failure for every caller
    EXPECT_EQ(saida.erro, "Erro ao criar o processo: " + std::to_string(EACCES) + ": " + std::strerror(EACCES));
    ASSERT_EQ(saida.texto.find('{'), 0u) << saida.texto;
    EXPECT_EQ(saida.texto.find("segredo"), std::string::npos);
}

TEST(ExecutaProgramaNuvem, TokenSoNoAmbienteDoFilhoEJsonDaSaidaPadrao) {
    PastaTemporaria pasta;
    const std::string programa = CaminhoProgramaNuvem(pasta.Caminho());
    EscreveArquivo(programa,
                   "#!/bin/sh\n"
                   "echo 'aviso antes do objeto'\n"
                   "echo 'aviso no erro padrão' >&2\n"
                   "sleep 0.3\n"
                   "printf '{\"success\":\"true\",\"error\":\"%s\",\"info\":\"%s\"}\\r\\n' \"$*\" "
                   "\"$ZELBACKUPCLOUD_TOKEN\"\n");
    ::chmod(programa.c_str(), 0755);
    int esperas = 0;
    const SaidaProgramaNuvem saida =
        ExecutaProgramaNuvem(pasta.Caminho(), {"gdrive", "L", "pasta com espaço"}, "segredo", [&] { ++esperas; });
    EXPECT_EQ(saida.texto,
              "{\"success\":\"true\",\"error\":\"gdrive L pasta com espaço\",\"info\":\"segredo\"}");
    EXPECT_EQ(saida.sucesso, "true");
    EXPECT_EQ(saida.erro, "gdrive L pasta com espaço");  // the token is not among the arguments
    EXPECT_EQ(saida.info, "segredo");
    EXPECT_EQ(std::getenv("ZELBACKUPCLOUD_TOKEN"), nullptr);
    EXPECT_GE(esperas, 1) << "the caller's wait did not run while the program ran";
}

// Failures before the reply: the reason callers show is the program's own text on one line, the error member when
// the reply has one, and the exit status when it printed nothing.
TEST(ExecutaProgramaNuvem, FalhaAntesDaRespostaTemSeuMotivo) {
    struct Caso {
        const char* nome;
        const char* script;
        std::string motivo;
    };
    const std::vector<Caso> casos = {
        {"biblioteca que falta",
         "echo 'zelbackupcloud: error while loading shared libraries: libfalta.so.1: cannot open shared object "
         "file: No such file or directory' >&2\nexit 127\n",
         "zelbackupcloud: error while loading shared libraries: libfalta.so.1: cannot open shared object file: No "
         "such file or directory"},
        {"morto por sinal", "printf 'Falha de segmentação\\nem gdrive L\\n' >&2\nkill -SEGV $$\n",
         "Falha de segmentação em gdrive L"},
        {"mudo", "kill -KILL $$\n", "O zelbackupcloud terminou sem resposta (código de saída 137)."},
        {"saída vazia", "exit 3\n", "O zelbackupcloud terminou sem resposta (código de saída 3)."},
        {"erro no objeto", "echo 'aviso' >&2\necho '{\"success\":\"false\",\"error\":\"Token inválido\"}'\nexit 1\n",
         "Token inválido"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PastaTemporaria pasta;
        const std::string programa = CaminhoProgramaNuvem(pasta.Caminho());
        EscreveArquivo(programa, std::string("#!/bin/sh\n") + caso.script);
        ::chmod(programa.c_str(), 0755);
        const SaidaProgramaNuvem saida = ExecutaProgramaNuvem(pasta.Caminho(), {"gdrive", "L", "root"}, "segredo");
        EXPECT_NE(saida.sucesso, "true");
        EXPECT_EQ(MotivoFalhaNuvem(saida), caso.motivo) << saida.texto;
    }
}

// The reply is the first complete JSON object of the output, whatever the program or a library wrote before or
// after it on the shared pipe; without one, nothing is read and the whole output is the reason.
TEST(LeSaidaProgramaNuvem, PrimeiroObjetoCompletoDaSaida) {
    const std::string resposta = "{\"success\":\"true\",\"error\":null,\"info\":\"id-1\"}";
    const std::string listagem =
        "{\"success\":\"true\",\"error\":null,\"info\":{\"files\":[{\"name\":\"a}\",\"id\":\"1\"}]}}";
    struct Caso {
        const char* nome;
        std::string saida;
        int codigo;
        std::string texto;  // what is kept
        std::string sucesso;
        std::string motivo;  // what a caller shows when it fails
    };
    const std::vector<Caso> casos = {
        {"resposta sozinha", resposta + "\r\n", 0, resposta, "true", resposta},
        {"aviso antes", "aviso: biblioteca antiga\n" + resposta + "\n", 0, resposta, "true", resposta},
        {"linha depois", listagem + "\nW: sessão encerrada }\n", 0, listagem, "true", listagem},
        {"chave solta antes", "* progresso { [5 bytes data]\n{ sem objeto\n" + resposta + "\n", 0, resposta, "true",
         resposta},
        {"dois objetos", "{\"success\":\"false\",\"error\":\"primeiro\"}\n{\"success\":\"true\"}\n", 1,
         "{\"success\":\"false\",\"error\":\"primeiro\"}", "false", "primeiro"},
        {"objeto cortado", "aviso\n{\"success\":\"true\",\"info\":\"id-\n", 0,
         "aviso\n{\"success\":\"true\",\"info\":\"id-", "", "aviso {\"success\":\"true\",\"info\":\"id-"},
        {"saída vazia", "", 3, "O zelbackupcloud terminou sem resposta (código de saída 3).", "",
         "O zelbackupcloud terminou sem resposta (código de saída 3)."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const SaidaProgramaNuvem saida = LeSaidaProgramaNuvem(caso.saida, caso.codigo);
        EXPECT_EQ(saida.texto, caso.texto);
        EXPECT_EQ(saida.sucesso, caso.sucesso);
        EXPECT_EQ(MotivoFalhaNuvem(saida), caso.motivo);
    }
}

}  // namespace
}  // namespace zel::teste
