#include "ciclo_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "shared/settings.h"
#include "support/vendor_server.h"
#include "task_runner/carregador.h"
#include "task_runner/indice_origem.h"
#include "updater/atualiza_banco.h"

namespace zel::teste {

namespace {

namespace fs = std::filesystem;

std::chrono::system_clock::time_point Momento(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string Saida(const std::vector<std::string>& argumentos) {
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    return ExecutaAguardando(argumentos, opcoes).saida;
}

}  // namespace

RelogioAjustavel::RelogioAjustavel() : agora_(Momento(2025, 3, 10, 8, 0, 0)) {}

void CicloTeste::SetUp() {
    DefineConfiguracaoInstalacao(Configuracao::DeTexto(std::string("senha_banco=") + kSenhaCiclo +
                                                       "\nescala_esperas=0\nsite_fornecedor=https://www.exemplo.com.br"
                                                       "\nurls_api=https://127.0.0.1:" +
                                                       std::to_string(PortaFechada()) + "/\n"));
    pasta_ = std::make_unique<PastaProgramaTeste>(std::vector<std::string>{"rar"});
    ASSERT_EQ(access((pasta_->Caminho() + "rar").c_str(), X_OK), 0) << "build the target rar first";
    EsperaNula esperaBanco;
    std::string msg;
    ASSERT_TRUE(AtualizaBancoDados(pasta_->Caminho(), kSenhaCiclo, esperaBanco, msg)) << msg;
    base_ = pasta_->Caminho() + "teste";
    dirtemp_ = base_ + "/temp";
    fs::create_directories(dirtemp_);
    banco_.Abre(pasta_->Caminho() + "zelbackup.db3", kSenhaCiclo);
    banco_.Executa(
        "insert into tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
        "proxy_porta, verificarversaoauto, audio) values (?, ?, 'S', 3, 'N', 0, 'N', 'N')",
        {kComputadorCiclo, dirtemp_});
    dm_ = std::make_unique<TDMConexao>(pasta_->Caminho(), kSenhaCiclo, std::string(kComputadorCiclo));
    contexto_ = std::unique_ptr<ContextoExecucao>(
        new ContextoExecucao{painel_, *dm_, espera_, relogio_, pasta_->Caminho(), kSenhaCiclo, {"", "M", "", ""}});
}

void CicloTeste::TearDown() {
    contexto_.reset();
    dm_.reset();
    banco_.Fecha();
    pasta_.reset();
}

int CicloTeste::InsereTarefa(const std::string& nome, int tipo, int manter, bool remover) {
    banco_.Executa(
        "insert into tb_tarefas (id_computador, nome, status, manter_copias, tipo_backup, incremental_ciclo_remover) "
        "values (?, ?, 'A', ?, ?, ?)",
        {kComputadorCiclo, nome, manter, tipo, remover ? "S" : "N"});
    return static_cast<int>(banco_.UltimoId());
}

int CicloTeste::InsereOrigem(int tarefa, const std::string& origem) {
    banco_.Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, ?)", {tarefa, origem});
    return static_cast<int>(banco_.UltimoId());
}

int CicloTeste::InsereDestino(int tarefa, const std::string& destino) {
    banco_.Executa("insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, ?)", {tarefa, destino});
    return static_cast<int>(banco_.UltimoId());
}

DadosTarefa CicloTeste::Dados(int tarefa) {
    TabelasExecucao tabelas;
    dm_->FDConnection.Open();
    CarregaTabelas(*dm_, std::to_string(tarefa), tabelas);
    dm_->Tarefas.Close();
    dm_->FDConnection.Close();
    if (tabelas.ClientDataSetTarefa.empty()) throw std::runtime_error("tarefa não carregada");
    return FiltraTarefa(tabelas, tabelas.ClientDataSetTarefa.front());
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

bool CicloTeste::TemLinha(const std::string& trecho) const {
    for (const auto& linha : painel_.Linhas())
        if (linha.find(trecho) != std::string::npos) return true;
    return false;
}

void CicloTeste::Escreve(const std::string& caminho, const std::string& conteudo) {
    fs::create_directories(fs::path(caminho).parent_path());
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo << conteudo;
    ASSERT_TRUE(arquivo.good()) << caminho;
}

std::string CicloTeste::Le(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << arquivo.rdbuf();
    return texto.str();
}

void CicloTeste::DefineModificacao(const std::string& caminho, int segundos) {
    const time_t t = std::chrono::system_clock::to_time_t(Momento(2025, 1, 6, 10, 0, 0)) + segundos;
    const struct timespec tempos[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, caminho.c_str(), tempos, AT_SYMLINK_NOFOLLOW), 0) << caminho;
}

std::vector<std::string> CicloTeste::Nomes(const std::string& arquivo) {
    std::vector<std::string> nomes;
    std::istringstream linhas(Saida({"unzip", "-Z1", arquivo}));
    for (std::string linha; std::getline(linhas, linha);)
        if (!linha.empty()) nomes.push_back(linha);
    return nomes;
}

std::set<std::string> CicloTeste::ArquivosSob(const std::string& arquivo, const std::string& prefixo) {
    std::set<std::string> arquivos;
    for (const std::string& nome : Nomes(arquivo)) {
        if (nome.back() == '/' || nome.compare(0, prefixo.size(), prefixo) != 0) continue;
        arquivos.insert(nome.substr(prefixo.size()));
    }
    return arquivos;
}

std::string CicloTeste::Conteudo(const std::string& arquivo, const std::string& nome) {
    return Saida({"unzip", "-p", arquivo, nome});
}

}  // namespace zel::teste
