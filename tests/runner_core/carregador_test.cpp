// Loading the listed tasks of this computer into the in-memory tables.
#include <stdexcept>

#include "runner_core/apoio_nucleo.h"
#include "task_runner/carregador.h"

namespace zel::teste {
namespace {

// The list keeps its order, so "7,3" gives 7 then 3, and leading zeros are dropped. An empty text
// is a valid empty list, but an empty item between or beside commas is an error.
TEST(IdsTarefas, AcceptsOnlyDecimalIntegersJoinedByCommas) {
    EXPECT_EQ(IdsTarefas("7,3"), (std::vector<int>{7, 3}));
    EXPECT_EQ(IdsTarefas("12"), (std::vector<int>{12}));
    EXPECT_EQ(IdsTarefas("0012"), (std::vector<int>{12}));
    EXPECT_EQ(IdsTarefas("2147483647"), (std::vector<int>{2147483647}));
    EXPECT_TRUE(IdsTarefas("").empty());
    // One bad item rejects the whole list: "1,a" throws instead of giving 1. 2147483648 is one
    // above the largest 32-bit int, so it must throw and not wrap around.
    for (const char* ruim : {"1,a", "abc", "1,,2", "1,", ",1", " 1", "1 ", "-1", "+1", "1.0", "0x1F", "2147483648",
                             "99999999999", "1;2", "1 OR 1=1"})
        EXPECT_THROW(IdsTarefas(ruim), std::invalid_argument) << ruim;
}

// ComBarraFinal adds a slash only where the text does not already end in one, so applying it twice
// changes nothing. An empty folder becomes the root "/".
TEST(CaminhosNormalizados, FtpFoldersAndS3Destinations) {
    EXPECT_EQ(ComBarraFinal("/pub"), "/pub/");
    EXPECT_EQ(ComBarraFinal("/pub/"), "/pub/");
    EXPECT_EQ(ComBarraFinal(""), "/");

    // For S3 the leading slash goes and one trailing slash is ensured, so "/a/b/" becomes "a/b/".
    // The root forms "/", "//" and "" all give an empty prefix, not a lone slash. Inner spaces
    // stay.
    const std::vector<std::pair<std::string, std::string>> s3 = {
        {"/", ""},           {"", ""},           {"/backups", "backups/"}, {"backups", "backups/"},
        {"backups/", "backups/"}, {"/a/b/", "a/b/"}, {"//", ""},              {"/a b/c", "a b/c/"},
    };
    for (const auto& [destino, esperado] : s3) EXPECT_EQ(NormalizaDestinoS3(destino), esperado) << destino;
}

// banco is a reference into programa, so programa has to be declared before it.
class CarregadorTeste : public ::testing::Test {
protected:
    ProgramaNucleo programa;
    Conexao& banco = programa.banco;
    TabelasExecucao tabelas;

    // The connection is open only during the load. If CarregaTabelas throws, Close is not reached,
    // which is why the test of a bad list makes the call itself.
    void Carrega(const std::string& ids) {
        programa.dm.FDConnection.Open();
        CarregaTabelas(programa.dm, ids, tabelas);
        programa.dm.FDConnection.Close();
    }
};

TEST_F(CarregadorTeste, TasksFollowTheQueryOrderAndOnlyThisComputersTasksLoad) {
    programa.InsereTarefa("Bravo", 0, 0, 3);
    programa.InsereTarefa("alfa", 0, 0, 7);
    // The other computer gets its own options row and a task with id 5. That id is in the list
    // below, so only the check on the computer can keep the task out.
    programa.InsereOpcoes("9999");
    programa.InsereTarefa("Aaa de outro computador", 0, 0, 5, "9999");
    programa.InsereTarefa("Charlie nao listada", 0, 0, 8);

    // Of the four ids, 5 belongs to computer 9999 and 41 does not exist, which leaves 7 and 3. An
    // unknown id is passed over without an error. Task 8 exists but is not listed, so it must not
    // load either.
    Carrega("7,3,5,41");

    ASSERT_EQ(tabelas.ClientDataSetTarefa.size(), 2u);
    EXPECT_EQ(tabelas.ClientDataSetTarefa[0].id_tarefa, 7);  // "ALFA" before "BRAVO"
    EXPECT_EQ(tabelas.ClientDataSetTarefa[0].nome, "alfa");
    EXPECT_EQ(tabelas.ClientDataSetTarefa[1].id_tarefa, 3);
    // The task query is left closed and unrestricted.
    EXPECT_FALSE(programa.dm.Tarefas.Active());
    EXPECT_FALSE(programa.dm.Tarefas.Filtered());
}

// Task 7 is first both in the list and in insertion order, yet task 3 comes out first because its
// name "A" sorts before "B".
TEST_F(CarregadorTeste, TaskListOrderDoesNotMatter) {
    programa.InsereTarefa("B", 0, 0, 7);
    programa.InsereTarefa("A", 0, 0, 3);
    Carrega("7,3");
    ASSERT_EQ(tabelas.ClientDataSetTarefa.size(), 2u);
    EXPECT_EQ(tabelas.ClientDataSetTarefa[0].id_tarefa, 3);
    EXPECT_EQ(tabelas.ClientDataSetTarefa[1].id_tarefa, 7);
}

TEST_F(CarregadorTeste, BadIdListFailsWithoutLoadingAnything) {
    programa.InsereTarefa("A", 0, 0, 3);
    programa.dm.FDConnection.Open();
    // Id 3 is valid and has a row, so an empty table afterwards shows that the bad "x" stops the
    // load before task 3 is stored. The query filter must not be left on either.
    EXPECT_THROW(CarregaTabelas(programa.dm, "3,x", tabelas), std::invalid_argument);
    EXPECT_TRUE(tabelas.ClientDataSetTarefa.empty());
    EXPECT_FALSE(programa.dm.Tarefas.Filtered());
}

TEST_F(CarregadorTeste, OptionsRowIsCopiedByItsRules) {
    // emailport is set to NULL to show that a null number is read as 0. The computer name is
    // filled in so that the empty value expected below cannot come from an empty column.
    banco.Executa(
        "update tb_opcoes set emailhost = 'smtp.exemplo.com.br', emailport = NULL, emaillogin = 'zel', "
        "emailsenha = 'segredo', emailssl = 'sslvTLSv1_2', emaildest = 'a@x.com,b@x.com', compactacao_senha = 'p', "
        "compactacao_compressao = 5, validade_logs = 30, proxy = 'S', proxy_host = 'proxy.local', proxy_porta = 3128, "
        "nome_computador = 'maquina'");
    // An empty id list still loads the options row; it only leaves the task table empty.
    Carrega("");
    ASSERT_TRUE(tabelas.ClientDataSetOpcoes);
    const LinhaOpcoes& o = *tabelas.ClientDataSetOpcoes;
    EXPECT_EQ(o.dirtemp, programa.dirtemp);
    EXPECT_EQ(o.emailhost, "smtp.exemplo.com.br");
    EXPECT_EQ(o.emailport, 0);
    EXPECT_EQ(o.emaillogin, "zel");
    EXPECT_EQ(o.emailsenha, "segredo");
    EXPECT_EQ(o.emailssl, "sslvTLSv1_2");
    EXPECT_EQ(o.emaildest, "a@x.com,b@x.com");
    EXPECT_EQ(o.emailsomenteerros, "S");
    EXPECT_EQ(o.compactacao_senha, "p");
    EXPECT_EQ(o.compactacao_compressao, 5);
    EXPECT_EQ(o.validade_logs, 30);
    // The update above does not touch these two options, so their values come from the seeded row
    // or from defaults.
    EXPECT_EQ(o.paginaenvialog, "S");
    EXPECT_EQ(o.compressao_nomes_curtos, "N");
    // The computer's id and name are not carried over, although the row holds 'maquina' as the
    // name.
    EXPECT_EQ(o.id_computador, "");
    EXPECT_EQ(o.nome_computador, "");
    // The proxy flag 'S' is turned into a bool, while emailsomenteerros above keeps its letter.
    EXPECT_TRUE(o.proxy);
    EXPECT_EQ(o.proxy_host, "proxy.local");
    EXPECT_EQ(o.proxy_porta, 3128);
    EXPECT_EQ(o.proxy_usuario, "");
    EXPECT_TRUE(tabelas.ClientDataSetTarefa.empty());

    banco.Executa("update tb_opcoes set emailport = 587");
    // The tables are emptied first, so the port checked next can come only from the second load.
    tabelas = {};
    Carrega("");
    EXPECT_EQ(tabelas.ClientDataSetOpcoes->emailport, 587);
}

TEST_F(CarregadorTeste, DetailRowsFollowTheLoaderRules) {
    const int t = programa.InsereTarefa("Completa", 3, 4);
    // A second task with its own source makes the filter visible: rows of one task must not turn
    // up under the other.
    const int outra = programa.InsereTarefa("Outra", 0, 1);
    programa.InsereOrigem(t, "/home/ana/dados/*.*");
    programa.InsereOrigem(outra, "/home/bia/*.*");
    banco.Executa(
        "insert into tb_tarefas_origens_b (id_tarefa, banco_sgbd, banco_host, banco_porta, banco_login, banco_senha, "
        "banco_banco, banco_backup_todos) values (?, 1, 'db.local', 5432, 'pg', 's', 'vendas', 'N')",
        {t});
    banco.Executa(
        "insert into tb_tarefas_origens_ftp (id_tarefa, host, porta, login, senha, passivo, origem) values "
        "(?, 'ftp.local', 21, 'u', 's', 'S', '/pub'), (?, 'ftp.local', 21, 'u', 's', 'S', '')",
        {t, t});
    banco.Executa(
        "insert into tb_tarefas_destinos_ftp (id_tarefa, host, porta, login, senha, passivo, diretorio, tentativas, "
        "intervalo_tentativas) values (?, 'ftp.local', 2121, 'u', 's', 'N', '', 3, 60000), "
        "(?, 'ftp.local', 2121, 'u', 's', 'N', '/bk', 1, 30000)",
        {t, t});
    programa.InsereDestino(t, "/mnt/copias");
    // The rows go in as 3, 1, 2, so the order /bin/a, /bin/b, /bin/c expected later can come only
    // from the index, not from insertion.
    programa.InsereEvento("antes", t, "/bin/c", "", 3);
    programa.InsereEvento("antes", t, "/bin/a", "", 1);
    programa.InsereEvento("antes", t, "/bin/b", "", 2);
    programa.InsereEvento("depois", t, "/bin/z", "-x", 2);
    programa.InsereEvento("depois", t, "/bin/y", "", 1);
    // Only one folder destination has been inserted so far, so the highest id is its id.
    const int destino = static_cast<int>(programa.banco.Escalar("select max(id_tarefa_destino_p) from tb_tarefas_destinos_p").AsInteger());
    // The copy record names a folder destination and leaves the FTP and cloud columns null. These
    // must load as empty optionals, not as id 0.
    banco.Executa(
        "insert into tb_tarefas_arquivos (id_tarefa, id_tarefa_destino_p, data_hora, nomearquivobkp, tamanho) "
        "values (?, ?, '2024-03-01 10:00:00', 'Completa_01032024100000.rar', 10)",
        {t, destino});

    Carrega(std::to_string(t) + "," + std::to_string(outra));
    ASSERT_EQ(tabelas.ClientDataSetTarefa.size(), 2u);
    // "Completa" sorts before "Outra", so it has index 0 here and the other task has index 1.
    const LinhaTarefa& tarefa = tabelas.ClientDataSetTarefa[0];
    EXPECT_EQ(tarefa.nome, "Completa");
    EXPECT_EQ(tarefa.tipo_backup, 3);
    EXPECT_EQ(tarefa.manter_copias, 4);
    EXPECT_EQ(tarefa.incremental_ciclo_remover, "N");

    const DadosTarefa dados = FiltraTarefa(tabelas, tarefa);
    ASSERT_EQ(dados.origensArquivos.size(), 1u);
    EXPECT_EQ(dados.origensArquivos[0].origem, "/home/ana/dados/*.*");
    ASSERT_EQ(dados.origensBanco.size(), 1u);
    EXPECT_EQ(dados.origensBanco[0].banco_sgbd, 1);
    EXPECT_EQ(dados.origensBanco[0].banco_porta, 5432);
    EXPECT_EQ(dados.origensBanco[0].banco_banco, "vendas");
    ASSERT_EQ(dados.origensFtp.size(), 2u);
    std::vector<std::string> origensFtp{dados.origensFtp[0].origem, dados.origensFtp[1].origem};
    // Both FTP lists are sorted before the comparison, so the test does not depend on the order in
    // which those rows load. The stored '/pub' and '' are expected as "/pub/" and "/".
    std::sort(origensFtp.begin(), origensFtp.end());
    EXPECT_EQ(origensFtp, (std::vector<std::string>{"/", "/pub/"}));
    ASSERT_EQ(dados.destinosFtp.size(), 2u);
    std::vector<std::string> pastasFtp{dados.destinosFtp[0].diretorio, dados.destinosFtp[1].diretorio};
    std::sort(pastasFtp.begin(), pastasFtp.end());
    EXPECT_EQ(pastasFtp, (std::vector<std::string>{"/", "/bk/"}));
    ASSERT_EQ(dados.destinosPasta.size(), 1u);
    EXPECT_EQ(dados.destinosPasta[0].destino, "/mnt/copias");

    // Events are compared without sorting, because the order in which they come is itself the rule
    // under test.
    std::vector<std::string> antes, depois;
    for (const auto& e : dados.eventosAntes) antes.push_back(e.evento);
    for (const auto& e : dados.eventosDepois) depois.push_back(e.evento);
    EXPECT_EQ(antes, (std::vector<std::string>{"/bin/a", "/bin/b", "/bin/c"}));
    EXPECT_EQ(depois, (std::vector<std::string>{"/bin/y", "/bin/z"}));
    EXPECT_EQ(dados.eventosDepois[1].parametros, "-x");

    ASSERT_EQ(dados.tarefaArquivos.size(), 1u);
    EXPECT_EQ(dados.tarefaArquivos[0].nomearquivobkp, "Completa_01032024100000.rar");
    EXPECT_EQ(dados.tarefaArquivos[0].id_tarefa_destino_p, destino);
    EXPECT_FALSE(dados.tarefaArquivos[0].id_tarefa_destino_ftp.has_value());
    EXPECT_FALSE(dados.tarefaArquivos[0].id_tarefa_destino_nuvem.has_value());
    // The row has a date, but the loaded record leaves this field empty. Code that works on these
    // records cannot take the copy's date from here.
    EXPECT_EQ(dados.tarefaArquivos[0].data_hora, "");

    // The second task sees its own source and none of the FTP rows or events of the first.
    const DadosTarefa daOutra = FiltraTarefa(tabelas, tabelas.ClientDataSetTarefa[1]);
    ASSERT_EQ(daOutra.origensArquivos.size(), 1u);
    EXPECT_EQ(daOutra.origensArquivos[0].origem, "/home/bia/*.*");
    EXPECT_TRUE(daOutra.origensFtp.empty());
    EXPECT_TRUE(daOutra.eventosAntes.empty());
}

// Seven destinations are stored: five can be used and two lack a matching account. Each usable row
// must receive the credentials of the account it points to.
TEST_F(CarregadorTeste, CloudRowsTakeTheirAccountAndRowsWithoutOneAreSkipped) {
    const int t = programa.InsereTarefa("Nuvem");
    banco.Executa(
        "insert into tb_dropbox_contas (id_dropbox_conta, id_computador, dropbox_token, dropbox_conta, dropbox_app) "
        "values (11, ?, 'tok-dbx', 'ana@exemplo.com.br', 1)",
        {kComputador});
    banco.Executa(
        "insert into tb_amazons3_contas (id_amazons3_conta, id_computador, region, accesskeyid, secretaccesskey, "
        "bucket) values (21, ?, 'sa-east-1', 'AKIA1', 'segredo', 'balde')",
        {kComputador});
    banco.Executa("insert into tb_google_contas (id_google_conta, id_computador, conta, token) "
                  "values (31, ?, 'ana.drive', 'tok-gd')",
                  {kComputador});
    banco.Executa("insert into tb_onedrive_contas (id_onedrive_conta, id_computador, conta, token) "
                  "values (41, ?, 'ana.one', 'tok-od')",
                  {kComputador});
    // The null parameters leave the other account columns empty, so each row points to one account
    // at most.
    const std::string insere =
        "insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_dropbox_conta, id_amazons3_conta, "
        "id_google_conta, id_onedrive_conta, google_folder_id) values (?, ?, ?, ?, ?, ?, ?, ?)";
    banco.Executa(insere, {t, 0, "/Backups", 11, Valor(), Valor(), Valor(), Valor()});
    banco.Executa(insere, {t, 0, "/Removida", 99, Valor(), Valor(), Valor(), Valor()});  // account removed
    banco.Executa(insere, {t, 2, "/backups", Valor(), 21, Valor(), Valor(), Valor()});
    banco.Executa(insere, {t, 1, "Pasta", Valor(), Valor(), 31, Valor(), "fold-1"});
    // Kind 4 has no account column filled, yet it is loaded as usable. The lack of an account sets
    // a row apart only for the kinds that need one.
    banco.Executa(insere, {t, 4, "/propria", Valor(), Valor(), Valor(), Valor(), Valor()});
    banco.Executa(insere, {t, 3, "/One", Valor(), Valor(), Valor(), 41, Valor()});
    banco.Executa(insere, {t, 3, "/SemConta", Valor(), Valor(), Valor(), Valor(), Valor()});  // no account at all

    Carrega(std::to_string(t));
    const auto& nuvens = tabelas.ClientDataSetDestinosNuvem;
    ASSERT_EQ(nuvens.size(), 5u);
    // The five usable rows have different kinds, so the first match is the only one. A missing
    // kind throws and fails the test, so no reference to a row that is not there is returned.
    auto acha = [&](int idNuvem) -> const LinhaDestinoNuvem& {
        for (const auto& n : nuvens)
            if (n.id_nuvem == idNuvem) return n;
        throw std::runtime_error("nuvem ausente");
    };
    const auto& dropbox = acha(0);
    EXPECT_EQ(dropbox.destino, "/Backups");
    EXPECT_EQ(dropbox.id_dropbox_conta, 11);
    EXPECT_EQ(dropbox.dropbox_conta, "ana@exemplo.com.br");
    EXPECT_EQ(dropbox.access_token, "tok-dbx");
    const auto& s3 = acha(2);
    // The S3 destination is normalised from "/backups" to "backups/", while the Dropbox one keeps
    // its text as stored.
    EXPECT_EQ(s3.destino, "backups/");
    EXPECT_EQ(s3.region, "sa-east-1");
    EXPECT_EQ(s3.accesskeyid, "AKIA1");
    EXPECT_EQ(s3.secretaccesskey, "segredo");
    EXPECT_EQ(s3.bucket, "balde");
    // S3 rows carry a key pair, region and bucket in place of an access token, so the token stays
    // empty.
    EXPECT_EQ(s3.access_token, "");
    const auto& google = acha(1);
    EXPECT_EQ(google.google_conta, "ana.drive");
    EXPECT_EQ(google.google_folder_id, "fold-1");
    EXPECT_EQ(google.access_token, "tok-gd");
    const auto& propria = acha(4);
    EXPECT_EQ(propria.destino, "/propria");
    EXPECT_EQ(propria.access_token, "");
    const auto& onedrive = acha(3);
    EXPECT_EQ(onedrive.destino, "/One");
    EXPECT_EQ(onedrive.onedrive_conta, "ana.one");
    EXPECT_EQ(onedrive.access_token, "tok-od");
    // The two rows without an account are set apart for the run to report.
    std::vector<std::string> semConta;
    for (const auto& n : tabelas.ClientDataSetDestinosNuvemSemConta) semConta.push_back(n.destino);
    EXPECT_EQ(semConta, (std::vector<std::string>{"/Removida", "/SemConta"}));
}

}  // namespace
}  // namespace zel::teste
