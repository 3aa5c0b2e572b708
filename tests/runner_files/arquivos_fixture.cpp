/*
 * Builds the run context that the tests share over a temporary folder, stops a test early when the
 * archiver is absent, and supplies log and archive helpers.
 */
#include "arquivos_fixture.h"

#include <sys/stat.h>

#include "platform/process.h"
#include "support/installation.h"

namespace zel::teste {

void ArquivosTeste::SetUp() {
    dm_ = std::make_unique<TDMConexao>(raiz_, kSenhaTeste, std::string("1"));
    contexto_ = std::unique_ptr<ContextoExecucao>(new ContextoExecucao{
        painel_, *dm_, espera_, relogio_, std::string(ZEL_PROGRAM_DIR) + "/", kSenhaTeste, {}});
    ASSERT_TRUE(Existe(contexto_->pastaPrograma + "rar"))
        << "the archiver is missing: build the target rar (" << contexto_->pastaPrograma << ")";
}

void ArquivosTeste::TearDown() {
    // The context was built from *dm_, so it is released before the connection it was given.
    contexto_.reset();
    dm_.reset();
}

std::string ArquivosTeste::LinhaFase(const std::string& texto) {
    return std::string("     ") + kDataHora + " - " + texto;
}

bool ArquivosTeste::Existe(const std::string& caminho) {
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(caminho.c_str(), &info) == 0;
}

std::string ArquivosTeste::ZipInfo(const std::string& arquivo, const std::string& opcoes) {
    OpcoesProcesso semErros;
    semErros.capturaErros = false;
    return ExecutaAguardando({"zipinfo", opcoes, arquivo}, semErros).saida;
}

}  // namespace zel::teste
