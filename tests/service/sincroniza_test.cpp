// The task summary: its JSON document, the schedule tuples, and what reaches the vendor's web service.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "apoio_servico.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/sincroniza_tarefas.h"

namespace zel::teste {
namespace {

using ::testing::StartsWith;

// Takes the first address of the machine running the test, or an empty text when it has none, so
// the expected documents hold on whatever computer the suite runs.
std::string Mac0() {
    const auto macs = MacAddressLista();
    return macs.empty() ? "" : macs[0];
}

// Adds to the service fixture the helpers that insert rows straight into the database and read
// back the two texts of the summary. Tests fill the tables first and then ask for the texts, since
// both are built from what the database holds at that moment.
class Sincroniza : public ServicoTeste {
protected:
    std::string Documento(const std::string& maquina) {
        dm_->FDConnection.Open();
        // Starts with leftover text, so a function that appended to its output, or left it
        // untouched, would fail the comparison.
        std::string json = "anterior";
        SincronizaTarefasJsonGetData(dm_->FDConnection, maquina, json);
        return json;
    }

    std::string Tuplas(TDMService& modulo) {
        // Closing first makes Open run the query again, so rows inserted since an earlier opening
        // are seen.
        modulo.FDQueryTarefas.Close();
        modulo.FDQueryTarefas.Open();
        std::string tuplas = "anterior";
        ValoresTuplas(modulo.FDQueryTarefas, tuplas);
        return tuplas;
    }

    // Inserts one row into whichever table is named and returns its id. Three values give the
    // marks "?,?,?"; table and column names go into the SQL text because placeholders bind values
    // only. The values must follow the order of the columns.
    int64_t Conta(const std::string& tabela, const std::string& colunas, const std::vector<Valor>& valores) {
        std::string marcas;
        for (size_t i = 0; i < valores.size(); ++i) marcas += i ? ",?" : "?";
        banco_->Executa("INSERT INTO " + tabela + " (" + colunas + ") VALUES (" + marcas + ")", valores);
        return banco_->UltimoId();
    }

    // Adds one database source to a task. In the expected document sgbd 0 reads as Firebird, 1 as
    // PostgreSQL and 2 as MySQL; a nullptr host, banco or schema stands for a column with no
    // value.
    void Banco(int64_t tarefa, int sgbd, const Valor& host, const Valor& banco, const Valor& schema,
               const std::string& todos) {
        Conta("tb_tarefas_origens_b", "id_tarefa, banco_sgbd, banco_host, banco_banco, banco_schema, banco_backup_todos",
              {tarefa, sgbd, host, banco, schema, todos});
    }

    // Adds one cloud destination. The column that receives the account id differs for each cloud,
    // so the caller passes its name in coluna, and it has to match idNuvem.
    void Nuvem(int64_t tarefa, int idNuvem, const std::string& destino, const std::string& coluna, const Valor& conta) {
        Conta("tb_tarefas_destinos_nuvem", "id_tarefa, id_nuvem, destino, " + coluna, {tarefa, idNuvem, destino, conta});
    }

    // Three tasks of this computer with every kind of detail row, and one of another computer.
    void Fixture() {
        // The accounts come first because the destination rows below refer to them by the ids
        // returned here.
        const int64_t dropbox = Conta("tb_dropbox_contas", "id_computador, dropbox_token, dropbox_conta, dropbox_app",
                                      {kMinhaMaquina, "tok", "ana@dropbox.com", 1});
        const int64_t google =
            Conta("tb_google_contas", "id_computador, conta, token", {kMinhaMaquina, "ana@gmail.com", "tok"});
        const int64_t s3 = Conta("tb_amazons3_contas", "id_computador, region, accesskeyid, secretaccesskey, bucket",
                                 {kMinhaMaquina, "sa-east-1", "AK", "SK", "meu-balde"});
        const int64_t onedrive =
            Conta("tb_onedrive_contas", "id_computador, conta, token", {kMinhaMaquina, "ana@outlook.com", "tok"});

        // The last argument is the backup type: 1 appears as Incremental, 2 as Diferencial and 3
        // as Outro. The second name carries quotes and a backslash to exercise the escaping.
        const int64_t t1 = Tarefa("Cópia Diária", "A", kMinhaMaquina, 1);
        const int64_t t2 = Tarefa("abc \"x\" \\ y", "A", kMinhaMaquina, 3);
        const int64_t t3 = Tarefa("Zeta", "I", kMinhaMaquina, 2);
        Tarefa("Outra", "A", kOutraMaquina);
        // The expected texts have the ids 1, 2 and 3 written into them, so tasks must be inserted
        // in this order into an empty table. ASSERT_EQ also requires Fixture to return void.
        ASSERT_EQ(t1, 1);
        ASSERT_EQ(t2, 2);
        ASSERT_EQ(t3, 3);
        banco_->Executa("UPDATE tb_tarefas SET incremental_ciclo_remover = 'S' WHERE id_tarefa = 1");

        // The seven letters run from Sunday to Saturday: NSNSNSN is Seg, Qua, Sex and SNNNNNS is
        // Dom, Sab. The later hour goes in first on purpose: the document lists 08:30 before
        // 22:00, while the tuples keep 22:00 first.
        Agenda(t1, "22:00", "NSNSNSN");
        Agenda(t1, "08:30", "SNNNNNS");
        // A schedule with no day marked still appears, as "07:00 - " with its trailing space.
        Agenda(t2, "07:00", "NNNNNNN");
        Conta("tb_tarefas_origens", "id_tarefa, origem", {t1, "/home/ana/docs/*.*"});
        // Each row uses up a number even when it gives no member. Type -1 is row 1 and is left
        // out, so the expected members begin at "2"; type 3 is row 6 and gives an empty text. The
        // rows with "S" show an asterisk in place of one database name.
        Banco(t1, -1, "x", "y", nullptr, "N");
        Banco(t1, 0, "127.0.0.1", "/srv/fb/a.fdb", nullptr, "N");
        Banco(t1, 1, "db.local", nullptr, "public", "S");
        Banco(t1, 2, "mysql.local", "vendas", nullptr, "N");
        Banco(t1, 0, "127.0.0.1", "/srv/fb", nullptr, "S");
        Banco(t1, 3, "sql.local", nullptr, nullptr, "N");
        Conta("tb_tarefas_origens_ftp", "id_tarefa, host, porta, login, senha, passivo, origem",
              {t1, "ftp.exemplo.com", 21, "u", "p", "S", "/dados/"});
        Conta("tb_tarefas_destinos_p", "id_tarefa, destino", {t1, "/mnt/backup"});
        // Numbers follow insertion, not the cloud id. OneDrive is the second row and has no
        // member, so the document goes from "1" to "3"; the last row, a Dropbox without an
        // account, gives "5" with an empty text.
        Nuvem(t1, 0, "/ZelBackup", "id_dropbox_conta", dropbox);
        Nuvem(t1, 3, "/od", "id_onedrive_conta", onedrive);
        Nuvem(t1, 2, "/backups", "id_amazons3_conta", s3);
        Nuvem(t1, 1, "/pasta", "id_google_conta", google);
        Nuvem(t1, 0, "/sem", "id_dropbox_conta", nullptr);
        Conta("tb_tarefas_eventos_antes", "id_tarefa, evento, parametros, esperar_minutos, indice",
              {t1, "/usr/bin/para", "--ja", 0, 1});
        // Empty parameters leave the separating space behind, so the expected text ends in "outro
        // ".
        Conta("tb_tarefas_eventos_antes", "id_tarefa, evento, parametros, esperar_minutos, indice",
              {t1, "/usr/bin/outro", "", 0, 2});
    }

    static std::string DocumentoEsperado() {
        // The members of a task without detail rows, shared by tasks 2 and 3. The text ends with
        // the brace that closes the task, so whatever is added after it is already outside that
        // object.
        const std::string vazios =
            R"("o_arquivos":{"1":"Nenhum arquivo selecionado."},"o_bancos":{"1":"Nenhum banco selecionado."},)"
            R"("o_ftp":{"1":"Nenhum arquivo selecionado."},"d_pastas":{"1":"Nenhum destino selecionado."},)"
            R"("d_ftp":{"1":"Nenhum destino FTP selecionado."},"d_nuvem":{"1":"Nenhum destino selecionado."},)"
            R"("e_antes":{"1":"Nenhum evento anterior ao backup."},"e_depois":{"1":"Nenhum evento posterior ao backup."}})";
        return R"({"id_computador":"111","mac":")" + Mac0() + R"(","conta":"ana@exemplo.com.br","tb_tarefas":{)"
               R"("2":{"id_tarefa":"2","id_computador":"111","nome":"abc \"x\" \\ y","status":"Ativa",)"
               R"("tipo_backup":"Outro","ciclo_copias":"3","remover_ciclos_anteriores":"N",)"
               R"("horarios":{"1":"07:00 - "},)" +
               vazios +
               R"(,"1":{"id_tarefa":"1","id_computador":"111","nome":"C\u00F3pia Di\u00E1ria","status":"Ativa",)"
               R"("tipo_backup":"Incremental","ciclo_copias":"3","remover_ciclos_anteriores":"S",)"
               R"("horarios":{"1":"08:30 - Dom, Sab","2":"22:00 - Seg, Qua, Sex"},)"
               R"("o_arquivos":{"1":"\/home\/ana\/docs\/*.*"},)"
               R"("o_bancos":{"2":"Firebird - 127.0.0.1:\/srv\/fb\/a.fdb","3":"PostgreSQL - db.local: * public",)"
               R"("4":"MySQL - mysql.local:vendas","5":"Firebird - 127.0.0.1:\/srv\/fb\/ *","6":""},)"
               R"("o_ftp":{"1":"ftp.exemplo.com\/dados\/"},"d_pastas":{"1":"\/mnt\/backup"},)"
               R"("d_ftp":{"1":"Nenhum destino FTP selecionado."},)"
               R"("d_nuvem":{"1":"Dropbox: ana@dropbox.com\/ZelBackup","3":"Amazon S3: meu-balde\/backups",)"
               R"("4":"Google Drive: ana@gmail.com\/pasta","5":""},)"
               R"("e_antes":{"1":"\/usr\/bin\/para --ja","2":"\/usr\/bin\/outro "},)"
               R"("e_depois":{"1":"Nenhum evento posterior ao backup."}},)"
               R"("3":{"id_tarefa":"3","id_computador":"111","nome":"Zeta","status":"Inativa",)"
               R"("tipo_backup":"Diferencial","ciclo_copias":"3","remover_ciclos_anteriores":"N",)"
               R"("horarios":{"1":"Nenhum hor\u00E1rio definido"},)" +
               vazios + "}}";
    }

    // The exact tuples for Fixture, separated by commas with none at the end. Here accents stay as
    // they are, while quotes and backslashes are escaped. NSNSNSN becomes seven separate values,
    // and task 3 is absent because it has no schedule.
    static std::string TuplasEsperadas() {
        return R"((111,1,"Cópia Diária","22:00","N","S","N","S","N","S","N"),)"
               R"((111,1,"Cópia Diária","08:30","S","N","N","N","N","N","S"),)"
               R"((111,2,"abc \"x\" \\ y","07:00","N","N","N","N","N","N","N"))";
    }
};

TEST_F(Sincroniza, DocumentoCompletoNaOrdemEComOsEscapes) {
    Fixture();
    const std::string documento = Documento(kMinhaMaquina);
    EXPECT_EQ(nlohmann::ordered_json::parse(documento), nlohmann::ordered_json::parse(DocumentoEsperado()));
    EXPECT_EQ(documento, DocumentoEsperado());
    EXPECT_EQ(Tuplas(*dm_), TuplasEsperadas());
}

TEST_F(Sincroniza, SemLinhaDeOpcoesSoIdentificacao) {
    Tarefa("tarefa", "A", kMinhaMaquina);
    // Enforcement is switched off so that the options row can be deleted while the task of the
    // same computer stays. The document must then stop after the mac, without the account and
    // without that task.
    banco_->Executa("PRAGMA foreign_keys = OFF");
    banco_->Executa("DELETE FROM tb_opcoes WHERE id_computador = ?", {kMinhaMaquina});
    EXPECT_EQ(Documento(kMinhaMaquina), R"({"id_computador":"111","mac":")" + Mac0() + R"("})");
}

// A task of another computer must not bring in tb_tarefas: the member is left out altogether, not
// written as an empty object.
TEST_F(Sincroniza, SemTarefasTerminaNaConta) {
    Tarefa("de outro", "A", kOutraMaquina);
    EXPECT_EQ(Documento(kMinhaMaquina),
              R"({"id_computador":"111","mac":")" + Mac0() + R"(","conta":"ana@exemplo.com.br"})");
}

// Reads one member of one task; the task key is the id as text. at() throws on a missing key, so
// an absent member fails the test instead of passing as null.
nlohmann::json Membro(const std::string& documento, const std::string& tarefa, const std::string& membro) {
    return nlohmann::json::parse(documento).at("tb_tarefas").at(tarefa).at(membro);
}

// Cloud ids 3 and 4 give no member, yet the rows exist, so the message for a task without
// destinations must not appear either.
TEST_F(Sincroniza, SomenteOneDriveDaObjetoVazio) {
    const int64_t t = Tarefa("nuvem");
    const int64_t conta =
        Conta("tb_onedrive_contas", "id_computador, conta, token", {kMinhaMaquina, "ana@outlook.com", "tok"});
    Nuvem(t, 3, "/od", "id_onedrive_conta", conta);
    Nuvem(t, 4, "/zel", "id_onedrive_conta", nullptr);
    const std::string documento = Documento(kMinhaMaquina);
    EXPECT_EQ(Membro(documento, std::to_string(t), "d_nuvem"), nlohmann::json::object());
    // Searches the raw text as well, to pin the empty braces and the comma before the next member.
    EXPECT_NE(documento.find(R"("d_nuvem":{},)"), std::string::npos) << documento;
}

// The skipped first row must not leave a comma before member "2", since parsing would then throw,
// and must not give its number to the Firebird row.
TEST_F(Sincroniza, BancoSemTipoSeguidoDeFirebirdDaSoOMembro2) {
    const int64_t t = Tarefa("bancos");
    Banco(t, -1, "h", "b", nullptr, "N");
    Banco(t, 0, "fb.local", "/dados/a.fdb", nullptr, "N");
    EXPECT_EQ(Membro(Documento(kMinhaMaquina), std::to_string(t), "o_bancos"),
              nlohmann::json({{"2", "Firebird - fb.local:/dados/a.fdb"}}));
}

TEST_F(Sincroniza, ComputadorAcimaDe32BitsEntreAspasNasTuplas) {
    struct Caso {
        std::string maquina;
        std::string prefixo;
    };
    // The limit is 2147483647, the largest signed 32-bit value: it goes bare and 2147483648 goes
    // in quotes. "0042" shows that the text is copied as it stands, with its leading zeros.
    for (const Caso& caso : {Caso{"3000000000", R"(("3000000000",)"}, Caso{"2147483648", R"(("2147483648",)"},
                             Caso{"2147483647", "(2147483647,"}, Caso{"0042", "(0042,"}}) {
        SCOPED_TRACE(caso.maquina);
        Opcoes(caso.maquina, "/tmp", "N");
        const int64_t t = Tarefa("t", "A", caso.maquina);
        Agenda(t, "10:00", "NSNNNNN");
        // The module receives its computer when constructed, so each case needs one of its own.
        TDMService modulo(pasta_, [] { return kSenha; }, caso.maquina);
        EXPECT_EQ(Tuplas(modulo), caso.prefixo + std::to_string(t) + R"(,"t","10:00","N","S","N","N","N","N","N"))");
    }
}

TEST(EhInteiro, TextoDeUmInteiroDe32Bits) {
    // Twelve digits with leading zeros still make 12, so the value decides and not the length of
    // the text.
    for (const char* sim : {"0", "7", "-5", "+7", "2147483647", "-2147483648", "000000000012"}) {
        EXPECT_TRUE(EhInteiro(Valor(std::string(sim)))) << sim;
    }
    for (const char* nao : {"", "-", "abc", "1.5", " 1", "1 ", "2147483648", "-2147483649", "99999999999", "0x10"}) {
        EXPECT_FALSE(EhInteiro(Valor(std::string(nao)))) << nao;
    }
    EXPECT_TRUE(EhInteiro(Valor(int64_t{12})));
    // 4294967296 is 2 to the 32nd, whose low 32 bits are zero; a check that narrowed the value
    // first would accept it.
    EXPECT_FALSE(EhInteiro(Valor(int64_t{4294967296})));
    EXPECT_FALSE(EhInteiro(Valor()));
}

TEST_F(Sincroniza, FalhasDoBancoEDoSite) {
    std::string resposta = "anterior";
    {
        // No database file.
        TDMService semBanco(pasta_ + "vazia", [] { return kSenha; }, kMinhaMaquina);
        SincronizaTarefasJson(api_, semBanco.FDConnection, semBanco.FDQueryTarefas, kMinhaMaquina, resposta);
        EXPECT_EQ(resposta, "Erro de conexção com o banco!");
    }
    Tarefa("tarefa");
    // The document cannot be built: nothing is sent and the answer is left alone.
    banco_->Executa("DROP TABLE tb_tarefas_origens");
    resposta = "anterior";
    SincronizaTarefasJson(api_, dm_->FDConnection, dm_->FDQueryTarefas, kMinhaMaquina, resposta);
    EXPECT_EQ(resposta, "anterior");
    // The connection must be closed even when building the document fails.
    EXPECT_FALSE(dm_->FDConnection.Connected());
}

TEST_F(Sincroniza, SemServicoARespostaEAFalhaDoHttpPost) {
    Tarefa("tarefa");
    std::string resposta;
    SincronizaTarefasJson(api_, dm_->FDConnection, dm_->FDQueryTarefas, kMinhaMaquina, resposta);
    // Only the beginning is compared, which leaves the details of the network failure open.
    EXPECT_THAT(resposta, StartsWith("Erro de conexão: "));
    EXPECT_FALSE(dm_->FDConnection.Connected());
}

class SincronizaComServidor : public ComServidorVendedor<Sincroniza> {};

TEST_F(SincronizaComServidor, ServicoEnviaResumoEInicioAoFornecedor) {
    Fixture();
    UsaApi(servidor_->ConfiguracaoCliente());
    // Counts are taken before the timers run, so the checks look at the rows added here whatever
    // the tables already held.
    const size_t antesSync = servidor_->Linhas("tarefas_sync").linhas.size();
    const size_t antesInicio = servidor_->Linhas("servico_inicio").linhas.size();

    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    servico.TimerServiceStartTimer();
    servico.TimerSincronizaTarefasTimer();
    // The timers leave their work to background tasks; reading the server's tables before those
    // finish would miss the new rows.
    ASSERT_TRUE(segundoPlano_.AguardaTodos(std::chrono::seconds(30)));

    const ResultadoConsulta sync = servidor_->Linhas("tarefas_sync");
    ASSERT_EQ(sync.linhas.size(), antesSync + 1);
    const auto& linha = sync.linhas.back();
    EXPECT_EQ(linha[sync.Coluna("sys")].AsString(), "ZEL");
    EXPECT_EQ(linha[sync.Coluna("ConteudoJSON")].AsString(), DocumentoEsperado());
    EXPECT_EQ(linha[sync.Coluna("agendamentos")].AsString(), TuplasEsperadas());

    const ResultadoConsulta inicio = servidor_->Linhas("servico_inicio");
    ASSERT_EQ(inicio.linhas.size(), antesInicio + 1);
    EXPECT_EQ(inicio.linhas.back()[inicio.Coluna("computador")].AsString(), kMinhaMaquina);
    EXPECT_EQ(inicio.linhas.back()[inicio.Coluna("mac")].AsString(), Mac0());
    // Sending the summary must not launch a program.
    EXPECT_TRUE(lancador.chamadas.empty());
}

TEST_F(SincronizaComServidor, OMesmoCodigoSobreOModuloDoConfigurador) {
    Fixture();
    UsaApi(servidor_->ConfiguracaoCliente());
    const size_t antes = servidor_->Linhas("tarefas_sync").linhas.size();
    TDMConexao modulo(pasta_, kSenha, kMinhaMaquina);
    std::string resposta;
    // This overload takes the whole module and handles the connection itself: the test never opens
    // it and finds it closed afterwards.
    SincronizaTarefasJson(api_, modulo, resposta);
    EXPECT_NE(resposta.find("true"), std::string::npos) << resposta;
    EXPECT_FALSE(modulo.FDConnection.Connected());
    const ResultadoConsulta sync = servidor_->Linhas("tarefas_sync");
    ASSERT_EQ(sync.linhas.size(), antes + 1);
    EXPECT_EQ(sync.linhas.back()[sync.Coluna("ConteudoJSON")].AsString(), DocumentoEsperado());
    // That module's schedule query has no order of its own: the same tuples, in any order.
    std::string tuplas = sync.linhas.back()[sync.Coluna("agendamentos")].AsString();
    // Equal length plus the presence of all three tuples leaves room for just the two commas, so
    // nothing extra can be there.
    EXPECT_EQ(tuplas.size(), TuplasEsperadas().size());
    for (const std::string tupla : {R"((111,1,"Cópia Diária","22:00","N","S","N","S","N","S","N"))",
                                    R"((111,1,"Cópia Diária","08:30","S","N","N","N","N","N","S"))",
                                    R"((111,2,"abc \"x\" \\ y","07:00","N","N","N","N","N","N","N"))"})
        EXPECT_NE(tuplas.find(tupla), std::string::npos) << tupla;
}

// A computer without options or tasks still adds a row on the server, holding its identification
// and an empty list of schedules.
TEST_F(SincronizaComServidor, SemLinhaDeOpcoesAindaEEnviado) {
    UsaApi(servidor_->ConfiguracaoCliente());
    const size_t antes = servidor_->Linhas("tarefas_sync").linhas.size();
    TDMService modulo(pasta_, [] { return kSenha; }, "999");
    std::string resposta;
    SincronizaTarefasJson(api_, modulo.FDConnection, modulo.FDQueryTarefas, "999", resposta);
    EXPECT_NE(resposta.find("true"), std::string::npos) << resposta;
    const ResultadoConsulta sync = servidor_->Linhas("tarefas_sync");
    ASSERT_EQ(sync.linhas.size(), antes + 1);
    EXPECT_EQ(sync.linhas.back()[sync.Coluna("ConteudoJSON")].AsString(),
              R"({"id_computador":"999","mac":")" + Mac0() + R"("})");
    EXPECT_EQ(sync.linhas.back()[sync.Coluna("agendamentos")].AsString(), "");
}

}  // namespace
}  // namespace zel::teste
