/*
 * Gives each cycle test its own installation, seeds tasks into its database, runs them and reads
 * back the rows, index files and archives they leave. SetUp works in dependency order: program
 * folder, databases, options row, then the data module and the context that the runner routines
 * take. banco_ is the tests' own connection for seeding and queries, while runs go through dm_ and
 * contexto_. The test shares painel_ and relogio_ with the runs, so it can move the clock before a
 * run and read the log after it.
 */
#include "ciclo_fixture.h"

#include <unistd.h>

#include <filesystem>

#include "platform/process.h"
#include "shared/settings.h"
#include "support/semeador_tarefas.h"
#include "task_runner/executa_tarefa.h"
#include "task_runner/indice_origem.h"

namespace zel::teste {

namespace {

namespace fs = std::filesystem;

std::string Saida(const std::vector<std::string>& argumentos) {
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    return ExecutaAguardando(argumentos, opcoes).saida;
}

}  // namespace

void CicloTeste::SetUp() {
    pasta_ = std::make_unique<PastaProgramaTeste>(std::vector<std::string>{"rar"});
    // A failed ASSERT only leaves this function: the test body is skipped, but TearDown still
    // runs, with dm_ and contexto_ null.
    ASSERT_EQ(access((pasta_->Caminho() + "rar").c_str(), X_OK), 0) << "build the target rar first";
    CriaBancos(pasta_->Caminho(), kSenhaCiclo);
    base_ = pasta_->Caminho() + "teste";
    dirtemp_ = base_ + "/temp";
    fs::create_directories(dirtemp_);
    banco_.Abre(pasta_->Caminho() + "zelbackup.db3", kSenhaCiclo);
    SemeadorTarefas(banco_, kComputadorCiclo).Opcoes(dirtemp_);
    dm_ = std::make_unique<TDMConexao>(pasta_->Caminho(), kSenhaCiclo, std::string(kComputadorCiclo));
    // Uses new because make_unique cannot forward the nested braced list; values match by
    // position, so their order must follow the struct.
    contexto_ = std::unique_ptr<ContextoExecucao>(
        new ContextoExecucao{painel_, *dm_, espera_, relogio_, pasta_->Caminho(), kSenhaCiclo, {"", "M", "", ""},
                             ConfiguracaoSemServidor("site_fornecedor=https://www.exemplo.com.br\n").Ajustes()});
}

// Undoes SetUp backwards: contexto_ was built from *dm_, and the connections go before pasta_
// gives up the folder that holds the database.
void CicloTeste::TearDown() {
    contexto_.reset();
    dm_.reset();
    banco_.Fecha();
    pasta_.reset();
}

int CicloTeste::InsereTarefa(const std::string& nome, int tipo, int manter, bool remover) {
    return SemeadorTarefas(banco_, kComputadorCiclo).Tarefa(nome).Tipo(tipo).Manter(manter).RemoveCiclo(remover).Grava();
}

int CicloTeste::InsereOrigem(int tarefa, const std::string& origem) {
    return SemeadorTarefas(banco_, kComputadorCiclo).Origem(tarefa, origem);
}

int CicloTeste::InsereDestino(int tarefa, const std::string& destino) {
    return SemeadorTarefas(banco_, kComputadorCiclo).Destino(tarefa, destino);
}

int CicloTeste::RodaTarefa(int tarefa) {
    // The work name carries a time stamp, so without this step two runs with the same mark would
    // share a name.
    relogio_.Avanca(std::chrono::minutes(10));
    painel_.LimpaLog();
    DadosTarefa dados = Dados(tarefa);
    ListaArquivosTemp lista;
    return ExecutaTarefaTask(*contexto_, dados, lista);
}

std::string CicloTeste::UltimaCopiaLocal(int tarefa) {
    const ResultadoConsulta r = banco_.Consulta(
        "select d.destino, a.nomearquivobkp from tb_tarefas_arquivos a join tb_tarefas_destinos_p d "
        "on d.id_tarefa_destino_p = a.id_tarefa_destino_p where a.id_tarefa = ? order by a.id_tarefa_arquivo",
        {tarefa});
    // Rows come in id order, so the last is the newest; the join drops archive rows without an
    // entry in tb_tarefas_destinos_p.
    if (r.linhas.empty()) return "";
    return r.linhas.back()[0].AsString() + "/" + r.linhas.back()[1].AsString();
}

std::vector<CicloTeste::LinhaCiclo> CicloTeste::LinhasCiclo(int tarefa) {
    std::vector<LinhaCiclo> linhas;
    const ResultadoConsulta r = banco_.Consulta(
        "select id_tarefa_backup, id_tarefa_backup_full, nomearquivobkp, tipo_backup, erros, sucesso "
        "from tb_tarefas_backups where id_tarefa = ? order by id_tarefa_backup",
        {tarefa});
    for (const auto& l : r.linhas)
        linhas.push_back({static_cast<int>(l[0].AsInteger()), static_cast<int>(l[1].AsInteger()), l[2].AsString(),
                          l[3].AsString(), static_cast<int>(l[4].AsInteger()), l[5].AsString()});
    return linhas;
}

std::string CicloTeste::ArquivoIndice(int tarefa, int origem) const {
    return ArquivoIndiceOrigem(pasta_->Caminho(), kComputadorCiclo, tarefa, origem);
}

ResultadoConsulta CicloTeste::LinhasIndice(int tarefa, int origem) const {
    Conexao indice;
    indice.Abre(ArquivoIndice(tarefa, origem), "");
    return indice.Consulta(
        "select id_tarefa_backup, arquivo, data_modificacao, acao from tb_tarefas_backups_arq "
        "order by id_tarefa_backup_arq");
}

void CicloTeste::DefineModificacao(const std::string& caminho, int segundos) {
    // Without teste:: the name would find this member, which hides the free function, and the call
    // would not compile.
    teste::DefineModificacao(caminho, HoraLocal(2025, 1, 6, 10, 0, 0) + std::chrono::seconds(segundos));
}

std::set<std::string> CicloTeste::ArquivosSob(const std::string& arquivo, const std::string& prefixo) {
    std::set<std::string> arquivos;
    for (const std::string& nome : NomesNoZip(arquivo)) {
        // A name shorter than prefixo compares unequal, so substr never starts past the end; an
        // empty prefixo keeps the whole stored path.
        if (nome.back() == '/' || nome.compare(0, prefixo.size(), prefixo) != 0) continue;
        arquivos.insert(nome.substr(prefixo.size()));
    }
    return arquivos;
}

std::string CicloTeste::Conteudo(const std::string& arquivo, const std::string& nome) {
    return Saida({"unzip", "-p", arquivo, nome});
}

}  // namespace zel::teste
