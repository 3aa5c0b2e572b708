// ZelBackupUpdate X as a procedure: a signed package served by a local HTTPS peer, a program folder of small
// programs, the service through the fake (and once through a systemctl stand-in). Every failure leaves every
// program and database as it was, with its memo lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "pacote_teste.h"
#include "platform/descritor.h"
#include "platform/system.h"
#include "shared/assinatura.h"
#include "shared/formats.h"
#include "shared/trava_tarefa.h"
#include "support/peer_https.h"
#include "support/servico_falso.h"
#include "support/temp_folder.h"
#include "support/test_doubles.h"
#include "support/test_files.h"
#include "support/versao_teste.h"
#include "updater/pacote_atualizacao.h"
#include "updater/procurar_atualizacoes.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Shell body of the new updater's successful Y. It prints the text without a newline and leaves
// y_rodou through a relative path, so the mark shows both that Y ran and that it ran inside the
// program folder.
constexpr const char* kSucessoY = "printf 'Banco atualizado com sucesso.'; touch y_rodou";

// The program folder's plain files (the update folder and the new updater's mark aside), name -> bytes.
std::map<std::string, std::string> Fotografa(const std::string& pasta) {
    std::map<std::string, std::string> arquivos;
    // The iterator does not descend, so nothing under atualiza/ gets into the map.
    for (const auto& e : fs::directory_iterator(pasta))
        if (e.is_regular_file() && e.path().filename() != "y_rodou")
            arquivos[e.path().filename().string()] = LeArquivo(e.path().string());
    return arquivos;
}

// Memo lines without their date and time.
std::vector<std::string> Textos(const std::vector<std::string>& linhas, const std::string& data) {
    std::vector<std::string> textos;
    for (const auto& l : linhas) textos.push_back(l.rfind(data + " ", 0) == 0 ? l.substr(data.size() + 1) : l);
    return textos;
}

// Public: the table of failure cases prepares the fixture from outside.
class ProcurarAtualizacoesTest : public ::testing::Test {
public:
    // Lays out an installed program folder with leftovers of an earlier update, a newer package's
    // entries and a peer that answers the version query and serves the zip. Nothing is published
    // yet: each test sets urlApi_ and calls Publica.
    void SetUp() override {
        versao_ = VersaoVizinha(+1);
        // The update reads the installed version from this program, so it has to be a real version
        // carrier and not plain text like the others.
        EscreveProgramaVersao(pasta_ / "ZelBackup", VersaoCompilada(), "echo antigo");
        for (const auto& nome : ArquivosDoPacote())
            if (nome != "ZelBackup") EscreveArquivo(pasta_ / nome, "antigo " + nome);
        ::chmod((pasta_ / "ZelBackupUpdate").c_str(), 0755);
        // What an earlier update left.
        for (const char* nome : {"ZelBackupUpdate", "ZelBackupTask"})
            EscreveArquivo(pasta_ / (std::string(nome) + ".old"), std::string("anterior ") + nome);
        // Plain text stands for the databases: the tests compare bytes, and a fake Y can append to
        // them to imitate damage.
        EscreveArquivo(pasta_ / "zelbackup.db3", "banco principal");
        EscreveArquivo(pasta_ / "zelbackup_log.db3", "banco de log");
        // The entries follow the order of ArquivosDoPacote(), whose first name is ZelBackupUpdate.
        // The tests rely on that when they change entradas_[0] to alter Y or erase it to drop the
        // updater.
        for (const auto& nome : ArquivosDoPacote())
            entradas_.push_back({nome, nome == "ZelBackupUpdate" ? "#!/bin/sh\n" + std::string(kSucessoY) + "\n"
                                                                 : "novo " + nome});
        servico_.Define(kServicoExecutando);

        auto& s = peer_.Servidor();
        // The handlers run on the peer's threads while the test's thread runs the update, hence
        // the lock around pedidos_, resposta_ and pacote_.
        s.Post("/apiversao/get", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            pedidos_.push_back(req.get_param_value("id") + " " + req.get_param_value("versao_atual"));
            res.set_content(resposta_.dump(), "application/json");
        });
        s.Get("/pacote.zip", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            res.set_content(pacote_, "application/zip");
        });
        peer_.Inicia();
    }

    // The package of entradas_, signed by `chave` for versao_ (alterado: one byte changed after signing).
    void Publica(const ChaveTeste& chave, bool alterado = false) {
        const std::string zip = release_ / "pacote.zip";
        CriaZip(zip, entradas_);
        const std::string assinatura = AssinaArquivo(chave, versao_, zip, kTipoPacote);
        std::string bytes = LeArquivo(zip);
        // Flipping one bit in the middle keeps the length, so tamanhozip still matches and it is
        // the signature that exposes the change.
        if (alterado) bytes[bytes.size() / 2] ^= 0x20;
        std::lock_guard trava(mutex_);
        pacote_ = bytes;
        resposta_ = {{"success", "true"},          {"error", nullptr},
                     {"versao", versao_},          {"urlzip", peer_.Url() + "pacote.zip"},
                     {"tamanhozip", std::to_string(bytes.size())}, {"assinaturazip", assinatura},
                     {"url", "https://exemplo/instalador"}};
    }

    // Gathers the dependencies again on each call, so a test may change urlApi_, chaves_, espaco_
    // or the service between two runs. The result is that of ProcurarAtualizacoes, where true
    // means failure.
    bool Roda() {
        DependenciasAtualizacao d{pasta_.Caminho(),
                                  AcessoApiDe(Configuracao::DeTexto("urls_api=" + urlApi_ + "\nca_certificados=" +
                                                                    Certificados().ca + "\nescala_esperas=0\n")
                                                  .Ajustes()),
                                  chaves_,
                                  controle_ ? *controle_ : servico_,
                                  espera_ ? *espera_ : semEspera_,
                                  relogio_,
                                  [this](const std::string&) { return espaco_; },
                                  {}};
        return ProcurarAtualizacoes(d, memo_);
    }
    // relogio_ is fixed, so one formatted time is the prefix of the stamped lines.
    std::vector<std::string> Linhas() { return Textos(memo_.linhas, FormataDataHora(relogio_.agora)); }
    // Names left directly in atualiza/. The iterator throws when the folder does not exist, so
    // callers that may run before it is made check first.
    std::vector<std::string> Atualiza() {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(pasta_ / "atualiza")) nomes.push_back(e.path().filename().string());
        return nomes;
    }

    // Has to stay declared before chaves_, whose initializer reads it: members are initialized in
    // the order of declaration.
    const ChaveTeste* chave_ = &ChaveEditor();
    const ChaveTeste* outra_ = &OutraChave();
    PastaTemporaria pasta_{"zel_programa_"};
    PastaTemporaria release_{"zel_release_"};
    PeerHttps peer_;
    std::mutex mutex_;
    nlohmann::json resposta_;
    std::string pacote_;
    std::vector<std::string> pedidos_;
    std::vector<EntradaZip> entradas_;
    std::string versao_;
    std::string urlApi_ = "";  // set in the test body: peer_.Url()
    std::string chaves_ = chave_->Publica();
    // 1 << 40 is 1 TiB, far above the 52428800 (50 MiB) at which the update declines to start.
    uint64_t espaco_ = 1ull << 40;
    ServicoFalso servico_;
    // Null means servico_. A test that sets this, or espera_ below, points it at a local object
    // that has to outlive Roda().
    ServiceControl* controle_ = nullptr;
    SemEspera semEspera_;
    Espera* espera_ = nullptr;
    RelogioTeste relogio_{HoraLocal(2024, 3, 5, 14, 7, 9)};
    MemoGravado memo_;
};

TEST_F(ProcurarAtualizacoesTest, PacoteAssinadoInstalaOsProgramasComOServicoParado) {
    urlApi_ = peer_.Url();
    Publica(*chave_);
    const auto antes = Fotografa(pasta_.Caminho());
    // A runner that has the old library open keeps reading the old file.
    Descritor bibliotecaAberta(::open((pasta_ / "libAmazonS3.so").c_str(), O_RDONLY | O_CLOEXEC));

    std::vector<std::string> eventos;
    // The hooks look at the folder at the moment of each command, which proves the order: stop,
    // then Y, then the new files, then start. The final state of the folder could not show it.
    servico_.aoParar = [&] { eventos.push_back(fs::exists(pasta_ / "y_rodou") ? "parou depois do Y" : "parou"); };
    servico_.aoIniciar = [&] {
        eventos.push_back("iniciou com " + LeArquivo(pasta_ / "ZelBackupService") +
                          (fs::exists(pasta_ / "y_rodou") ? " depois do Y" : ""));
    };

    EXPECT_FALSE(Roda());
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"Procurando atualizações.", "Baixando arquivo.", "100%",
                                                  "Arquivo baixado.", "Parando serviço.", "Atualizando banco.",
                                                  "Banco atualizado com sucesso.", "Atualizando executáveis.",
                                                  "Iniciando serviço.", "Atualização encerrada."}));
    EXPECT_EQ(memo_.titulos.back(), "Atualização encerrada.");
    EXPECT_EQ(pedidos_, (std::vector<std::string>{std::string(VersaoCompilada()).substr(0, 1) + " " +
                                                  VersaoCompilada()}));
    EXPECT_EQ(eventos, (std::vector<std::string>{"parou", "iniciou com novo ZelBackupService depois do Y"}));
    EXPECT_EQ(servico_.Comandos(), (std::vector<std::string>{"stop", "start"}));

    // Each replaced program stays beside the new one as <nome>.old, the earlier .old files gone.
    for (const auto& e : entradas_) {
        // SetUp wrote "anterior ..." into two of the .old files, so finding the replaced program's
        // bytes there also proves that those leftovers were dropped.
        EXPECT_EQ(LeArquivo(pasta_ / e.nome), e.conteudo) << e.nome;
        EXPECT_EQ(LeArquivo(pasta_ / (e.nome + ".old")), antes.at(e.nome)) << e.nome;
    }
    struct stat antigo {};
    ASSERT_EQ(::stat((pasta_ / "ZelBackupUpdate.old").c_str(), &antigo), 0);
    // SetUp gave the old updater 0755. The .old file keeps that mode, so it could still be run.
    EXPECT_EQ(antigo.st_mode & 0777, 0755u);
    EXPECT_EQ(LeArquivo(pasta_ / "zelbackup.db3"), antes.at("zelbackup.db3"));
    char lido[64] = {};
    // The descriptor was opened before the update and still reads the old bytes, so the library
    // was replaced by name and not rewritten in place. The zeroed buffer and the length one short
    // keep the text terminated for the comparison.
    ASSERT_GT(::pread(bibliotecaAberta.get(), lido, sizeof lido - 1, 0), 0);
    EXPECT_STREQ(lido, "antigo libAmazonS3.so");
    // Nothing left: no package, no unpacked version, no kept old files, no log.
    EXPECT_TRUE(Atualiza().empty());
    // The folder itself stays after a success, empty and open to its owner alone.
    struct stat st {};
    ASSERT_EQ(::stat((pasta_ / "atualiza").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// One row of the failure table: the change made to the fixture before the run, the memo lines
// expected without their stamps, and the result expected from Roda().
struct CasoFalha {
    const char* nome;
    std::function<void(ProcurarAtualizacoesTest&)> prepara;
    std::vector<std::string> linhas;
    // False also covers runs that end without installing: the system is up to date, no key is
    // configured, or the package has no updater.
    bool falhou;
};

// The parameter is an index into CasosFalha(), which also supplies the name shown for each test.
class FalhaDeixaTudoComoEstava : public ProcurarAtualizacoesTest,
                                 public ::testing::WithParamInterface<int> {};

// The lines shared by each case that gets through the download; what follows them tells where the
// run failed.
const std::vector<std::string> kBaixado{"Procurando atualizações.", "Baixando arquivo.", "100%", "Arquivo baixado."};
// The lines of a revert. They mention starting the service even in a case that never stopped it,
// such as SemOAtualizador.
const std::vector<std::string> kRevertido{"Revertento Atualização.", "Iniciando serviço.", "Atualização encerrada."};

// Joins the groups in order. YImprimeErro, for example, expects 4 lines of kBaixado, 3 of its own
// and 3 of kRevertido, 10 in all.
std::vector<std::string> Junta(std::initializer_list<std::vector<std::string>> partes) {
    std::vector<std::string> todas;
    for (const auto& p : partes) todas.insert(todas.end(), p.begin(), p.end());
    return todas;
}

// The new updater's "Y" that damages the database first, as a failed migration may.
const std::string kYComErro = "#!/bin/sh\necho estragado >> zelbackup.db3\nprintf 'file is not a database'\n";

// A new row becomes a new test by itself, since the suite's range comes from the size of this
// table. `nome` ends up in the test's name, so it has to be unique and made of letters and digits.
const std::vector<CasoFalha>& CasosFalha() {
    using T = ProcurarAtualizacoesTest;
    static const std::vector<CasoFalha> casos{
        {"PacoteAlterado", [](T& t) { t.Publica(*t.chave_, true); },
         Junta({kBaixado, {"Erro ao realizar o download da atualização: A assinatura digital do arquivo não confere.",
                           "Atualização encerrada."}}),
         true},
        {"ChaveErrada", [](T& t) { t.Publica(*t.outra_); },
         Junta({kBaixado, {"Erro ao realizar o download da atualização: A assinatura digital do arquivo não confere.",
                           "Atualização encerrada."}}),
         true},
        {"VersaoIgual",
         [](T& t) {
             // Set before Publica, which both signs for this version and announces it. An equal
             // version ends the run before any download.
             t.versao_ = VersaoCompilada();
             t.Publica(*t.chave_);
         },
         {"Procurando atualizações.", "Sistema está atualizado.", "Atualização encerrada."}, false},
        {"VersaoMaisAntiga",
         [](T& t) {
             // An older version is refused like an equal one, even with a valid signature, so a
             // signed old package cannot bring the programs back to it.
             t.versao_ = VersaoVizinha(-1);
             t.Publica(*t.chave_);
         },
         {"Procurando atualizações.", "Sistema está atualizado.", "Atualização encerrada."}, false},
        {"VersaoQueNaoEUmNumero",
         [](T& t) {
             t.Publica(*t.chave_);
             // Written after Publica, which would overwrite it. The version names a folder under
             // atualiza/, so text with path parts must not count as a newer version.
             t.resposta_["versao"] = "9.9.9.9/../../x";
         },
         {"Procurando atualizações.", "Sistema está atualizado.", "Atualização encerrada."}, false},
        {"SemChaveConfigurada",
         [](T& t) {
             // The package is signed and newer, yet without a configured key the run stops before
             // the download.
             t.chaves_ = "";
             t.Publica(*t.chave_);
         },
         {"Procurando atualizações.",
          "Atualização não permitida: Nenhuma chave pública do editor configurada (editor_chave_publica).",
          "Atualização encerrada."},
         false},
        {"YImprimeErro",
         [](T& t) {
             // The script ends with printf and so exits with 0: what marks the failure is the text
             // it prints, which goes to the memo. The photograph then proves that the damaged
             // zelbackup.db3 was put back.
             t.entradas_[0].conteudo = kYComErro;
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Parando serviço.", "Atualizando banco.", "file is not a database"}, kRevertido}), true},
        {"YNaoImprimeNada",
         [](T& t) {
             // Damages the log database this time and prints nothing, because its echo goes to the
             // file. Silence counts as failure and gets a message of its own.
             t.entradas_[0].conteudo = "#!/bin/sh\necho estragado >> zelbackup_log.db3\n";
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Parando serviço.", "Atualizando banco.", "Erro desconhecido ao atualizar o banco."},
                kRevertido}),
         true},
        {"EntradaComDoisPontos",
         [](T& t) {
             // The package is correctly signed here and in the entry cases below, so it is the
             // check of the entries that refuses it. That happens before the service is stopped:
             // the lines have no "Parando serviço." and no revert.
             t.entradas_.push_back({"../ZelBackupTask", "invasor"});
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Erro ao descompactar a versão: Entrada não permitida no pacote: ../ZelBackupTask",
                           "Atualização encerrada."}}),
         true},
        {"EntradaAbsoluta",
         [](T& t) {
             // A file at this path would be outside the photographed folder, so the test looks for
             // it separately.
             t.entradas_.push_back({"/tmp/zel_invasor", "invasor"});
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Erro ao descompactar a versão: Entrada não permitida no pacote: /tmp/zel_invasor",
                           "Atualização encerrada."}}),
         true},
        {"EntradaEmSubpasta",
         [](T& t) {
             // The name stays inside the unpack folder, but an entry in a subfolder is refused all
             // the same.
             t.entradas_.push_back({"logs/Exception.log", "invasor"});
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Erro ao descompactar a versão: Entrada não permitida no pacote: logs/Exception.log",
                           "Atualização encerrada."}}),
         true},
        {"EntradaLink",
         [](T& t) {
             // Keeps a name that the package may contain and changes the type alone, so the
             // refusal comes from the link check and not from the name check.
             t.entradas_[3] = {t.entradas_[3].nome, "/etc/passwd", true};
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Erro ao descompactar a versão: Entrada que não é um arquivo comum no pacote: " +
                               ArquivosDoPacote()[3],
                           "Atualização encerrada."}}),
         true},
        {"EntradaForaDaLista",
         [](T& t) {
             // A plain file name without any folder, refused because it is not among
             // ArquivosDoPacote(). Otherwise a package could replace the configuration.
             t.entradas_.push_back({"zelbackup.conf", "senha_banco=invasor"});
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Erro ao descompactar a versão: Entrada não permitida no pacote: zelbackup.conf",
                           "Atualização encerrada."}}),
         true},
        {"SemOAtualizador",
         [](T& t) {
             // The first entry is the updater. Without it the run goes from the download straight
             // to the revert, leaves the service running and returns false.
             t.entradas_.erase(t.entradas_.begin());
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, kRevertido}), false},
        {"ServicoNaoPara",
         [](T& t) {
             // The stop command itself fails, so Y does not run, and the revert still goes through
             // its start step.
             t.servico_.falhaParada = true;
             t.Publica(*t.chave_);
         },
         Junta({kBaixado, {"Parando serviço.", "Erro ao parar o serviço: Job for ZelBackup3.service canceled."},
                kRevertido}),
         true},
        {"ServicoNaoIniciaComANovaVersao",
         [](T& t) {
             // One failed start: the first, with the new version, fails and the revert's succeeds.
             // That is why "Iniciando serviço." appears twice. By then Y has run and the programs
             // are replaced, so this case undoes the most.
             t.servico_.iniciosQueFalham = 1;
             t.Publica(*t.chave_);
         },
         Junta({kBaixado,
                {"Parando serviço.", "Atualizando banco.", "Banco atualizado com sucesso.", "Atualizando executáveis.",
                 "Iniciando serviço.", "Erro ao iniciar o serviço: Job for ZelBackup3.service failed.",
                 "Erro ao iniciar o serviço com a nova versão."},
                kRevertido}),
         true},
        {"OldQueNaoEArquivoComum",
         [](T& t) {
             // A directory holds the name that the replaced program needs. This comes up while the
             // programs are being replaced, after Y succeeded, so the revert has finished steps to
             // undo.
             fs::remove(t.pasta_ / "ZelBackupTask.old");
             fs::create_directory(t.pasta_ / "ZelBackupTask.old");
             t.Publica(*t.chave_);
         },
         Junta({kBaixado,
                {"Parando serviço.", "Atualizando banco.", "Banco atualizado com sucesso.", "Atualizando executáveis.",
                 "Não é um arquivo comum: ZelBackupTask.old"},
                kRevertido}),
         true},
        {"ProgramaQueNaoPodeSerSubstituido",
         [](T& t) {
             // The same obstacle in the place of the program itself. The directory is there before
             // the photograph and left out of it, so the comparison covers the remaining files.
             fs::remove(t.pasta_ / "ZelBackupTray");
             fs::create_directory(t.pasta_ / "ZelBackupTray");
             t.Publica(*t.chave_);
         },
         Junta({kBaixado,
                {"Parando serviço.", "Atualizando banco.", "Banco atualizado com sucesso.", "Atualizando executáveis.",
                 "Não é um arquivo comum: ZelBackupTray"},
                kRevertido}),
         true},
    };
    return casos;
}

// Runs one row: prepares the fixture, photographs the folder, runs the update and demands the same
// photograph afterwards, along with the row's lines and result.
TEST_P(FalhaDeixaTudoComoEstava, ComAsLinhasDoMemo) {
    const CasoFalha& caso = CasosFalha()[static_cast<size_t>(GetParam())];
    urlApi_ = peer_.Url();
    // Comes before the photograph because some rows change the program folder itself, and those
    // changes are part of the state to be kept.
    caso.prepara(*this);
    const auto antes = Fotografa(pasta_.Caminho());

    EXPECT_EQ(Roda(), caso.falhou);
    EXPECT_EQ(Linhas(), caso.linhas);
    EXPECT_EQ(memo_.titulos.back(), "Atualização encerrada.");
    // Covers programs, .old files and both databases at once, so a file too many fails as surely
    // as a missing or changed one.
    EXPECT_EQ(Fotografa(pasta_.Caminho()), antes);
    EXPECT_FALSE(fs::exists("/tmp/zel_invasor"));
    // A run that ends before the download may not have made the folder, and Atualiza() would
    // throw.
    if (fs::exists(pasta_ / "atualiza")) {
        EXPECT_TRUE(Atualiza().empty());
    }
    // The service runs again whenever it was stopped.
    EXPECT_EQ(servico_.Estado(), kServicoExecutando);
}

INSTANTIATE_TEST_SUITE_P(Casos, FalhaDeixaTudoComoEstava, ::testing::Range(0, static_cast<int>(CasosFalha().size())),
                         [](const auto& caso) { return std::string(CasosFalha()[static_cast<size_t>(caso.param)].nome); });

// The program file that is the version of ZelBackup.exe the update reads.
std::string ProgramaDaVersao(const std::string& versao) {
    PastaTemporaria pasta;
    EscreveProgramaVersao(pasta / "ZelBackup", versao, "echo novo");
    return LeArquivo(pasta / "ZelBackup");
}

// Only the <nome>.old files of the program folder, name -> bytes.
std::map<std::string, std::string> Antigos(const std::map<std::string, std::string>& arquivos) {
    std::map<std::string, std::string> antigos;
    // extension() takes the last suffix, so libAmazonS3.so.old is matched too.
    for (const auto& [nome, bytes] : arquivos)
        if (fs::path(nome).extension() == ".old") antigos[nome] = bytes;
    return antigos;
}

// The next update deletes the .old files first: afterwards they are exactly the programs it replaced.
TEST_F(ProcurarAtualizacoesTest, SegundaAtualizacaoGuardaSoOQueSubstituiu) {
    urlApi_ = peer_.Url();
    // The second run reads the installed version from this program, so the first package has to
    // deliver one that carries versao_ in place of the text "novo ZelBackup".
    for (auto& e : entradas_)
        if (e.nome == "ZelBackup") e.conteudo = ProgramaDaVersao(versao_);
    Publica(*chave_);
    ASSERT_FALSE(Roda());
    const auto primeira = Fotografa(pasta_.Caminho());
    // After a full package there is one .old for each of its files, which gives the second run
    // something to delete.
    ASSERT_EQ(Antigos(primeira).size(), ArquivosDoPacote().size());

    // The installed version is now the +1 neighbour, so the next package needs +2 to count as
    // newer.
    versao_ = VersaoVizinha(+2);
    // A package may bring just some of the programs. This one has the updater, which Y needs, and
    // one more.
    entradas_ = {{"ZelBackupUpdate", "#!/bin/sh\n# segunda\n" + std::string(kSucessoY) + "\n"},
                 {"ZelBackupTask", "segunda ZelBackupTask"}};
    Publica(*chave_);
    memo_ = {};
    EXPECT_FALSE(Roda());
    EXPECT_EQ(Linhas().back(), "Atualização encerrada.");
    const auto segunda = Fotografa(pasta_.Caminho());
    // The .old files of programs that the second package did not bring are gone, and the two that
    // remain hold the first update's programs and not the original ones.
    EXPECT_EQ(Antigos(segunda), (std::map<std::string, std::string>{
                                    {"ZelBackupTask.old", primeira.at("ZelBackupTask")},
                                    {"ZelBackupUpdate.old", primeira.at("ZelBackupUpdate")}}));
    EXPECT_EQ(segunda.at("ZelBackupTask"), "segunda ZelBackupTask");
    // A program missing from the package stays installed as it was.
    EXPECT_EQ(segunda.at("ZelBackup"), primeira.at("ZelBackup"));
    EXPECT_TRUE(Atualiza().empty());
}

// A revert that cannot put a file back says which, and leaves what it kept in atualiza/<versao>/anteriores.
TEST_F(ProcurarAtualizacoesTest, RevertidoQueNaoRestauraGuardaOsArquivos) {
    urlApi_ = peer_.Url();
    // The new updater's Y takes the name the revert needs and fails.
    entradas_[0].conteudo = "#!/bin/sh\nrm ZelBackupUpdate.old\nmkdir ZelBackupUpdate.old\nprintf falhou\n";
    Publica(*chave_);
    EXPECT_TRUE(Roda());
    const auto linhas = Linhas();
    // Compares the beginning of the lines alone, because the reason that follows the colon comes
    // from the failed operation.
    const auto falha = [&](const std::string& inicio) {
        return std::any_of(linhas.begin(), linhas.end(), [&](const auto& l) { return l.rfind(inicio, 0) == 0; });
    };
    // The directory made by Y blocks both files tied to that name: the updater and its earlier
    // .old. Each one gets its own line.
    EXPECT_TRUE(falha("Não foi possível restaurar ZelBackupUpdate: "));
    EXPECT_TRUE(falha("Não foi possível restaurar ZelBackupUpdate.old: "));
    // This copy could not go back to its place, so the usual cleaning of atualiza/ must not delete
    // it.
    EXPECT_EQ(LeArquivo(pasta_ / ("atualiza/" + versao_ + "/anteriores/ZelBackupUpdate.old")), "anterior ZelBackupUpdate");
    // A file that cannot be restored does not end the revert: the database and the other .old
    // files still go back.
    EXPECT_EQ(LeArquivo(pasta_ / "zelbackup.db3"), "banco principal");
    EXPECT_EQ(LeArquivo(pasta_ / "ZelBackupTask.old"), "anterior ZelBackupTask");
}

// Titles follow the steps more closely than the lines do, with a title for each kind of failure.
// The test runs twice, once failing in the download and once in Y.
TEST_F(ProcurarAtualizacoesTest, TitulosDasFalhas) {
    urlApi_ = peer_.Url();
    Publica(*chave_, true);
    Roda();
    EXPECT_EQ(memo_.titulos, (std::vector<std::string>{"Baixando arquivo (0%).", "Baixando arquivo (100%).",
                                                       "Arquivo baixado.", "Erro no download.",
                                                       "Atualização encerrada."}));
    // Drops the first run's titles so that the end of the list belongs to the second.
    memo_ = {};
    entradas_[0].conteudo = kYComErro;
    Publica(*chave_);
    Roda();
    // Takes the last six titles, which leaves out those of the download, already compared above.
    const std::vector<std::string> fim(memo_.titulos.end() - 6, memo_.titulos.end());
    EXPECT_EQ(fim, (std::vector<std::string>{"Parando serviço.", "Atualizando banco.", "Erro ao atualizar o banco.",
                                             "Revertento Atualização.", "Iniciando serviço.",
                                             "Atualização encerrada."}));
}

// Conditions that end the run before anything is downloaded. None counts as a failure for the
// result, and none touches the service.
TEST_F(ProcurarAtualizacoesTest, AntesDoDownload) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        std::vector<std::string> linhas;
    } casos[] = {
        {"EspacoLivreNoLimite", [this] { espaco_ = 52428800; }, {"Atualização encerrada."}},
        {"ServicoInacessivel",
         [this] { urlApi_ = "https://127.0.0.1:9/"; },
         {"Procurando atualizações.", "Erro ao consultar a versão", "Atualização encerrada."}},
        {"VersaoLocalIndefinida",
         [this] { fs::remove(pasta_ / "ZelBackup"); },
         {"Procurando atualizações.", "Versão não definida.", "Atualização encerrada."}},
    };
    Publica(*chave_);
    // The cases share one fixture, so each round restores the address, the free space and the memo
    // first. The removed ZelBackup is not put back, which is why that case has to stay last.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        urlApi_ = peer_.Url();
        espaco_ = 1ull << 40;
        memo_ = {};
        c.prepara();
        EXPECT_FALSE(Roda());
        EXPECT_EQ(Linhas(), c.linhas);
        // servico_ is not reset between rounds, so this also covers the rounds before it.
        EXPECT_TRUE(servico_.Comandos().empty());
    }
    EXPECT_EQ(LeArquivo(pasta_ / "ZelBackupTask"), "antigo ZelBackupTask");
}

// Waits on a run that holds its task; the update goes on when it ends, and gives up when it never does.
class EsperaQueLibera : public Espera {
public:
    explicit EsperaQueLibera(std::function<void()> aoDormir) : aoDormir_(std::move(aoDormir)) {}
    // Does not sleep: it notes the time asked for and runs the callback, which lets a test change
    // the world between two polls.
    void Dorme(std::chrono::milliseconds tempo) override {
        esperas.push_back(tempo.count());
        aoDormir_();
    }
    std::vector<long long> esperas;

private:
    std::function<void()> aoDormir_;
};

TEST_F(ProcurarAtualizacoesTest, AguardaAsExecucoesComOServicoParado) {
    urlApi_ = peer_.Url();
    Publica(*chave_);
    auto trava = std::make_unique<TravaTarefa>();
    // Holding the lock of task 7 in the program folder makes the update see a run in progress.
    ASSERT_EQ(trava->Obtem(pasta_.Caminho(), 7), TravaTarefa::Estado::Obtida);
    int esperasDe5s = 0;
    std::vector<std::string> comandosAoLiberar;
    EsperaQueLibera espera([&] {
        if (!trava) return;
        // Overwritten at each wait while the lock is held, so it ends with the commands sent up to
        // the last of them. A lone "stop" shows that the update waits with the service already
        // stopped.
        comandosAoLiberar = servico_.Comandos();
        // Counts each wait while the lock is held, whatever its length. The third one releases the
        // lock, and from then on the null check above turns later waits into nothing.
        if (++esperasDe5s == 3) trava.reset();
    });
    espera_ = &espera;
    EXPECT_FALSE(Roda());
    EXPECT_EQ(comandosAoLiberar, std::vector<std::string>{"stop"});
    const auto linhas = Linhas();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Aguardando o término das tarefas em execução."), linhas.end());
    EXPECT_EQ(linhas.back(), "Atualização encerrada.");
    EXPECT_EQ(LeArquivo(pasta_ / "ZelBackupTask"), "novo ZelBackupTask");
}

TEST_F(ProcurarAtualizacoesTest, ExecucaoQueNaoTerminaCancelaAAtualizacao) {
    urlApi_ = peer_.Url();
    Publica(*chave_);
    const auto antes = Fotografa(pasta_.Caminho());
    TravaTarefa trava;
    ASSERT_EQ(trava.Obtem(pasta_.Caminho(), 7), TravaTarefa::Estado::Obtida);
    // Records the waits without sleeping, so the hour of polling passes at once.
    EsperaGravada espera;
    espera_ = &espera;
    EXPECT_TRUE(Roda());
    EXPECT_EQ(Linhas(), Junta({kBaixado,
                               {"Parando serviço.", "Aguardando o término das tarefas em execução.",
                                "Há tarefas em execução; a atualização foi cancelada."},
                               kRevertido}));
    // One hour of 5-second polls, then the revert's two waits.
    EXPECT_EQ(std::count(espera.esperas.begin(), espera.esperas.end(), std::chrono::milliseconds(5000)), 720);
    // The limit is reached before Y runs or a program is replaced, so the folder has to match in
    // full.
    EXPECT_EQ(Fotografa(pasta_.Caminho()), antes);
    EXPECT_EQ(servico_.Comandos(), (std::vector<std::string>{"stop", "start"}));
}

TEST_F(ProcurarAtualizacoesTest, ParadaDoServicoEAguardada) {
    urlApi_ = peer_.Url();
    Publica(*chave_);
    // The service still reads as stopping for four readings after the stop command, which costs
    // the three waits of 500 ms counted below. The update must not go on just because the command
    // was accepted.
    servico_.leiturasParando = 4;
    EsperaGravada espera;
    espera_ = &espera;
    EXPECT_FALSE(Roda());
    EXPECT_EQ(LeArquivo(pasta_ / "ZelBackupService"), "novo ZelBackupService");
    EXPECT_EQ(std::count(espera.esperas.begin(), espera.esperas.end(), std::chrono::milliseconds(500)), 3);
}

TEST_F(ProcurarAtualizacoesTest, ServicoQueNaoParaCancelaAAtualizacao) {
    urlApi_ = peer_.Url();
    // More readings than the update is willing to make, so it gives up. semEspera_ stands in for
    // the waits here.
    servico_.leiturasParando = 1000000;
    Publica(*chave_);
    const auto antes = Fotografa(pasta_.Caminho());
    EXPECT_TRUE(Roda());
    EXPECT_EQ(Linhas(), Junta({kBaixado, {"Parando serviço.", "O serviço não parou."}, kRevertido}));
    EXPECT_EQ(Fotografa(pasta_.Caminho()), antes);
}

// The service through systemctl: a stand-in that keeps the unit's state in a file and records each command with
// the service program it would run.
TEST_F(ProcurarAtualizacoesTest, ServicoReiniciadoPeloSystemctl) {
    urlApi_ = peer_.Url();
    Publica(*chave_);
    PastaTemporaria systemd("zel_systemd_");
    // The script and the test share these two files: the first holds the unit's state, the second
    // collects the commands in order.
    const std::string estado = systemd / "estado", chamadas = systemd / "chamadas";
    // Written without a newline, while the script's echo adds one. The "active\n" checked at the
    // end can therefore come only from the start command.
    EscreveArquivo(estado, "active");
    EscreveArquivo(systemd / "systemctl",
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "show) printf 'LoadState=loaded\\nActiveState=%s\\n' \"$(cat '" + estado + "')\" ;;\n"
                   "stop) echo stop >> '" + chamadas + "'; echo inactive > '" + estado + "' ;;\n"
                   "start) echo \"start $(cat '" + pasta_.Caminho() + "ZelBackupService')\" >> '" + chamadas +
                       "'; echo active > '" + estado + "' ;;\n"
                   "esac\n");
    ::chmod((systemd / "systemctl").c_str(), 0755);
    ServiceControlSystemd controle(pasta_.Caminho(), systemd.Raiz(), systemd / "systemctl");
    // Makes Roda() use this control in place of servico_, whose state then has no part in the
    // test.
    controle_ = &controle;

    EXPECT_FALSE(Roda());
    // The start line quotes the service program as it was at that moment, so "novo" proves that
    // the files were replaced before the start.
    EXPECT_EQ(LeArquivo(chamadas), "stop\nstart novo ZelBackupService\n");
    EXPECT_EQ(LeArquivo(estado), "active\n");
}

TEST(GravaLogAtualizacao, NomePelaDataEHoraLinhasEmWindows1252) {
    PastaTemporaria pasta;
    const auto momento = HoraLocal(2024, 3, 5, 14, 7, 9);
    ASSERT_TRUE(GravaLogAtualizacao(pasta.Caminho(), {"05/03/2024 14:07:09 Procurando atualizações.", "100%"}, momento));
    // The name is day, month, year, hour, minute and second run together: 5 March 2024 at 14:07:09
    // gives 05032024140709. In the text, \xe7 and \xf5 are ç and õ in Windows-1252. The literal is
    // split before "es" because e is a hexadecimal digit and would be taken into the escape.
    EXPECT_EQ(LeArquivo(pasta / "atualiza/05032024140709.log"),
              "05/03/2024 14:07:09 Procurando atualiza\xe7\xf5" "es.\r\n100%\r\n");
    // A second log in the same second is not written over the first.
    EXPECT_FALSE(GravaLogAtualizacao(pasta.Caminho(), {"outra"}, momento));
}

}  // namespace
}  // namespace zel::teste
