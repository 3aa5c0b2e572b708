// The launcher of the cloud transfer program: the token only in the child's environment, the JSON read from
// standard output (errors left out), the caller's wait run meanwhile, and a program that cannot be started reported by its error object.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cloud/programa_nuvem.h"
#include "shared/json.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

TEST(ExecutaProgramaNuvem, ProgramaAusenteDevolveOObjetoDeErro) {
    PastaTemporaria pasta;
    const SaidaProgramaNuvem saida = ExecutaProgramaNuvem(pasta.Caminho(), {"gdrive", "L", "root"}, "segredo");
    const std::string esperado = "Erro ao criar o processo: " + std::to_string(ENOENT) + ": " + std::strerror(ENOENT);
    EXPECT_EQ(saida.erro, esperado);
    EXPECT_EQ(saida.sucesso, "");  // no success member: a failure for every caller
    ASSERT_EQ(saida.texto.find('{'), 0u) << saida.texto;
    std::string sucesso = "intocado";
    GetJSONValue(saida.texto, "success", sucesso);
    EXPECT_EQ(sucesso, "intocado");
    EXPECT_EQ(saida.texto.find("segredo"), std::string::npos);
}

TEST(ExecutaProgramaNuvem, TokenSoNoAmbienteDoFilhoEJsonDaSaidaPadrao) {
    PastaTemporaria pasta;
    const std::string programa = CaminhoProgramaNuvem(pasta.Caminho());
    EscreveArquivo(programa,
                   "#!/bin/sh\n"
                   "echo 'aviso antes do objeto'\n"
                   "echo 'erro {\"success\":\"false\"}' >&2\n"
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

}  // namespace
}  // namespace zel::teste
