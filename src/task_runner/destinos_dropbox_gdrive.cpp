#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "shared/contas_nuvem.h"
#include "shared/json.h"
#include "shared/text.h"
#include "shared/data_module.h"
#include "task_runner/compactacao.h"
#include "task_runner/destinos_nuvem.h"
#include "task_runner/nuvem_comum.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

bool Vazio(const std::string& valor) { return valor.empty() || valor == "null"; }

bool Inteiro64(const std::string& texto, int64_t& valor) {
    if (texto.empty() || texto.size() > 18) return false;
    for (char c : texto)
        if (c < '0' || c > '9') return false;
    valor = std::stoll(texto);
    return true;
}

void RolaEProcessa(PainelExecucao& painel) {
    painel.RolaParaFim();
    painel.ProcessaMensagens();
}

}  // namespace

int64_t DropboxObtemEspacoDisponivel(ContextoExecucao& contexto, const std::string& token) {
    const AjustesInstalacao& ajustes = contexto.ajustes;
    for (int tentativa = 1; tentativa <= 10; ++tentativa) {
        if (tentativa >= 3) contexto.espera.Dorme(std::chrono::milliseconds(10000));
        const RespostaBearer r =
            PostBearer(ajustes.nuvem.dropboxApi + "/2/users/get_space_usage", token, "", ajustes);
        if (!r.respondeu || r.status != 200) continue;
        std::string alocacao, alocado, usado;
        GetJSONValue(r.corpo, "allocation", alocacao);
        GetJSONValue(alocacao, "allocated", alocado);
        GetJSONValue(r.corpo, "used", usado);
        int64_t a = 0, u = 0;
        if (Inteiro64(alocado, a) && Inteiro64(usado, u)) return a - u;
    }
    return -1;
}

bool DropboxFileExists(const AjustesInstalacao& ajustes, const std::string& caminho, const std::string& token,
                       std::string& erro) {
    const std::string corpo = nlohmann::json{{"path", RemoveAcentos(caminho)},
                                             {"include_media_info", false},
                                             {"include_deleted", false},
                                             {"include_has_explicit_shared_members", false}}
                                  .dump();
    const RespostaBearer r =
        PostBearer(ajustes.nuvem.dropboxApi + "/2/files/get_metadata", token, corpo, ajustes);
    if (!r.respondeu) {
        erro = TrocaQuebrasPorEspaco(r.erro);
        return false;
    }
    if (r.status == 409) {
        erro = "O arquivo não foi encontrado no DropBox " + Aspas(r.linhaStatus);
        return false;
    }
    if (r.status >= 400) {
        erro = r.linhaStatus;
        return false;
    }
    std::string tamanho;
    GetJSONValue(r.corpo, "size", tamanho);
    int64_t n = 0;
    if (!Inteiro64(tamanho, n)) {
        erro = "Resposta sem o tamanho do arquivo.";
        return false;
    }
    return n > 0;
}

// Dropbox.

ChaveDestino DestinoDropbox::Chave() const {
    return {TabelaDestino::Nuvem, linha_.id_tarefa, linha_.id_tarefa_destino_nuvem};
}

std::string DestinoDropbox::NomeLog() const { return linha_.dropbox_conta + RemoveAcentos(linha_.destino); }

std::string DestinoDropbox::LinhaRemovida(const std::string& nome) const {
    return "Arquivo antigo removido do Dropbox: " + Aspas(CopiaLog(nome));
}

std::string DestinoDropbox::LinhaNaoRemovida(const std::string& nome) const {
    return "Erro ao remover arquivo antigo do Dropbox: " + Aspas(CopiaLog(nome)) + " " + erroRemocao_;
}

std::string DestinoDropbox::LinhaCicloRemovido(const std::string& nome) const {
    return "Arquivo antigo removido do Dropbox: " + linha_.dropbox_conta + " " +
           Aspas(linha_.dropbox_conta + linha_.destino + nome);
}

bool DestinoDropbox::Envia(ContextoExecucao& contexto, const std::string& arquivo) {
    PainelExecucao& painel = contexto.painel;
    ajustes_ = &contexto.ajustes;
    const std::string erroEnvio = "Erro no envio ao Dropbox para o destino: " + Aspas(NomeLog());
    painel.AdicionaLinhaFase("Enviando arquivo ao Dropbox para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);

    if (!ArquivoLegivel(arquivo)) {
        painel.AdicionaLinhaFase(erroEnvio + ": " + TextoArquivoIlegivel(arquivo));
        return false;
    }

    // The stored token may be taken directly; else it is exchanged through the vendor service.
    std::string token = linha_.access_token, refresh = linha_.access_token, erro, email;
    DropboxGetCurrentAccount(contexto.ajustes, token, erro, email);
    if (email.empty()) {
        const std::string conta = linha_.dropbox_conta;
        const std::string idComputador = contexto.dm.IdComputador();
        ContextoExecucao& c = contexto;
        std::string acesso;
        DropboxGetAccessToken(AcessoApiDe(contexto.ajustes), contexto.espera, conta, linha_.access_token, refresh,
                              acesso, [&c, &conta, &idComputador](const std::string& novo) {
                                  std::string erroBanco;
                                  ScriptSQLFiredac(c,
                                                   "update tb_dropbox_contas set dropbox_token = ? where "
                                                   "id_computador = ? and dropbox_conta = ?",
                                                   {novo, idComputador, conta}, erroBanco);
                              });
        token = acesso;
        if (!token.empty()) DropboxGetCurrentAccount(contexto.ajustes, token, erro, email);
    }
    if (email.empty()) {
        painel.AdicionaLinhaFase(
            "Erro ao obter as informações da conta! Acesse o menu \"Ferramentas/Dropbox\" e verifique se o Zel Backup "
            "está vinculado ao DropBox.");
        painel.AdicionaLinha("Detalhes do Erro: " + TrocaQuebrasPorEspaco(erro));
        RolaEProcessa(painel);
        return false;
    }

    const int64_t livre = DropboxObtemEspacoDisponivel(contexto, token);
    if (livre == -1) {
        painel.AdicionaLinhaFase(erroEnvio + "! Falha de conexão com o serviço do Dropbox.");
        RolaEProcessa(painel);
        return false;
    }
    if (TamanhoArquivoBytes(arquivo) > livre) {
        painel.AdicionaLinhaFase(erroEnvio + "! Sem espaço disponível.");
        RolaEProcessa(painel);
        return false;
    }

    const SaidaProgramaNuvem saida = ExecutaProgramaNuvem(
        contexto,
        {"dropbox", "U", fs::path(arquivo).filename().string(), arquivo, RemoveAcentos(linha_.destino),
         linha_.dropbox_conta, SerialHd(), PrimeiroMacNuvem()},
        refresh);
    if (saida.sucesso != "true") {
        painel.AdicionaLinhaFase(erroEnvio + ": " +
                                 TrocaQuebrasPorEspaco(Vazio(saida.erro) ? saida.texto : saida.erro));
        RolaEProcessa(painel);
        return false;
    }
    painel.AdicionaLinhaFase("Arquivo enviado ao Dropbox para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);
    acesso_ = token;
    return true;
}

Destino::Remocao DestinoDropbox::Remove(const std::string& nome) {
    erroRemocao_.clear();
    if (!ajustes_ || acesso_.empty()) return Remocao::Falhou;
    const std::string caminho = linha_.destino + nome;
    std::string erro;
    if (!DropboxFileExists(*ajustes_, caminho, acesso_, erro)) {
        // Not there (409) is a copy already gone; any other failure is a failed removal.
        if (erro.rfind("O arquivo não foi encontrado", 0) == 0) return Remocao::Ausente;
        erroRemocao_ = erro;
        return Remocao::Falhou;
    }
    if (DropboxDelete(*ajustes_, caminho, acesso_, erro)) return Remocao::Removida;
    erroRemocao_ = erro;
    return Remocao::Falhou;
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
    contexto_ = &contexto;
    const std::string erroEnvio = "Erro no envio ao Google Drive para o destino: " + Aspas(NomeLog());
    painel.AdicionaLinhaFase("Enviando arquivo ao Google Drive para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);

    if (!fs::is_regular_file(CaminhoProgramaNuvem(contexto))) {
        painel.AdicionaLinhaFase(erroEnvio + " Executável zelbackupcloud.exe não encontrado.");
        return false;
    }
    if (!ArquivoLegivel(arquivo)) {
        painel.AdicionaLinhaFase(erroEnvio + " " + TextoArquivoIlegivel(arquivo));
        return false;
    }
    const SaidaProgramaNuvem saida = ExecutaProgramaNuvem(
        contexto, {"gdrive", "U", fs::path(arquivo).filename().string(), arquivo, linha_.google_folder_id},
        linha_.access_token);
    if (saida.sucesso != "true") {
        painel.AdicionaLinhaFase(erroEnvio + " " +
                                 TrocaQuebrasPorEspaco(Vazio(saida.erro) ? saida.texto : saida.erro) + ".");
        RolaEProcessa(painel);
        return false;
    }
    painel.AdicionaLinhaFase("Arquivo enviado ao Google Drive para o destino: " + Aspas(NomeLog()));
    RolaEProcessa(painel);
    idCopia_ = Vazio(saida.info) ? std::string() : saida.info;
    return true;
}

Destino::Remocao DestinoGoogleDrive::Remove(const std::string& nome) {
    erroRemocao_.clear();
    std::string id;
    for (const LinhaTarefaArquivo& copia : copias_)
        if (copia.id_tarefa_destino_nuvem == linha_.id_tarefa_destino_nuvem && copia.nomearquivobkp == nome)
            id = copia.google_file_id;
    // Without a file id there is nothing the provider could delete.
    if (id.empty() || !contexto_) return Remocao::Ausente;
    const SaidaProgramaNuvem saida = ExecutaProgramaNuvem(*contexto_, {"gdrive", "D", id, "", ""}, linha_.access_token);
    if (saida.sucesso == "true") return Remocao::Removida;
    erroRemocao_ = TrocaQuebrasPorEspaco(Vazio(saida.erro) ? saida.texto : saida.erro);
    return Remocao::Falhou;
}

}  // namespace zel
