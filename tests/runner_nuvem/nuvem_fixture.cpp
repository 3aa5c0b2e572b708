/*
 * Gives cloud runner tests a real task run against a local S3 peer. SetUp copies the S3 library
 * into the program folder, loads it and hands its functions to the run context through s3_. The
 * Insere helpers then write task, account and copy rows, whose returned ids feed later calls. Roda
 * executes the task and records the new local archive in ultimo_, while Objeto and Existe look
 * straight into the peer's storage folder to check what arrived.
 */
#include "nuvem_fixture.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "cloud/utf16.h"
#include "shared/json.h"

namespace zel::teste {

namespace fs = std::filesystem;

// The static local is built on the first call and lasts for the whole process. Tests therefore
// share its buckets, and SetUp and TearDown here do not empty them.
PeerS3& NuvemTeste::Peer() {
    static PeerS3 peer(padrao::kAccessKeyId, padrao::kSecretAccessKey, padrao::kRegion,
                       {padrao::kBucket, kBucketS3});
    return peer;
}

void NuvemTeste::SetUp() {
    CicloTeste::SetUp();
    destino_ = Caminho("destino");
    fs::create_directories(destino_);
    pasta_->CopiaPrograma("libAmazonS3.so");
    pasta_->EscreveConfiguracao({{"url_s3", Peer().Url()}, {"ca_certificados", Certificados().ca}});
    // The configuration is already written, so it is in place whenever the library reads it.
    // RTLD_NOW makes an unresolved symbol fail here, at the assertion, and not in the middle of a
    // run.
    biblioteca_ = dlopen(pasta_->Arquivo("libAmazonS3.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca_, nullptr) << dlerror();
    s3_.envia = reinterpret_cast<FuncoesS3::Funcao>(dlsym(biblioteca_, "AmazonS3UploadMultipart"));
    s3_.remove = reinterpret_cast<FuncoesS3::Funcao>(dlsym(biblioteca_, "AmazonS3Delete"));
    s3_.defineProgresso =
        reinterpret_cast<FuncoesS3::DefineProgresso>(dlsym(biblioteca_, "AmazonS3DefineProgresso"));
    ASSERT_TRUE(s3_.envia && s3_.remove && s3_.defineProgresso);
    // The context holds a pointer, not a copy, so s3_ must stay in place while runs use it.
    contexto_->s3 = &s3_;
    // Default for tests that need no service answers: a loopback port where normally nothing
    // listens. Tests with a peer replace it afterwards.
    UsaServicoEm("https://127.0.0.1:9/");
}

void NuvemTeste::TearDown() {
    // Still null when SetUp failed before loading, since TearDown runs even then. After dlclose
    // the pointers in s3_ dangle, so no run may follow.
    if (biblioteca_) dlclose(biblioteca_);
    CicloTeste::TearDown();
}

void NuvemTeste::UsaServicoEm(const std::string& urlBase) {
    contexto_->ajustes.urlsApi = {urlBase};
    contexto_->ajustes.caCertificados = Certificados().ca;
    contexto_->ajustes.escalaEsperas = 0;
}

int NuvemTeste::CriaTarefa(int manter) {
    const int tarefa = InsereTarefa("Contas Nuvem", 0, manter);
    EscreveArquivo(Caminho("dados/a.txt"), "conteúdo de a");
    InsereOrigem(tarefa, Caminho("dados") + "/*.*");
    InsereDestino(tarefa, destino_);
    return tarefa;
}

int NuvemTeste::InsereNuvem(int tarefa, int idNuvem, const std::string& destino, const std::string& segredo) {
    // Only cloud 2 gets an account here, and only there does segredo matter. Ids 0 and 1 passed to
    // this method give a row without an account; InsereDropbox and InsereGoogle link one.
    if (idNuvem != 2) {
        banco_.Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino) values (?, ?, ?)",
                       {tarefa, idNuvem, destino});
        return static_cast<int>(banco_.UltimoId());
    }
    banco_.Executa(
        "insert into tb_amazons3_contas (id_computador, region, accesskeyid, secretaccesskey, bucket) values (?, ?, "
        "?, ?, ?)",
        {kComputadorCiclo, padrao::kRegion, padrao::kAccessKeyId, segredo.empty() ? padrao::kSecretAccessKey : segredo,
         kBucketS3});
    // Read before the next insert, which would replace the last id with that of the destination
    // row.
    const int conta = static_cast<int>(banco_.UltimoId());
    banco_.Executa(
        "insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_amazons3_conta) values (?, ?, ?, ?)",
        {tarefa, idNuvem, destino, conta});
    return static_cast<int>(banco_.UltimoId());
}

// Returns the id of the destination row, not of the account; that is the id InsereCopia and
// CopiasRegistradas expect.
int NuvemTeste::InsereDropbox(int tarefa, const std::string& destino, const std::string& conta,
                              const std::string& token) {
    banco_.Executa(
        "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) values (?, ?, ?, 3)",
        {kComputadorCiclo, token, conta});
    const int id = static_cast<int>(banco_.UltimoId());
    banco_.Executa(
        "insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_dropbox_conta) values (?, 0, ?, ?)",
        {tarefa, destino, id});
    return static_cast<int>(banco_.UltimoId());
}

int NuvemTeste::InsereGoogle(int tarefa, const std::string& destino, const std::string& conta,
                             const std::string& token, const std::string& pastaId) {
    banco_.Executa("insert into tb_google_contas (id_computador, conta, token) values (?, ?, ?)",
                   {kComputadorCiclo, conta, token});
    const int id = static_cast<int>(banco_.UltimoId());
    banco_.Executa(
        "insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_google_conta, google_folder_id) "
        "values (?, 1, ?, ?, ?)",
        {tarefa, destino, id, pastaId});
    return static_cast<int>(banco_.UltimoId());
}

// Registers an earlier copy in the database only. When the object itself must exist on the peer,
// GuardaObjeto has to store it separately.
void NuvemTeste::InsereCopia(int tarefa, int destino, const std::string& nome, const std::string& idGoogle) {
    banco_.Executa(
        "insert into tb_tarefas_arquivos (id_tarefa, id_tarefa_destino_nuvem, data_hora, nomearquivobkp, tamanho, "
        "google_file_id) values (?, ?, '2024-01-01 00:00:00', ?, 10, ?)",
        {tarefa, destino, nome, idGoogle.empty() ? Valor() : Valor(idGoogle)});
}

std::string NuvemTeste::TokenDropbox(const std::string& conta) {
    return banco_.Escalar("select dropbox_token from tb_dropbox_contas where dropbox_conta = ?", {conta}).AsString();
}

void NuvemTeste::UsaProgramaNuvem(const std::string& urlPeer) {
    pasta_->CopiaPrograma("zelbackupcloud");
    std::string url = urlPeer;
    if (!url.empty() && url.back() == '/') url.pop_back();
    pasta_->EscreveConfiguracao({{"url_s3", Peer().Url()},
                                 {"url_google", url},
                                 {"url_dropbox_api", url},
                                 {"url_dropbox_content", url},
                                 {"urls_api", url + "/"},
                                 {"ca_certificados", Certificados().ca}});
    // The same addresses go to the in-process context too, since the file serves the programs in
    // the folder. Call this before Roda.
    contexto_->ajustes.nuvem.dropboxApi = url;
    contexto_->ajustes.nuvem.dropboxContent = url;
    contexto_->ajustes.nuvem.google = url;
    UsaServicoEm(url + "/");
}

std::vector<std::string> NuvemTeste::CopiasRegistradas(int destino) {
    std::vector<std::string> nomes;
    for (const auto& l : banco_
                             .Consulta("select nomearquivobkp from tb_tarefas_arquivos where "
                                       "id_tarefa_destino_nuvem = ? order by id_tarefa_arquivo",
                                       {destino})
                             .linhas)
        nomes.push_back(l[0].AsString());
    return nomes;
}

int NuvemTeste::Roda(int tarefa) { return Roda(tarefa, Painel()); }

int NuvemTeste::Roda(int tarefa, PainelExecucao& painel) {
    // Moves the clock on so that successive runs in one test do not start at the same time.
    relogio_.Avanca(std::chrono::minutes(10));
    painel.LimpaLog();
    // Names present before the run; an archive counts as new only if its name is not among them.
    std::set<std::string> antes;
    for (const auto& e : fs::directory_iterator(destino_)) antes.insert(e.path().filename().string());
    DadosTarefa dados = Dados(tarefa);
    ListaArquivosTemp lista;
    // The fixture's context, or a copy of it that writes to the other panel.
    ContextoExecucao* contexto = &Contexto();
    // Declared outside the branch so that the copied context outlives the run below.
    std::unique_ptr<ContextoExecucao> outro;
    if (&painel != &contexto->painel) {
        const ContextoExecucao& base = *contexto;
        outro.reset(new ContextoExecucao{painel, base.dm, base.espera, base.relogio, base.pastaPrograma,
                                         base.senhaBanco, base.argumentos, base.ajustes});
        // These members are not part of the initializer above. Any further one that runs depend on
        // must be copied here too, or runs with another panel would behave differently.
        outro->s3 = base.s3;
        outro->fabricaNuvem = base.fabricaNuvem;
        outro->remocao = base.remocao;
        contexto = outro.get();
    }
    const int erros = ExecutaTarefaTask(*contexto, dados, lista);
    // Cleared first, so a run that leaves no new archive gives an empty Ultimo() and not the
    // previous name.
    ultimo_.clear();
    for (const auto& e : fs::directory_iterator(destino_)) {
        const std::string nome = e.path().filename().string();
        // stem() drops only the last extension: "a.b.rar" is kept as "a.b". One new archive per
        // run is expected; with several, the last one iterated wins, in unspecified order.
        if (!antes.count(nome) && e.path().extension() == ".rar") ultimo_ = e.path().stem().string();
    }
    return erros;
}

// Reads the peer's file directly, without a request: bucket "zel-bkp" and key "p/a.rar" map to
// "dados/zel-bkp/p/a.rar._S3rver_object" under its folder.
std::string NuvemTeste::Objeto(const std::string& bucket, const std::string& chave) {
    return LeArquivo(Peer().Pasta() + "dados/" + bucket + "/" + chave + "._S3rver_object");
}

bool NuvemTeste::Existe(const std::string& bucket, const std::string& chave) {
    return fs::exists(Peer().Pasta() + "dados/" + bucket + "/" + chave + "._S3rver_object");
}

void NuvemTeste::GuardaObjeto(const std::string& bucket, const std::string& pasta, const std::string& nome) {
    const std::string local = Caminho("objetos/" + nome);
    // The text differs by name, so a test can tell this object from one uploaded by a run.
    EscreveArquivo(local, "antigo " + nome);
    using nuvem::Utf16;
    // The Utf16 temporaries live until the end of this full expression, which keeps their c_str()
    // pointers valid during the call. Don't store those pointers in variables beforehand.
    const std::string resposta = nuvem::Utf8(s3_.envia(
        Utf16(padrao::kAccessKeyId).c_str(), Utf16(padrao::kSecretAccessKey).c_str(), Utf16(padrao::kRegion).c_str(),
        Utf16(bucket).c_str(), Utf16(pasta).c_str(), Utf16(local).c_str()));
    std::string sucesso;
    GetJSONValue(resposta, "success", sucesso);
    // A reply without "success" also fails, unless GetJSONValue fills in "true". The assertion
    // leaves only this method; the calling test goes on.
    ASSERT_EQ(sucesso, "true") << resposta;
}

}  // namespace zel::teste
