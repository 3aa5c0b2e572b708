// Whole runs with Amazon S3 and own-cloud destinations against the S3 peer (signatures checked) and the vendor
// service: upload, keep count, failed uploads that keep old copies, and replies of cloud/getbucket that fail the row.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "nuvem_fixture.h"
#include "cloud/utf16.h"
#include "platform/system.h"
#include "support/peer_https.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// The class adds nothing of its own. Tests that use the own cloud must call UsaServicoEm before
// Roda, with the vendor server's address or with that of a peer they start themselves.
class S3NuvemTeste : public ComServidorVendedor<NuvemTeste> {};

TEST_F(S3NuvemTeste, EnviaAoS3ERemoveACopiaMaisAntiga) {
    // Three copies are kept. The three old ones plus the new one make four, so exactly one has to
    // go, and velho1.rar is the first inserted.
    const int tarefa = CriaTarefa(3);
    const int nuvem = InsereNuvem(tarefa, 2, "backups/");
    for (const char* nome : {"velho1.rar", "velho2.rar", "velho3.rar"}) {
        // Each old copy needs both halves: the object in the bucket, whose disappearance is
        // checked below, and the row through which the run knows about it.
        GuardaObjeto(kBucketS3, "backups/", nome);
        InsereCopia(tarefa, nuvem, nome);
    }

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    ASSERT_FALSE(Ultimo().empty());
    EXPECT_EQ(Objeto(kBucketS3, "backups/" + Ultimo() + ".rar"), LeArquivo(ArquivoLocal()));
    EXPECT_TRUE(TemLinha("Início das cópias em Nuvem:"));
    // The log joins bucket and folder with no separator, so "zel-bkp" and "backups/" read as one
    // word here.
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao Amazon S3 para o destino: \"zel-bkpbackups/\"")) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Amazon S3 para o destino: \"zel-bkpbackups/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Amazon S3: \"backups/velho1.rar\""));
    EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 0 erros."));
    EXPECT_FALSE(Existe(kBucketS3, "backups/velho1.rar"));
    EXPECT_TRUE(Existe(kBucketS3, "backups/velho2.rar"));
    // The row of velho1.rar goes together with its object, and the new copy is listed last.
    EXPECT_EQ(CopiasRegistradas(nuvem),
              (std::vector<std::string>{"velho2.rar", "velho3.rar", Ultimo() + ".rar"}));
    EXPECT_EQ(Painel().TextoLog().find(padrao::kSecretAccessKey), std::string::npos);
}

TEST_F(S3NuvemTeste, EnvioRecusadoEUmErroEMantemAsCopiasEOutroDestinoSegue) {
    const int tarefa = CriaTarefa(1);
    // The wrong secret produces a signature the peer refuses, so this upload fails while the rest
    // of the row is valid.
    const int ruim = InsereNuvem(tarefa, 2, "ruim/", "segredo-errado-0000000000000000000000000");
    const int bom = InsereNuvem(tarefa, 2, "bom/");
    // With one copy kept, a successful upload would have pushed velho.rar out. Finding it
    // afterwards, as object and as row, shows that the failure stopped the removal for this
    // destination.
    InsereCopia(tarefa, ruim, "velho.rar");
    GuardaObjeto(kBucketS3, "ruim/", "velho.rar");

    ASSERT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Amazon S3 para o destino: \"zel-bkpruim/\" \""));
    EXPECT_TRUE(Existe(kBucketS3, "ruim/velho.rar"));
    EXPECT_EQ(CopiasRegistradas(ruim), std::vector<std::string>{"velho.rar"});
    EXPECT_TRUE(Existe(kBucketS3, "bom/" + Ultimo() + ".rar"));
    EXPECT_EQ(CopiasRegistradas(bom), std::vector<std::string>{Ultimo() + ".rar"});
    EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 1 erros."));
    EXPECT_EQ(Painel().TextoLog().find("segredo-errado"), std::string::npos);
}

// Only an explicit "true" is a done upload: old copies stay after any other reply.
TEST_F(S3NuvemTeste, RespostaSemSucessoVerdadeiroEUmErro) {
    // Static, so that the lambda below can read it without a capture and the pointer it returns is
    // still valid after the call. Each case assigns a new text before its run.
    static std::u16string resposta;
    FuncoesS3 falsas;
    falsas.envia = [](const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                      const char16_t*) -> const char16_t* { return resposta.c_str(); };
    // Only the upload is replaced. Removal keeps the usual function, so a run that wrongly went on
    // to remove would do it for real and lose the row checked at the end.
    falsas.remove = s3_.remove;
    Contexto().s3 = &falsas;
    for (const std::u16string& caso : {std::u16string(u"{}"), std::u16string(u"{\"success\":\"false\",\"error\":\"x\"}"),
                                       std::u16string(u"não é JSON"), std::u16string()}) {
        SCOPED_TRACE(zel::nuvem::Utf8(caso.c_str()));
        resposta = caso;
        // A new task and destination row for each reply keep the copies registered in one case out
        // of the next one's comparison.
        const int tarefa = CriaTarefa(1);
        const int linha = InsereNuvem(tarefa, 2, "f/");
        InsereCopia(tarefa, linha, "velho.rar");
        EXPECT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
        EXPECT_TRUE(TemLinha(" - Erro no envio ao Amazon S3 para o destino: \"zel-bkpf/\""));
        EXPECT_FALSE(TemLinha("Arquivo enviado ao Amazon S3"));
        EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{"velho.rar"});
    }
}

TEST_F(S3NuvemTeste, NuvemPropriaUsaAContaDoServicoEGuardaPorComputador) {
    UsaServicoEm(servidor_->UrlBase());
    const std::string computador = NomeComputador();
    const int tarefa = CriaTarefa(1);
    // The destination is just "/", and the bucket and keys come from the account the service
    // returns. The object still lands under a folder named after this computer.
    const int nuvem = InsereNuvem(tarefa, 4, "/");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // Kept aside because Ultimo() names the newest archive, which changes with the second run.
    const std::string primeiro = Ultimo();
    EXPECT_EQ(Objeto(padrao::kBucket, computador + "/" + primeiro + ".rar"), LeArquivo(ArquivoLocal()));
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao Zel Backup Cloud"));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Zel Backup Cloud"));
    // For the own cloud the row holds the computer's folder and the file name, with no leading
    // slash. Amazon S3 rows hold the file name alone, so the two kinds cannot be compared
    // directly.
    EXPECT_EQ(CopiasRegistradas(nuvem), std::vector<std::string>{computador + "/" + primeiro + ".rar"});

    // Keep one: the first copy goes, through the other form of the same object name.
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Zel Backup Cloud: \"/" + computador + "/" + primeiro +
                         ".rar\""));
    EXPECT_FALSE(Existe(padrao::kBucket, computador + "/" + primeiro + ".rar"));
    EXPECT_TRUE(Existe(padrao::kBucket, computador + "/" + Ultimo() + ".rar"));
    EXPECT_EQ(CopiasRegistradas(nuvem), std::vector<std::string>{computador + "/" + Ultimo() + ".rar"});
    EXPECT_EQ(Painel().TextoLog().find(padrao::kSecretAccessKey), std::string::npos);
}

// Replies of cloud/getbucket that cannot be used: one error with its line, and the next destination still runs.
TEST_F(S3NuvemTeste, RespostaDaContaInutilizavelFalhaSoAquelaLinha) {
    // The body the service answers with, and the detail line the log must then show.
    struct Caso {
        std::string resposta;
        std::string detalhe;
    };
    // Complete credentials, so that the two quota cases get past the account fields and can fail
    // only on cota_disponivel.
    const std::string credenciais = std::string("\"bucket\":\"") + padrao::kBucket + "\",\"region\":\"" +
                                    padrao::kRegion + "\",\"accesskeyid\":\"" + padrao::kAccessKeyId +
                                    "\",\"secretaccesskey\":\"" + padrao::kSecretAccessKey + "\"";
    // The first reply carries the service's own message, which is passed on as it is. The next
    // three have no usable bucket object and share one generic message. The last two differ in the
    // quota: "muito" is not a number, while "10" is one but is too small for the archive.
    const std::vector<Caso> casos = {
        {R"({"success":"false","error":"Conta bloqueada."})", "Detalhes do Erro: Conta bloqueada."},
        {R"({"success":"true","error":null})", "Detalhes do Erro: O JSON não veio conforme o esperado."},
        {R"({"success":"true","error":null,"bucket":null})", "Detalhes do Erro: O JSON não veio conforme o esperado."},
        {"<html>erro</html>", "Detalhes do Erro: O JSON não veio conforme o esperado."},
        {R"({"error":null,"bucket":{)" + credenciais + R"(,"cota_disponivel":"muito"}})",
         "Detalhes do Erro: Cota disponível inválida: \"muito\"."},
        {R"({"error":null,"bucket":{)" + credenciais + R"(,"cota_disponivel":"10"}})",
         "Detalhes do Erro: Espaço insuficiente. Por favor contrate mais espaço de armazenamento."},
    };
    // Declared before the peer because the handler holds a reference to it and must not outlive
    // it. Changing the text between runs changes the reply without restarting the server.
    std::string resposta;
    PeerHttps servico;
    servico.Servidor().Post("/cloud/getbucket", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(resposta, "application/json");
    });
    servico.Inicia();
    UsaServicoEm(servico.Url());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.resposta);
        resposta = caso.resposta;
        const int tarefa = CriaTarefa(1);
        // The own-cloud row is inserted ahead of the Amazon S3 row, so the copy registered for the
        // second shows that the run went on after the first one failed.
        const int propria = InsereNuvem(tarefa, 4, "/");
        const int s3 = InsereNuvem(tarefa, 2, "depois/");
        EXPECT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
        EXPECT_TRUE(TemLinha(" - Erro ao obter as informações da conta."));
        EXPECT_TRUE(TemLinha(caso.detalhe)) << Painel().TextoLog();
        EXPECT_TRUE(CopiasRegistradas(propria).empty());
        EXPECT_EQ(CopiasRegistradas(s3), std::vector<std::string>{Ultimo() + ".rar"});
        EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 1 erros."));
    }
}

// An Amazon S3 and an own-cloud upload move the item bar: the archive's size becomes its maximum, percentages
// between 0% and 100% reach the window, and no chunk counts appear (neither is a chunked upload).
TEST_F(S3NuvemTeste, EnvioMoveABarraDoItem) {
    // Copies the item bar each time the run lets the window process messages, so the test sees the
    // states a user could have seen and not just the final one.
    struct PainelGravado : PainelExecucao {
        using PainelExecucao::PainelExecucao;
        void ProcessaMensagens() override { barras.push_back(BarraItem); }
        std::vector<BarraProgresso> barras;
    };
    UsaServicoEm(servidor_->UrlBase());
    // Pseudo-random bytes barely compress, so the archive stays near 3 MiB and its upload has
    // intermediate positions to report. The fixed seed gives the same content on each run.
    std::string conteudo(3 * 1024 * 1024, '\0');
    std::mt19937 gerador(5);
    for (char& c : conteudo) c = static_cast<char>(gerador());
    for (const int idNuvem : {2, 4}) {
        SCOPED_TRACE(idNuvem);
        // A fresh panel for each destination, so that bars recorded for Amazon S3 cannot satisfy
        // the checks for the own cloud.
        PainelGravado painel(&relogio_);
        const int tarefa = CriaTarefa(0);
        EscreveArquivo(Caminho("dados/grande.bin"), conteudo);
        InsereNuvem(tarefa, idNuvem, idNuvem == 2 ? "barra/" : "/");

        ASSERT_EQ(Roda(tarefa, painel), 0) << painel.TextoLog();
        const auto tamanho = static_cast<int64_t>(fs::file_size(ArquivoLocal()));
        bool comMaximo = false, noMeio = false;
        for (const BarraProgresso& barra : painel.barras) {
            // Only bars whose maximum is the archive's exact size in bytes are judged; the other
            // recorded states are skipped.
            if (barra.maximo != tamanho) continue;
            comMaximo = true;
            // A position above zero can still be labelled "0%": 5,000 bytes of 3 MiB is about
            // 0.16%. Such a bar does not count as visible progress.
            if (barra.posicao > 0 && barra.posicao < tamanho && barra.rotulo != "0%") noMeio = true;
            // A chunked upload adds its count to the label, as in "40% (2/3)", so a slash would
            // mean that chunk numbers leaked into a plain upload.
            EXPECT_EQ(barra.rotulo.find('/'), std::string::npos) << barra.rotulo;
        }
        EXPECT_TRUE(comMaximo);
        EXPECT_TRUE(noMeio);
    }
}

TEST_F(S3NuvemTeste, ComErrosAnterioresNaoRemoveCopias) {
    const int tarefa = CriaTarefa(1);
    // A source folder that does not exist makes the backup itself report errors, while an archive
    // is still produced and sent.
    InsereOrigem(tarefa, Caminho("nao-existe") + "/*.*");
    const int nuvem = InsereNuvem(tarefa, 2, "erros/");
    InsereCopia(tarefa, nuvem, "velho.rar");
    GuardaObjeto(kBucketS3, "erros/", "velho.rar");

    // The test needs the run to have errors, not a particular number of them.
    EXPECT_GT(Roda(tarefa), 0);
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Amazon S3 para o destino: \"zel-bkperros/\""));
    EXPECT_TRUE(TemLinha(" - A remoção de arquivos antigos foi abortada pois existem erros de backup."));
    EXPECT_TRUE(Existe(kBucketS3, "erros/velho.rar"));
    // One copy should be kept, yet two stay registered: the new upload is recorded as usual, and
    // only the removal is skipped.
    EXPECT_EQ(CopiasRegistradas(nuvem), (std::vector<std::string>{"velho.rar", Ultimo() + ".rar"}));
}

}  // namespace
}  // namespace zel::teste

namespace zel::teste {
namespace {

// The phase on its own, for the removal of earlier cycles: their archives go from S3 and from the own cloud (under
// this computer's folder), the new copy stays, and only its row is added.
TEST_F(S3NuvemTeste, NovoCicloRemoveOsArquivosDosAnteriores) {
    UsaServicoEm(servidor_->UrlBase());
    const std::string computador = NomeComputador();
    const int tarefa = InsereTarefa("Ciclo Nuvem", 1, 0, true);
    const int s3 = InsereNuvem(tarefa, 2, "ciclo/");
    const int propria = InsereNuvem(tarefa, 4, "/");
    // The old archives exist only as objects, with no rows, so their removal has to follow from
    // the names passed to the phase. manter.rar is not among those names and must survive.
    for (const char* nome : {"ciclo1.rar", "ciclo2.rar", "manter.rar"}) {
        GuardaObjeto(kBucketS3, "ciclo/", nome);
        GuardaObjeto(padrao::kBucket, computador + "/", nome);
    }
    DadosTarefa dados = Dados(tarefa);
    // The working name is a full path without extension. The phase sends the file at that path
    // plus ".rar" and uses its last part, Ciclo_Nuvem_1.rar, as the object name, so the archive is
    // written by hand before the call.
    const std::string nomeTrabalho = Raiz() + "/Ciclo_Nuvem_1";
    fs::create_directories(Raiz());
    EscreveArquivo(nomeTrabalho + ".rar", "arquivo do ciclo novo");

    // Earlier cycles are named without extension: "ciclo1" stands for ciclo1.rar in both
    // destinations.
    EXPECT_EQ(ExecutaCopiasNuvem(Contexto(), dados, nomeTrabalho, {0, {"ciclo1", "ciclo2"}, true}), 0)
        << Painel().TextoLog();
    for (const std::string& pasta : {std::string("ciclo/"), computador + "/"}) {
        // The folder decides the bucket: "ciclo/" belongs to the Amazon S3 row, and the computer's
        // folder to the own cloud.
        const std::string bucket = pasta == "ciclo/" ? kBucketS3 : padrao::kBucket;
        EXPECT_FALSE(Existe(bucket, pasta + "ciclo1.rar")) << pasta;
        EXPECT_FALSE(Existe(bucket, pasta + "ciclo2.rar")) << pasta;
        EXPECT_TRUE(Existe(bucket, pasta + "manter.rar")) << pasta;
        EXPECT_EQ(Objeto(bucket, pasta + "Ciclo_Nuvem_1.rar"), "arquivo do ciclo novo") << pasta;
    }
    // These lines are worded differently from those of the keep-count removal: Amazon S3 shows a
    // leading space, bucket and folder, while the own cloud shows the bare file name.
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Amazon S3: \" zel-bkpciclo/ciclo1.rar\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Zel Backup Cloud: \"ciclo2.rar\""));
    EXPECT_EQ(CopiasRegistradas(s3), std::vector<std::string>{"Ciclo_Nuvem_1.rar"});
    EXPECT_EQ(CopiasRegistradas(propria), std::vector<std::string>{computador + "/Ciclo_Nuvem_1.rar"});
}

}  // namespace
}  // namespace zel::teste
