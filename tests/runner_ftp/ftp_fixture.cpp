/*
 * Prepares one FTP test and drives whole runs against the shared server. SetUp empties the server,
 * makes the local destination and builds the context that ExecutaTarefaTask gets. Tests then seed
 * rows and remote files and call Roda, which stores the name of the new archive in ultimo_.
 * PrefixoFtp and NoArquivo read ultimo_, so they describe the latest run and need a Roda before
 * them.
 */
#include "ftp_fixture.h"

#include "support/semeador_tarefas.h"

#include <filesystem>

namespace zel::teste {

namespace fs = std::filesystem;

ServidorFtpTeste& FtpTeste::Servidor() {
    // Built on the first call and kept until the program ends, so the port stays the same from
    // test to test.
    static ServidorFtpTeste servidor({std::string(kOutroUsuario) + ":" + kOutraSenha});
    return servidor;
}

void FtpTeste::SetUp() {
    CicloTeste::SetUp();
    Servidor().Reinicia();
    destino_ = Caminho("destino");
    fs::create_directories(destino_);
    // Waits are recorded, never slept.
    contexto_ = std::unique_ptr<ContextoExecucao>(new ContextoExecucao{
        painel_, *dm_, esperas_, relogio_, pasta_->Caminho(), kSenhaCiclo, {"", "M", "", ""}});
}

namespace {

LoginFtpSemeado Semeado(const LoginFtp& l, int portaServidor) {
    // Port 0 becomes the test server's port; any other value, such as 21 or a closed port, goes
    // into the row unchanged.
    return {l.host, l.porta ? l.porta : portaServidor, l.usuario, l.senha, l.passivo};
}

}  // namespace

int FtpTeste::InsereOrigemFtp(int tarefa, const std::string& origem, const LoginFtp& l) {
    return SemeadorTarefas(banco_, kComputadorCiclo).OrigemFtp(tarefa, origem, Semeado(l, Servidor().Porta()));
}

int FtpTeste::InsereDestinoFtp(int tarefa, const std::string& diretorio, const LoginFtp& l) {
    return SemeadorTarefas(banco_, kComputadorCiclo).DestinoFtp(tarefa, diretorio, Semeado(l, Servidor().Porta()));
}

void FtpTeste::InsereCopiaFtp(int tarefa, int destino, const std::string& nome) {
    SemeadorTarefas(banco_, kComputadorCiclo).CopiaGuardada(tarefa, "id_tarefa_destino_ftp", destino, nome);
}

std::vector<std::string> FtpTeste::CopiasRegistradas(int destino) {
    std::vector<std::string> nomes;
    for (const auto& l : banco_
                             .Consulta("select nomearquivobkp from tb_tarefas_arquivos where id_tarefa_destino_ftp = ? "
                                       "order by id_tarefa_arquivo",
                                       {destino})
                             .linhas)
        nomes.push_back(l[0].AsString());
    return nomes;
}

void FtpTeste::EscreveRemoto(const std::string& relativo, const std::string& conteudo, int segundos) {
    const std::string caminho = Servidor().Raiz() + relativo;
    EscreveArquivo(caminho, conteudo);
    DefineModificacao(caminho, segundos);
}

int FtpTeste::Roda(int tarefa) {
    relogio_.Avanca(std::chrono::minutes(10));
    Painel().LimpaLog();
    std::set<std::string> antes;
    // Taken before the run, because iterating a missing folder throws. Without the folder, ultimo_
    // ends up empty.
    const bool haDestino = fs::is_directory(destino_);
    if (haDestino)
        for (const auto& e : fs::directory_iterator(destino_)) antes.insert(e.path().filename().string());
    DadosTarefa dados = Dados(tarefa);
    ListaArquivosTemp lista;
    const int erros = ExecutaTarefaTask(Contexto(), dados, lista);
    ultimo_.clear();
    if (!haDestino) return erros;
    for (const auto& e : fs::directory_iterator(destino_)) {
        const std::string nome = e.path().filename().string();
        // Only a .rar name that was not there before the run counts, so a run without a new
        // archive leaves ultimo_ empty.
        if (!antes.count(nome) && e.path().extension() == ".rar") ultimo_ = e.path().stem().string();
    }
    return erros;
}

std::string FtpTeste::PrefixoFtp(const std::string& usuario) const {
    return (Raiz() + "/" + ultimo_ + "/ftp/127.0.0.1_" + std::to_string(Servidor().Porta()) + "_" + usuario)
        .substr(1);
}

Arquivos FtpTeste::NoArquivo(const std::string& pastaFtp) const {
    // A marker instead of an empty set, so that a test expecting an archive without FTP files
    // fails when there is no archive at all.
    if (ultimo_.empty()) return {"(sem arquivo)"};
    return ArquivosSob(ArquivoLocal(), PrefixoFtp() + pastaFtp);
}

}  // namespace zel::teste
