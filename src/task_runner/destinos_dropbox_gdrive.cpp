/*
 * Sends a run's archive to Dropbox and Google Drive and removes older copies there. Each
 * destination hands the transfer and the deletion to provedor_ and turns the outcome into run-log
 * lines or a Remocao value. The two differ in how they find a copy: Dropbox goes by folder and
 * file name, while Google Drive needs the file id obtained at the send, which Remove looks up in
 * the kept-copy rows. The removal texts read erroRemocao_, so they belong to the latest Remove and
 * have to be asked for right after it.
 */
#include <filesystem>

#include "cloud/programa_nuvem.h"
#include "shared/text.h"
#include "task_runner/destinos_nuvem.h"
#include "task_runner/nuvem_comum.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// Envia calls this after adding its opening line, before the provider starts work, so that the
// panel can show that line while the send is still running.
void RolaEProcessa(PainelExecucao& painel) {
    painel.RolaParaFim();
    painel.ProcessaMensagens();
}

}  // namespace

// Dropbox.

ChaveDestino DestinoDropbox::Chave() const {
    return {TabelaDestino::Nuvem, linha_.id_tarefa, linha_.id_tarefa_destino_nuvem};
}

// Accents are dropped for the log text only; Envia and Remove pass linha_.destino to the provider
// unchanged.
std::string DestinoDropbox::NomeLog() const { return linha_.dropbox_conta + RemoveAcentos(linha_.destino); }

std::string DestinoDropbox::LinhaRemovida(const std::string& nome) const {
    return "Arquivo antigo removido do Dropbox: " + Aspas(CopiaLog(nome));
}

std::string DestinoDropbox::LinhaNaoRemovida(const std::string& nome) const {
    return "Erro ao remover arquivo antigo do Dropbox: " + Aspas(CopiaLog(nome)) + " " + erroRemocao_;
}

// The account appears twice, alone and as the start of the quoted path: account "ana", folder
// "/bkp/" and file "x.rar" give ana followed by the quoted ana/bkp/x.rar.
std::string DestinoDropbox::LinhaCicloRemovido(const std::string& nome) const {
    return "Arquivo antigo removido do Dropbox: " + linha_.dropbox_conta + " " +
           Aspas(linha_.dropbox_conta + linha_.destino + nome);
}

// A missing copy is silent unless the removal left an error text; the text is then logged in the
// same words as a failed removal.
std::string DestinoDropbox::LinhaAusente(const std::string& nome) const {
    return erroRemocao_.empty() ? std::string() : LinhaNaoRemovida(nome);
}

std::string DestinoDropbox::LinhaCicloNaoRemovido(const std::string& nome) const {
    return "Erro ao remover o Arquivo antigo do Dropbox: " + linha_.dropbox_conta + " " +
           Aspas(linha_.dropbox_conta + linha_.destino + nome) + " " + erroRemocao_;
}

std::string DestinoDropbox::LinhaCicloAusente(const std::string&) const {
    return erroRemocao_.empty() ? std::string() : "Erro ao excluir o arquivo antigo: " + erroRemocao_;
}

// The checks run from cheap to costly: local file, account, then transfer. Each failure writes its
// line before returning false, as the caller adds none for it. RegistraAntesDoNome is not called
// because the upload has no rename step here.
bool DestinoDropbox::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const std::string erroEnvio = "Erro no envio ao Dropbox para o destino: " + Aspas(NomeLog());
    painel.AdicionaLinhaFase("Enviando arquivo ao Dropbox para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);

    if (!ArquivoLegivel(arquivo)) {
        painel.AdicionaLinhaFase(erroEnvio + ": " + TextoArquivoIlegivel(arquivo));
        return false;
    }
    const ResultadoNuvem conta = provedor_->VerificaConta();
    if (!conta.ok) {
        painel.AdicionaLinhaFase(
            "Erro ao obter as informações da conta! Acesse o menu \"Ferramentas/Dropbox\" e verifique se o Zel Backup "
            "está vinculado ao DropBox.");
        painel.AdicionaLinha("Detalhes do Erro: " + conta.erro);
        RolaEProcessa(painel);
        return false;
    }
    const ResultadoNuvem envio = provedor_->Envia(arquivo, linha_.destino);
    if (!envio.ok) {
        // Only a lost connection and a full account have wording of their own; other failures show
        // the provider's text.
        switch (envio.falha) {
            case FalhaNuvem::SemConexao:
                painel.AdicionaLinhaFase(erroEnvio + "! Falha de conexão com o serviço do Dropbox.");
                break;
            case FalhaNuvem::SemEspaco: painel.AdicionaLinhaFase(erroEnvio + "! Sem espaço disponível."); break;
            default: painel.AdicionaLinhaFase(erroEnvio + ": " + envio.erro); break;
        }
        RolaEProcessa(painel);
        return false;
    }
    painel.AdicionaLinhaFase("Arquivo enviado ao Dropbox para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);
    return true;
}

Destino::Remocao DestinoDropbox::Remove(const std::string& nome) {
    return ParaRemocao(provedor_->Remove({linha_.destino, nome, ""}, erroRemocao_));
}

// Google Drive.

ChaveDestino DestinoGoogleDrive::Chave() const {
    return {TabelaDestino::Nuvem, linha_.id_tarefa, linha_.id_tarefa_destino_nuvem};
}

std::string DestinoGoogleDrive::NomeLog() const { return linha_.google_conta + RemoveAcentos(linha_.destino); }

std::string DestinoGoogleDrive::LinhaRemovida(const std::string& nome) const {
    return "Arquivo antigo removido do Google Drive: " + Aspas(nome);
}

std::string DestinoGoogleDrive::LinhaNaoRemovida(const std::string& nome) const {
    return "Erro ao remover arquivo antigo do Google Drive: " + Aspas(nome) + " " + erroRemocao_;
}

bool DestinoGoogleDrive::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const std::string erroEnvio = "Erro no envio ao Google Drive para o destino: " + Aspas(NomeLog());
    painel.AdicionaLinhaFase("Enviando arquivo ao Google Drive para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);

    // Without the cloud program nothing can be sent, so this is settled before the archive is
    // opened or the provider called.
    if (!fs::is_regular_file(CaminhoProgramaNuvem(contexto.pastaPrograma))) {
        painel.AdicionaLinhaFase(erroEnvio + " " + kProgramaNuvemAusente);
        return false;
    }
    if (!ArquivoLegivel(arquivo)) {
        painel.AdicionaLinhaFase(erroEnvio + " " + TextoArquivoIlegivel(arquivo));
        return false;
    }
    const ResultadoNuvem envio = provedor_->Envia(arquivo, linha_.google_folder_id);
    if (!envio.ok) {
        painel.AdicionaLinhaFase(erroEnvio + " " + envio.erro + ".");
        RolaEProcessa(painel);
        return false;
    }
    painel.AdicionaLinhaFase("Arquivo enviado ao Google Drive para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);
    // Set only after a successful send. It is the id by which the copy can be deleted later, since
    // Remove passes an id and not just a name.
    idCopia_ = envio.info;
    return true;
}

// The id comes from the rows of this destination with that file name. The loop does not stop at
// the first match, so the last one counts: rows with ids "A" and then "B" give "B".
Destino::Remocao DestinoGoogleDrive::Remove(const std::string& nome) {
    std::string id;
    for (const LinhaTarefaArquivo& copia : copias_)
        if (copia.id_tarefa_destino_nuvem == linha_.id_tarefa_destino_nuvem && copia.nomearquivobkp == nome)
            id = copia.google_file_id;
    // Without a file id there is nothing the provider could delete: the row stays as it is.
    if (id.empty()) return Remocao::Ignorada;
    return ParaRemocao(provedor_->Remove({linha_.destino, nome, id}, erroRemocao_));
}

}  // namespace zel
