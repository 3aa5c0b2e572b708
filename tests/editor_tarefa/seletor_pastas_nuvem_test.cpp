// The cloud folder pickers offscreen over a scripted provider: captions, the folders and ".." they list, what a
// click and Ok give (path and id together), the root, failures, and the account the provider is made for.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <map>

#include "apoio_editor.h"
#include "config_app/form_selecionar_diretorio_nuvem.h"
#include "shared_qt/painel_aguarde.h"
#include "support/provedor_roteiro.h"
#include "support/test_files.h"
#include "ui_form_selecionar_diretorio_nuvem.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

class SeletorPastasTeste : public EditorTeste {
protected:
    void SetUp() override {
        EditorTeste::SetUp();
        fabrica_ = FabricaRoteiro(roteiro_, contas_);
    }
    int Conta(Nuvem nuvem) {
        if (nuvem == Nuvem::Dropbox)
            return static_cast<int>(Insere(inst_.Principal(),
                                           "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, "
                                           "dropbox_app) values (?, 'token-guardado', 'ana@exemplo.com.br', 1)",
                                           {InstalacaoTeste::kId}));
        const std::string tabela = nuvem == Nuvem::GoogleDrive ? "tb_google_contas" : "tb_onedrive_contas";
        return static_cast<int>(Insere(inst_.Principal(),
                                       "insert into " + tabela +
                                           " (id_computador, conta, token) values (?, 'ana@exemplo.com.br', "
                                           "'token-guardado')",
                                       {InstalacaoTeste::kId}));
    }
    // The picker shown and its first listing waited for (it ends with a status or a message). fabrica: the
    // providers (null: the real ones).
    std::unique_ptr<TForm_SelecionarDiretorioNuvem> Abre(Nuvem nuvem, int idConta, const FabricaNuvem* fabrica) {
        auto janela = std::make_unique<TForm_SelecionarDiretorioNuvem>(inst_.Modulo(), inst_.Ajustes(),
                                                                       inst_.Pasta(), nuvem, idConta, nullptr, fabrica);
        const size_t mensagens = dialogos_.mensagens.size();
        janela->show();
        EXPECT_TRUE(EsperaAte([&] {
            return !janela->Ocupado() && (janela->ui()->LabelStatus->text() != "Status: não conectado" ||
                                          dialogos_.mensagens.size() > mensagens);
        }));
        return janela;
    }
    std::unique_ptr<TForm_SelecionarDiretorioNuvem> Abre(Nuvem nuvem, int idConta) {
        return Abre(nuvem, idConta, &fabrica_);
    }
    // A listing started from the list is under way at once.
    static void Espera(TForm_SelecionarDiretorioNuvem& janela) {
        EXPECT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    }
    static QStringList Itens(TForm_SelecionarDiretorioNuvem& janela) {
        QStringList itens;
        for (int i = 0; i < janela.ui()->ListBoxDiretorios->count(); ++i)
            itens << janela.ui()->ListBoxDiretorios->item(i)->text();
        return itens;
    }
    static QListWidgetItem* Item(TForm_SelecionarDiretorioNuvem& janela, const QString& texto) {
        const auto achados = janela.ui()->ListBoxDiretorios->findItems(texto, Qt::MatchExactly);
        EXPECT_EQ(achados.size(), 1) << texto.toStdString();
        return achados.isEmpty() ? nullptr : achados.first();
    }
    static void Clica(TForm_SelecionarDiretorioNuvem& janela, const QString& texto) {
        emit janela.ui()->ListBoxDiretorios->itemClicked(Item(janela, texto));
    }
    static void Abre2(TForm_SelecionarDiretorioNuvem& janela, const QString& texto) {
        emit janela.ui()->ListBoxDiretorios->itemDoubleClicked(Item(janela, texto));
        Espera(janela);
    }

    RoteiroNuvem roteiro_;
    std::map<std::string, std::vector<PastaNuvem>>& arvore_ = roteiro_.arvore;
    std::vector<std::string>& pedidos_ = roteiro_.listagens;
    std::vector<std::string> contas_;
    FabricaNuvem fabrica_;
};

TEST_F(SeletorPastasTeste, CadaNuvemComSeuNomeESuaLegenda) {
    arvore_[""] = {};
    struct Caso {
        Nuvem nuvem;
        const char* objeto;
        const char* titulo;
    };
    const Caso casos[] = {
        {Nuvem::Dropbox, "TForm_SelecionarDiretorioDropbox", "Dropbox - Selecionar Diretório"},
        {Nuvem::GoogleDrive, "TForm_SelecionarDiretorioGDrive", "Google Drive - Selecionar Diretório"},
        {Nuvem::OneDrive, "TForm_SelecionarDiretorioOneDrive", "OneDrive - Selecionar Diretório"},
    };
    for (const Caso& c : casos) {
        auto janela = Abre(c.nuvem, Conta(c.nuvem));
        EXPECT_EQ(janela->objectName().toStdString(), c.objeto);
        EXPECT_EQ(janela->windowTitle().toStdString(), c.titulo);
    }
    // The provider was made for the account by its key, with the token stored with it.
    EXPECT_EQ(contas_, std::vector<std::string>(3, "ana@exemplo.com.br|token-guardado"));
}

// Going down two levels and back up: ".." lists the parent (not the root) and a click on it gives the parent's
// path and id together; Ok gives the folder chosen.
TEST_F(SeletorPastasTeste, VoltarDaOPaiComCaminhoEIdJuntos) {
    arvore_[""] = {{"backup", "id-backup"}, {"fotos.2020", "id-fotos"}};
    arvore_["id-backup"] = {{"mensal", "id-mensal"}};
    arvore_["id-mensal"] = {{"jan", "id-jan"}};
    for (const Nuvem nuvem : {Nuvem::GoogleDrive, Nuvem::OneDrive}) {
        pedidos_.clear();
        auto janela = Abre(nuvem, Conta(nuvem));
        EXPECT_EQ(Itens(*janela), (QStringList{"backup", "fotos.2020"}));
        Abre2(*janela, "backup");
        Abre2(*janela, "mensal");
        EXPECT_EQ(Itens(*janela), (QStringList{"..", "jan"}));
        EXPECT_EQ(janela->ui()->LabelTopo->text(), "/backup/mensal");
        Clica(*janela, "jan");
        EXPECT_EQ(janela->ui()->LabelTopo->text(), "/backup/mensal/jan");
        Clica(*janela, "..");
        EXPECT_EQ(janela->ui()->LabelTopo->text(), "/backup");
        Abre2(*janela, "..");
        EXPECT_EQ(Itens(*janela), (QStringList{"..", "mensal"})) << "the parent, not the root";
        EXPECT_EQ(pedidos_, (std::vector<std::string>{"", "id-backup", "id-mensal", "id-backup"}));
        Clica(*janela, "mensal");
        Clica(*janela, "..");
        EXPECT_EQ(janela->ui()->LabelTopo->text(), "/");
        Clica(*janela, "mensal");
        Abre2(*janela, "mensal");
        Clica(*janela, "..");
        janela->SpeedButtonOkClick();
        EXPECT_EQ(janela->result(), QDialog::Accepted);
        EXPECT_EQ(janela->Diretorio, "/backup");
        EXPECT_EQ(janela->folderId, "id-backup");
    }
}

// Ok right after opening gives the drive's root: "/" with the empty id; Cancelar gives nothing.
TEST_F(SeletorPastasTeste, RaizDoDriveTemIdVazioECancelarNaoDaNada) {
    arvore_[""] = {{"backup", "id-backup"}};
    for (const Nuvem nuvem : {Nuvem::GoogleDrive, Nuvem::OneDrive}) {
        auto janela = Abre(nuvem, Conta(nuvem));
        janela->SpeedButtonOkClick();
        EXPECT_EQ(janela->Diretorio, "/");
        EXPECT_EQ(janela->folderId, "");
        auto outra = Abre(nuvem, Conta(nuvem));
        Clica(*outra, "backup");
        outra->SpeedButtonCancelarClick();
        EXPECT_EQ(outra->result(), QDialog::Rejected);
        EXPECT_EQ(outra->Diretorio, "");
        EXPECT_EQ(outra->folderId, "");
    }
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

// Dropbox: folders named by their paths (a dotted name is a folder like any other), the root is not offered, and
// the folder comes back without accents and with a closing "/".
TEST_F(SeletorPastasTeste, DropboxDaOCaminhoSemAcentosComBarraFinal) {
    arvore_[""] = {{"relatórios mês", "/relatórios mês"}, {"backup.2020", "/backup.2020"}};
    arvore_["/relatórios mês"] = {{"2024", "/relatórios mês/2024"}};
    arvore_[""].push_back({"contas & notas", "/contas & notas"});
    auto janela = Abre(Nuvem::Dropbox, Conta(Nuvem::Dropbox));
    EXPECT_EQ(Itens(*janela), (QStringList{"relatórios mês", "backup.2020", "contas & notas"}));
    janela->SpeedButtonOkClick();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione um diretório!"});
    EXPECT_TRUE(janela->isVisible());
    Clica(*janela, "contas & notas");
    EXPECT_EQ(janela->ui()->LabelTopo->text(), "/contas && notas") << "shown with its \"&\", not as an access key";
    Abre2(*janela, "relatórios mês");
    EXPECT_EQ(Itens(*janela), (QStringList{"..", "2024"}));
    Clica(*janela, "..");
    janela->SpeedButtonOkClick();
    EXPECT_EQ(dialogos_.mensagens.size(), 2u) << "the root is not offered";
    Clica(*janela, "2024");
    EXPECT_EQ(janela->ui()->LabelTopo->text(), "/relatórios mês/2024");
    Abre2(*janela, "..");
    Clica(*janela, "relatórios mês");
    janela->SpeedButtonOkClick();
    EXPECT_EQ(janela->result(), QDialog::Accepted);
    EXPECT_EQ(janela->Diretorio, "/relatorios mes/");
}

// A failed listing keeps the picker open and empties its list, keeping the folder chosen. Dropbox and Google Drive
// say why in a message, OneDrive in the status line; an account that cannot be used (not on this computer) is
// "Status: Erro!".
TEST_F(SeletorPastasTeste, FalhaDaListagemNaoFechaOSeletor) {
    arvore_[""] = {{"sumiu", "id-sumiu"}};
    struct Caso {
        Nuvem nuvem;
        const char* status;
        std::vector<std::string> mensagens;
    };
    const Caso casos[] = {
        {Nuvem::Dropbox, "Status: Pronto.", {"Erro ao listar diretório!\nDiretório \"id-sumiu\" não encontrado."}},
        {Nuvem::GoogleDrive, "Status: Concluído!",
         {"Erro ao listar o diretório\n\nDiretório \"id-sumiu\" não encontrado."}},
        {Nuvem::OneDrive, "Status: Erro: Diretório \"id-sumiu\" não encontrado.", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(static_cast<int>(c.nuvem));
        dialogos_.mensagens.clear();
        auto janela = Abre(c.nuvem, Conta(c.nuvem));
        Clica(*janela, "sumiu");
        Abre2(*janela, "sumiu");
        EXPECT_EQ(janela->ui()->LabelStatus->text().toStdString(), c.status);
        EXPECT_EQ(dialogos_.mensagens, c.mensagens);
        EXPECT_TRUE(Itens(*janela).isEmpty());
        EXPECT_TRUE(janela->isVisible());
        EXPECT_EQ(janela->ui()->LabelTopo->text(), c.nuvem == Nuvem::Dropbox ? "id-sumiu" : "/sumiu");
    }
    // An account that is not on this computer: nothing listed, no message.
    dialogos_.mensagens.clear();
    for (const Nuvem nuvem : {Nuvem::GoogleDrive, Nuvem::OneDrive}) {
        auto janela = Abre(nuvem, 999);
        EXPECT_EQ(janela->ui()->LabelStatus->text(), "Status: Erro!");
        EXPECT_TRUE(Itens(*janela).isEmpty());
    }
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

// Google Drive through the cloud transfer program of the program folder (a script standing in for it): its folders,
// its refusal with the reason it gives, its refusal without one (the whole output is shown), and the program
// missing from the folder.
TEST_F(SeletorPastasTeste, GoogleDriveContaAFalhaDoProgramaDeNuvem) {
    const std::string programa = inst_.Pasta() + "zelbackupcloud";
    struct Caso {
        const char* saida;  // what the program prints; nullptr: no program
        const char* status;
        std::vector<std::string> mensagens;
        QStringList itens;
    };
    const Caso casos[] = {
        {R"({"success":"true","info":{"files":[{"name":"Backups","id":"p1"}]}})", "Status: Concluído!", {},
         {"Backups"}},
        {R"({"success":"false","error":"Pasta sem permissão"})", "Status: não conectado",
         {"Erro ao listar o diretório\n\nPasta sem permissão"}, {}},
        {R"(aviso {"success":"false","error":null})", "Status: não conectado",
         {"Erro desconhecido ao listar os diretórios\n\n{\"success\":\"false\",\"error\":null}"}, {}},
        {nullptr, "Status: Erro ao carregar o executável zelbackupcloud!", {}, {}},
    };
    const int conta = Conta(Nuvem::GoogleDrive);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.saida ? c.saida : "sem programa");
        dialogos_.mensagens.clear();
        fs::remove(programa);
        if (c.saida) {
            EscreveArquivo(programa, std::string("#!/bin/sh\nprintf '%s\\n' '") + c.saida + "'\n");
            fs::permissions(programa, fs::perms::owner_all);
        }
        auto janela = Abre(Nuvem::GoogleDrive, conta, nullptr);
        EXPECT_EQ(janela->ui()->LabelStatus->text().toStdString(), c.status);
        EXPECT_EQ(dialogos_.mensagens, c.mensagens);
        EXPECT_EQ(Itens(*janela), c.itens);
        EXPECT_TRUE(janela->isVisible());
    }
}

}  // namespace
}  // namespace zel::teste
