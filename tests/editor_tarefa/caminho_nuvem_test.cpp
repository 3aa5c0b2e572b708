// The whole road of the cloud destinations: a task with one destination of each cloud made through the editor
// (accounts through the tabs, folders through the real folder pickers over the local peers, the own cloud through
// the vendor service), saved, and run twice by the built runner with one copy kept: every peer holds the archive
// after each run, and the second run removes the first run's archive from every peer.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "apoio_editor.h"
#include "config_app/form_selecionar_diretorio_nuvem.h"
#include "config_app/pagina_destinos_amazon.h"
#include "config_app/pagina_destinos_conta.h"
#include "config_app/lista_contas.h"
#include "config_app/pagina_destinos_zelbackup.h"
#include "shared/data_module.h"
#include "support/cloud_peers.h"
#include "support/graph_peer.h"
#include "support/node_peers.h"
#include "support/peer_https.h"
#include "support/program_folder.h"
#include "support/test_files.h"
#include "support/vendor_server.h"
#include "ui_form_selecionar_diretorio_nuvem.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBucketS3 = "zel-bkp";

// The providers' token endpoint the vendor service exchanges stored tokens at.
class PeerOAuth {
public:
    explicit PeerOAuth(std::map<std::string, std::string> acessos) : acessos_(std::move(acessos)) {
        for (const auto& [provedor, acesso] : acessos_)
            peer_.Servidor().Post("/" + provedor, [acesso](const httplib::Request&, httplib::Response& res) {
                res.set_content(nlohmann::json{{"access_token", acesso}, {"token_type", "bearer"}}.dump(),
                                "application/json");
            });
        peer_.Inicia();
    }
    std::string Url() const { return peer_.Url(); }

private:
    std::map<std::string, std::string> acessos_;
    PeerHttps peer_;
};

// The keys of a bucket of the S3 peer whose object name ends in nome.
std::vector<std::string> ObjetosS3(const PeerS3& peer, const std::string& bucket, const std::string& nome) {
    std::vector<std::string> chaves;
    const fs::path raiz = fs::path(peer.Pasta()) / "dados" / bucket;
    const std::string sufixo = nome + "._S3rver_object";
    std::error_code erro;
    for (const auto& e : fs::recursive_directory_iterator(raiz, erro)) {
        const std::string caminho = e.path().string();
        if (caminho.size() >= sufixo.size() && caminho.compare(caminho.size() - sufixo.size(), sufixo.size(), sufixo) == 0)
            chaves.push_back(fs::relative(e.path(), raiz).string());
    }
    return chaves;
}

// The folder picker of the tab, shown as the program shows it: it lists the account's root, opens `pasta` and
// confirms it.
std::optional<PastaEscolhida> EscolhePastaNoSeletor(TDMConexao& modulo, const AjustesInstalacao& ajustes,
                                                    const std::string& pastaPrograma, Nuvem nuvem, int idConta,
                                                    const QString& pasta) {
    TForm_SelecionarDiretorioNuvem seletor(modulo, ajustes, pastaPrograma, nuvem, idConta);
    seletor.show();
    QListWidget* lista = seletor.ui()->ListBoxDiretorios;
    const auto linha = [&] { return lista->findItems(pasta, Qt::MatchExactly); };
    EXPECT_TRUE(EsperaAte([&] { return !seletor.Ocupado() && !linha().isEmpty(); }, 30000))
        << seletor.ui()->LabelStatus->text().toStdString();
    if (linha().isEmpty()) return std::nullopt;
    emit lista->itemDoubleClicked(linha().first());
    EXPECT_TRUE(EsperaAte([&] { return !seletor.Ocupado() && seletor.ui()->LabelTopo->text().endsWith(pasta); }, 30000));
    seletor.SpeedButtonOkClick();
    return PastaEscolhida{seletor.Diretorio, seletor.folderId};
}

TEST(CaminhoNuvem, TarefaFeitaNoEditorEnviaATodasAsNuvensERemoveACopiaAntiga) {
    AplicacaoTeste();
    DialogosRoteiro dialogos;
    ServicoFalso servico;

    // The peers: Dropbox and Google Drive, Microsoft Graph, S3 (the own cloud's bucket and an account's bucket),
    // the providers' token endpoint, and the vendor service.
    PeerNuvem nuvem;
    nuvem.DefineTokensDropbox({padrao::kDropboxToken1, "dbx-acesso"});
    nuvem.AcrescentaPastaDropbox("/backup");
    nuvem.DefineTokenGoogle(padrao::kGdriveToken);
    nuvem.AcrescentaPasta({"id-mensal", "mensal", "root"});
    PeerGraph graph;
    graph.DefineTroca("nao-usado", "od-acesso");
    graph.AcrescentaItem("id-docs", "docs", "", true);
    PeerS3 s3(padrao::kAccessKeyId, padrao::kSecretAccessKey, padrao::kRegion, {padrao::kBucket, kBucketS3});
    PeerOAuth oauth({{"dropbox", "dbx-acesso"}, {"onedrive", "od-acesso"}});
    ServidorVendedor vendedor({{"dropbox.url_token", oauth.Url() + "dropbox"},
                               {"dropbox.client_id", "id-dropbox"},
                               {"dropbox.client_secret", "segredo-dropbox"},
                               {"onedrive.url_token", oauth.Url() + "onedrive"},
                               {"onedrive.client_id", "id-onedrive"},
                               {"onedrive.client_secret", "segredo-onedrive"}});

    PastaProgramaTeste pasta{{"ZelBackupUpdate", "ZelBackupTask", "rar", "zelbackupcloud", "libAmazonS3.so"}};
    const std::string dirtemp = pasta.Arquivo("temp"), dados = pasta.Arquivo("dados"), local = pasta.Arquivo("local");
    ASSERT_NO_FATAL_FAILURE(PreparaPastaPrograma(pasta, dirtemp));
    std::string urlNuvem = nuvem.Url(), urlGraph = graph.Url();
    urlNuvem.pop_back();
    urlGraph.pop_back();
    pasta.EscreveConfiguracao({{"urls_api", vendedor.UrlBase()},
                               {"ca_certificados", Certificados().ca},
                               {"url_s3", s3.Url()},
                               {"url_dropbox_api", urlNuvem},
                               {"url_dropbox_content", urlNuvem},
                               {"url_google", urlNuvem},
                               {"url_graph", urlGraph}});
    const AjustesInstalacao ajustes = Configuracao::Carrega(pasta.Caminho()).Ajustes();
    fs::create_directories(local);
    EscreveArquivo(dados + "/a.txt", "conteúdo a");

    Conexao banco;
    banco.Abre(pasta.Arquivo("zelbackup.db3"), kSenhaTeste);
    const std::string computador = pasta.IdComputador();
    // The vendor account the Dropbox tab brings in, and the accounts the other account windows keep.
    banco.Executa("update tb_opcoes set app_versao_email = ?, app_versao_senha = ?", {padrao::kEmail, padrao::kChave});
    banco.Executa("insert into tb_google_contas (id_computador, conta, token) values (?, ?, ?)",
                  {computador, padrao::kGdriveConta, padrao::kGdriveToken});
    const int google = static_cast<int>(banco.UltimoId());
    banco.Executa("insert into tb_onedrive_contas (id_computador, conta, token) values (?, ?, ?)",
                  {computador, padrao::kOnedriveConta, padrao::kOnedriveToken});
    const int onedrive = static_cast<int>(banco.UltimoId());
    banco.Executa("insert into tb_amazons3_contas (id_computador, region, accesskeyid, secretaccesskey, bucket) "
                  "values (?, ?, ?, ?, ?)",
                  {computador, padrao::kRegion, padrao::kAccessKeyId, padrao::kSecretAccessKey, kBucketS3});
    const int amazon = static_cast<int>(banco.UltimoId());

    int id = 0;
    {
        TDMConexao modulo(pasta.Caminho(), kSenhaTeste, computador);
        TForm_Tarefa editor(modulo, servico, pasta.Caminho(), 1, 0, nullptr, ajustes);
        editor.show();
        ASSERT_TRUE(EsperaAte([&] { return editor.Pronto(); }));
        W<QLineEdit>(editor, "EditTarefaDetalheNome")->setText("Nuvens");
        W<QComboBox>(editor, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
        W<QSpinBox>(editor, "NumberBoxTarefaDetalheManter")->setValue(1);
        IncluiOrigemEDestino(editor, QString::fromStdString(dados), QString::fromStdString(local));
        auto* abas = W<QTabWidget>(editor, "TabControlDestinos");
        const auto espera = [&] { EXPECT_TRUE(EsperaAte([&] { return !editor.Ocupado(); })); };
        // A connection test of the tab against the peers: it passes. (The S3 test is not run here: this process
        // links the library of the build folder, whose settings do not name the S3 peer.)
        const auto testa = [&](const char* botao) {
            Clica(editor, botao);
            EXPECT_TRUE(EsperaAte([&] { return !dialogos.mensagens.empty(); }, 30000));
            EXPECT_EQ(dialogos.mensagens, std::vector<std::string>{"Sucesso no teste!"}) << botao;
            dialogos.mensagens.clear();
        };

        // Own cloud.
        abas->setCurrentWidget(W<QWidget>(editor, "TabItemDestinosZelBackup"));
        auto* propria = editor.findChild<PaginaDestinosZelBackup*>("PaginaDestinosZelBackup");
        W<QCheckBox>(editor, "CheckBoxDestinosZelBackup")->setChecked(true);
        ASSERT_TRUE(EsperaAte([&] { return !propria->Validando(); }));
        ASSERT_TRUE(W<QCheckBox>(editor, "CheckBoxDestinosZelBackup")->isChecked()) << dialogos.mensagens.back();

        // Dropbox, Google Drive and OneDrive: the account picker answers with the account the tab lists, the real
        // folder picker lists the peer's folders.
        struct Aba {
            Nuvem nuvem;
            const char* aba;
            const char* pagina;
            const char* prefixo;
            const char* botaoConta;
            const char* botaoPasta;
            QString pasta;
            const char* conta;
        };
        const Aba contas[] = {
            {Nuvem::Dropbox, "TabItemDestinosDropbox", "PaginaDestinosDropbox", "SpeedButtonDestinosNuvem",
             "SpeedButtonSelecionarDestinoConta", "SpeedButtonDestinosNuvemProcurar", "backup", padrao::kDropboxConta1},
            {Nuvem::GoogleDrive, "TabItemDestinosGDrive", "PaginaDestinosGDrive", "SpeedButtonDestinosGDrive",
             "SpeedButtonDestinoGDriveConta", "SpeedButtonDestinoGDriveDiretorio", "mensal", padrao::kGdriveConta},
            {Nuvem::OneDrive, "TabItemDestinosOneDrive", "PaginaDestinosOneDrive", "SpeedButtonDestinosOneDrive",
             "SpeedButtonDestinoOneDriveConta", "SpeedButtonDestinoOneDriveDiretorio", "docs", padrao::kOnedriveConta},
        };
        for (const Aba& a : contas) {
            SCOPED_TRACE(a.pagina);
            abas->setCurrentWidget(W<QWidget>(editor, a.aba));
            auto* pagina = dynamic_cast<PaginaDestinosConta*>(editor.findChild<QWidget*>(a.pagina));
            ASSERT_TRUE(pagina);
            pagina->escolheConta = [&] {
                // The Dropbox account arrives from the vendor service when the tab asks for the accounts.
                for (const ContaLocal& c : ContasGravadas(modulo, a.nuvem))
                    if (c.nome == a.conta) return ContaEscolhida{c.id, c.nome};
                ADD_FAILURE() << a.conta << " is not listed";
                return ContaEscolhida{};
            };
            pagina->escolhePasta = [&](int idConta, const std::string&) {
                return EscolhePastaNoSeletor(modulo, ajustes, pasta.Caminho(), a.nuvem, idConta, a.pasta);
            };
            Clica(editor, (std::string(a.prefixo) + "Incluir").c_str());
            Clica(editor, a.botaoConta);
            espera();
            ASSERT_TRUE(EsperaAte([&] { return !editor.findChildren<QWidget*>("CoberturaAguarde").front()->isVisible(); }));
            Clica(editor, a.botaoPasta);
            // The Dropbox button checks the account on a worker before its picker opens.
            ASSERT_TRUE(EsperaAte([&] { return !editor.findChildren<QWidget*>("CoberturaAguarde").front()->isVisible(); }));
            if (a.nuvem == Nuvem::Dropbox) testa("SpeedButtonDestinosNuvemTestar");
            Clica(editor, (std::string(a.prefixo) + "Gravar").c_str());
        }

        // Amazon S3.
        abas->setCurrentWidget(W<QWidget>(editor, "TabItemDestinosAmazon"));
        editor.findChild<PaginaDestinosAmazon*>("PaginaDestinosAmazon")->escolheConta = [amazon] { return amazon; };
        Clica(editor, "SpeedButtonDestinoAmazonIncluir");
        Clica(editor, "SpeedButtonDestinoAmazonBuscar");
        W<QLineEdit>(editor, "EditDestinoAmazonDestino")->setText("copias");
        Clica(editor, "SpeedButtonDestinoAmazonGravar");
        // The Dropbox test left nothing at the peer.
        for (const auto& [caminho, conteudo] : nuvem.ArquivosDropbox())
            EXPECT_EQ(caminho.find("Zel Backup_"), std::string::npos) << caminho;

        EXPECT_TRUE(dialogos.mensagens.empty()) << dialogos.mensagens.front();
        Ok(editor);
        ASSERT_EQ(editor.result(), QDialog::Accepted) << (dialogos.mensagens.empty() ? "" : dialogos.mensagens.back());
        id = editor.IdTarefa();
    }

    // The rows as the runner reads them.
    const ResultadoConsulta linhas = banco.Consulta(
        "select id_nuvem, destino, coalesce(google_folder_id, '-') from tb_tarefas_destinos_nuvem where id_tarefa = ? "
        "order by id_nuvem",
        {id});
    ASSERT_EQ(linhas.linhas.size(), 5u);
    const std::vector<std::string> esperadas{"0|/backup/|-", "1|/mensal|id-mensal", "2|/copias/|-", "3|/docs|-",
                                             "4|/|-"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::to_string(linhas.linhas[i][0].AsInteger()) + "|" + linhas.linhas[i][1].AsString() + "|" +
                      linhas.linhas[i][2].AsString(),
                  esperadas[i]);
    (void)google;
    (void)onedrive;

    // Where each peer holds an archive of that name.
    const auto onde = [&](const std::string& nome) {
        std::vector<std::string> lugares;
        for (const auto& [caminho, conteudo] : nuvem.ArquivosDropbox())
            if (caminho == "/backup/" + nome) lugares.push_back("dropbox");
        for (const auto& [idArquivo, arquivo] : nuvem.ArquivosDrive())
            if (arquivo.nome == nome && arquivo.pais == std::vector<std::string>{"id-mensal"}) lugares.push_back("gdrive");
        for (const auto& [caminho, conteudo] : graph.Arquivos())
            if (caminho == "/docs/" + nome) lugares.push_back("onedrive");
        if (ObjetosS3(s3, kBucketS3, nome) == std::vector<std::string>{"copias/" + nome + "._S3rver_object"})
            lugares.push_back("s3");
        if (ObjetosS3(s3, padrao::kBucket, nome).size() == 1) lugares.push_back("propria");
        return lugares;
    };
    const std::vector<std::string> todas{"dropbox", "gdrive", "onedrive", "s3", "propria"};
    std::vector<std::string> nomes;
    for (int execucao = 1; execucao <= 2; ++execucao) {
        SCOPED_TRACE(execucao);
        if (execucao == 2) std::this_thread::sleep_for(std::chrono::seconds(1));  // archive names carry the second
        const ResultadoProcesso r = ExecutaNoRunner(pasta, id, 240);
        ASSERT_EQ(r.codigoSaida, 0) << r.saida;
        std::vector<std::string> locais;
        for (const auto& e : fs::directory_iterator(local)) locais.push_back(e.path().filename().string());
        ASSERT_EQ(locais.size(), 1u) << "one copy kept";
        nomes.push_back(locais[0]);
        EXPECT_EQ(onde(nomes.back()), todas) << pasta.LeArquivo("log.log");
    }
    ASSERT_NE(nomes[0], nomes[1]);
    EXPECT_TRUE(onde(nomes[0]).empty()) << "the first archive was removed from every peer";
}

}  // namespace
}  // namespace zel::teste
