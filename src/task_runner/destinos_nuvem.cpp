/*
 * Builds the destination object for a cloud row and implements the Amazon S3, own cloud and
 * OneDrive ones. DestinoNuvem resolves the row's kind, gathers account and environment, gets a
 * provider from the factory and wraps it in the matching class. Envia then logs the start, checks
 * that the archive can be read, lets the provider upload it and turns the outcome into log lines.
 * Remove leaves the provider's message in erroRemocao_, which LinhaNaoRemovida prints, so that
 * line must be asked for after the removal it describes and before the next one.
 */
#include "task_runner/destinos_nuvem.h"

#include "platform/system.h"
#include "shared/contas_nuvem.h"
#include "shared/data_module.h"
#include "shared/text.h"
#include "task_runner/nuvem_comum.h"

namespace zel {

namespace {

// The account of a row as its provider takes it; a token the provider's exchange hands back replaces the stored
// one in the account's row.
ContaNuvem ContaDaLinha(ContextoExecucao& contexto, Nuvem nuvem, const LinhaDestinoNuvem& linha) {
    // The token is copied for every kind; the switch adds what identifies the account. Only Amazon
    // S3 also fills the key fields, whose order in the braces must follow the struct's.
    ContaNuvem conta;
    conta.token = linha.access_token;
    switch (nuvem) {
        case Nuvem::Dropbox:
            conta.id = linha.id_dropbox_conta;
            conta.nome = linha.dropbox_conta;
            break;
        case Nuvem::GoogleDrive:
            conta.id = linha.id_google_conta;
            conta.nome = linha.google_conta;
            break;
        case Nuvem::OneDrive:
            conta.id = linha.id_onedrive_conta;
            conta.nome = linha.onedrive_conta;
            break;
        case Nuvem::AmazonS3:
            conta.id = linha.id_amazons3_conta;
            conta.nome = linha.bucket;
            conta.s3 = {linha.accesskeyid, linha.secretaccesskey, linha.region, linha.bucket};
            break;
        // The row supplies no id or name for the own cloud, as its credentials are fetched at the
        // send.
        case Nuvem::ZelBackupCloud: break;
    }
    // A null statement means that the kind stores no renewed token, and aoRenovarToken then stays
    // unset.
    if (const char* sql = SqlTokenRenovado(nuvem)) {
        ContextoExecucao* c = &contexto;
        const std::string nome = conta.nome;
        // The callback runs after this function has returned, so it holds its own copy of the name
        // and a pointer to the run's context, which must outlive the provider. The values go in
        // the order new token, computer id, account name, and the statement must take them in that
        // order.
        conta.aoRenovarToken = [c, sql, nome](const std::string& novo) {
            std::string erro;
            ScriptSQLFiredac(*c, sql, {novo, c->dm.IdComputador(), nome}, erro);
        };
    }
    return conta;
}

}  // namespace

std::unique_ptr<Destino> DestinoNuvem(ContextoExecucao& contexto, const DadosTarefa& dados,
                                      const LinhaDestinoNuvem& linha) {
    const std::optional<Nuvem> nuvem = NuvemDoId(linha.id_nuvem);
    if (!nuvem) return nullptr;
    PainelExecucao* painel = &contexto.painel;
    // The callbacks hold the panel by pointer, so the panel must live as long as the provider that
    // may call them.
    AmbienteNuvem ambiente{contexto.ajustes, contexto.espera, contexto.pastaPrograma,
                           [painel] { painel->ProcessaMensagens(); }, contexto.s3};
    // The uploads move the item bar: the requests that carry the file, and the chunk counters of OneDrive.
    ambiente.progresso.http.inicio = [painel](int64_t tamanho) { painel->IdHTTPNuvemWorkBegin(tamanho); };
    ambiente.progresso.http.andamento = [painel](int64_t bytes) { painel->IdHTTPNuvemWork(bytes); };
    // Only the two counters are set here; the byte callbacks above are what report the amounts
    // sent.
    ambiente.progresso.partes = [painel](int parteAtual, int totalPartes) {
        painel->OneDriveParteAtual = parteAtual;
        painel->OneDriveTotalPartes = totalPartes;
    };
    std::unique_ptr<ProvedorNuvem> provedor =
        FabricaOuPadrao(contexto.fabricaNuvem)(*nuvem, ContaDaLinha(contexto, *nuvem, linha), ambiente);
    // A factory may return no provider; the caller then gets null, just as for an unknown kind,
    // and must test for it.
    if (!provedor) return nullptr;
    switch (*nuvem) {
        case Nuvem::AmazonS3:
        // Both kinds share one class, which asks the provider for its type to choose names,
        // folders and log lines.
        case Nuvem::ZelBackupCloud: return std::make_unique<DestinoS3>(linha, std::move(provedor));
        case Nuvem::Dropbox: return std::make_unique<DestinoDropbox>(linha, std::move(provedor));
        case Nuvem::GoogleDrive:
            // DestinoGoogleDrive keeps a reference to these kept-copy rows, so dados must outlive
            // the destination.
            return std::make_unique<DestinoGoogleDrive>(linha, dados.tarefaArquivos, std::move(provedor));
        case Nuvem::OneDrive: return std::make_unique<DestinoOneDrive>(linha, std::move(provedor));
    }
    return nullptr;
}

Destino::Remocao ParaRemocao(RemocaoNuvem remocao) {
    switch (remocao) {
        case RemocaoNuvem::Removida: return Destino::Remocao::Removida;
        case RemocaoNuvem::Ausente: return Destino::Remocao::Ausente;
        case RemocaoNuvem::Falhou: break;
    }
    // Any value other than Removida or Ausente ends here, so an unexpected result is never read as
    // a copy that is gone.
    return Destino::Remocao::Falhou;
}

// Amazon S3 and the own cloud.

DestinoS3::DestinoS3(const LinhaDestinoNuvem& linha, std::unique_ptr<ProvedorNuvem> provedor)
    : linha_(linha), provedor_(std::move(provedor)) {
    // Done in the body because NuvemPropria reads provedor_, which must be initialised first. For
    // Amazon S3 the name stays empty.
    if (NuvemPropria()) computador_ = NomeComputador();
}

ChaveDestino DestinoS3::Chave() const {
    return {TabelaDestino::Nuvem, linha_.id_tarefa, linha_.id_tarefa_destino_nuvem};
}

std::string DestinoS3::NomeLog() const {
    if (NuvemPropria()) return "Zel Backup Cloud";
    // Accents are dropped for the log only; the upload uses the destination as stored.
    return linha_.bucket + RemoveAcentos(linha_.destino);
}

// No separator is added: "/backup/" and "a.rar" give "/backup/a.rar", so the slash has to come
// from the row.
std::string DestinoS3::CopiaLog(const std::string& nome) const { return linha_.destino + nome; }

std::string DestinoS3::LinhaRemovida(const std::string& nome) const {
    return std::string("Arquivo antigo removido do ") + (NuvemPropria() ? "Zel Backup Cloud" : "Amazon S3") + ": " +
           Aspas(CopiaLog(nome));
}

std::string DestinoS3::LinhaNaoRemovida(const std::string& nome) const {
    std::string linha = std::string("Erro ao remover arquivo antigo do ") +
                        (NuvemPropria() ? "Zel Backup Cloud" : "Amazon S3") + ": " + Aspas(CopiaLog(nome));
    // The provider's message is added only when there is one, which avoids an empty pair of
    // quotes.
    if (!erroRemocao_.empty()) linha += " " + Aspas(erroRemocao_);
    return linha;
}

std::string DestinoS3::LinhaCicloRemovido(const std::string& nome) const {
    if (NuvemPropria()) {
        const std::string prefixo = computador_ + "/";
        // On computer PC1, "PC1/a.rar" is logged as "a.rar"; a name without that prefix is logged
        // whole. Including the slash in the prefix keeps "PC10/a.rar" from being cut.
        return "Arquivo antigo removido do Zel Backup Cloud: " +
               Aspas(nome.compare(0, prefixo.size(), prefixo) == 0 ? nome.substr(prefixo.size()) : nome);
    }
    return "Arquivo antigo removido do Amazon S3: " + Aspas(" " + linha_.bucket + linha_.destino + nome);
}

std::string DestinoS3::NomeCopia(const std::string& nomeArquivo) const {
    // The own cloud's copies carry the computer's folder in their name: "a.rar" becomes
    // "PC1/a.rar". Remove and LinhaCicloRemovido rely on this form.
    return NuvemPropria() ? computador_ + "/" + nomeArquivo : nomeArquivo;
}

bool DestinoS3::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    const bool propria = NuvemPropria();
    // Returns false after logging, so a failing step can log and leave Envia in one statement.
    const auto erroEnvio = [&](const std::string& erro) {
        if (propria) {
            painel.AdicionaLinhaFase("Erro no envio ao Zel Backup Cloud " + Aspas(erro) + ".");
        } else {
            painel.AdicionaLinhaFase("Erro no envio ao Amazon S3 para o destino: " + Aspas(NomeLog()) + " " +
                                     Aspas(erro) + ".");
        }
        painel.RolaParaFim();
        return false;
    };

    painel.AdicionaLinhaFase(propria ? std::string("Enviando arquivo ao Zel Backup Cloud")
                                     : "Enviando arquivo ao Amazon S3 para o destino: " + Aspas(NomeLog()));
    painel.RolaParaFim();
    painel.ProcessaMensagens();

    // Checked before the provider is called, so an unreadable archive is reported as such and not
    // as a cloud error.
    if (!ArquivoLegivel(arquivo)) return erroEnvio(TextoArquivoIlegivel(arquivo));
    const ResultadoNuvem envio = provedor_->Envia(arquivo, propria ? "/" + computador_ + "/" : linha_.destino);
    // Account failures must be tested before the general case below, which would otherwise log
    // them as upload errors.
    if (!envio.ok && envio.falha == FalhaNuvem::Conta) {
        painel.AdicionaLinhaFase("Erro ao obter as informações da conta.");
        painel.AdicionaLinha("Detalhes do Erro: " + envio.erro);
        painel.RolaParaFim();
        return false;
    }
    if (!envio.ok) return erroEnvio(envio.erro);

    painel.AdicionaLinhaFase(propria ? std::string("Arquivo enviado ao Zel Backup Cloud")
                                     : "Arquivo enviado ao Amazon S3 para o destino: " + Aspas(NomeLog()));
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    return true;
}

Destino::Remocao DestinoS3::Remove(const std::string& nome) {
    // The own cloud's names already hold the computer's folder, so the removal starts at the root:
    // "/" with "PC1/a.rar" points to what Envia sent to "/PC1/" as "a.rar".
    return ParaRemocao(provedor_->Remove({NuvemPropria() ? "/" : linha_.destino, nome, ""}, erroRemocao_));
}

// OneDrive.

ChaveDestino DestinoOneDrive::Chave() const {
    return {TabelaDestino::Nuvem, linha_.id_tarefa, linha_.id_tarefa_destino_nuvem};
}

std::string DestinoOneDrive::LinhaRemovida(const std::string& nome) const {
    return "Arquivo antigo removido do OneDrive: " + Aspas(nome);
}

std::string DestinoOneDrive::LinhaNaoRemovida(const std::string& nome) const {
    // The message is appended without a test, so the line ends in two spaces when the provider
    // gave none.
    return "Erro ao remover arquivo antigo do OneDrive: " + Aspas(nome) + "  " + erroRemocao_;
}

bool DestinoOneDrive::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    painel.AdicionaLinhaFase("Enviando arquivo ao OneDrive para o destino: " + Aspas(NomeLog()));
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    // Built once for both failures below. It drops the destination's accents, whereas the start
    // and success lines use NomeLog, which keeps them.
    const std::string erroEnvio =
        "Erro no envio ao OneDrive para o destino: " + Aspas(linha_.onedrive_conta + RemoveAcentos(linha_.destino));
    if (!ArquivoLegivel(arquivo)) {
        painel.AdicionaLinhaFase(erroEnvio + " " + TextoArquivoIlegivel(arquivo));
        return false;
    }
    const ResultadoNuvem envio = provedor_->Envia(arquivo, linha_.destino);
    // Unlike DestinoS3, every failure takes this one path, account problems included, with the
    // provider's text at the end.
    if (!envio.ok) {
        painel.AdicionaLinhaFase(erroEnvio + " " + envio.erro);
        painel.RolaParaFim();
        return false;
    }
    painel.AdicionaLinhaFase("Arquivo enviado ao OneDrive para o destino: " + Aspas(NomeLog()));
    painel.RolaParaFim();
    painel.ProcessaMensagens();
    return true;
}

Destino::Remocao DestinoOneDrive::Remove(const std::string& nome) {
    // OneDrive deletes by path, so the row's folder and the plain name are enough; no stored file
    // id is needed.
    return ParaRemocao(provedor_->Remove({linha_.destino, nome, ""}, erroRemocao_));
}

}  // namespace zel
