#include "shared/atualizacao_instalador.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/descritor.h"
#include "shared/assinatura.h"
#include "shared/comparacao_versao.h"
#include "shared/files.h"
#include "shared/text.h"

namespace zel {

VerificacaoAtualizacao VerificaAtualizacaoDisponivel(const AcessoApi& api, const std::string& chavesEditor,
                                                     const std::string& versaoLocal, Espera& espera) {
    using R = VerificacaoAtualizacao::Resultado;
    VerificacaoAtualizacao v;
    if (versaoLocal == "0.0.0.0") {
        v.resultado = R::Mensagem;
        v.mensagem = "Não conseguimos determinar a versão local, por favor verifique se o Zel Backup está atualizado.";
        return v;
    }
    const VersaoPublicada publicada = ConsultaVersaoPublicada(api, versaoLocal, espera);
    if (publicada.success == "false" && !publicada.error.empty() && publicada.error != "null") {
        v.resultado = R::Mensagem;
        v.mensagem = "Erro de conexão: " + publicada.error;
        return v;
    }
    if (publicada.success == "true") {
        if (!VersaoMaisNova(publicada.versao, versaoLocal)) {
            v.resultado = R::Atualizado;
            v.mensagem = "O aplicativo está atualizado!";
            return v;
        }
        v.resultado = R::Mensagem;
        std::string erro;
        if (LeChavesEditor(chavesEditor, erro).empty()) {
            v.mensagem = "Atualização não permitida: " + erro;
            return v;
        }
        const std::string motivo = ValidaArquivoPublicado(publicada.instalador);
        if (!motivo.empty()) {
            v.mensagem = "A versão " + publicada.versao + " não pode ser baixada: " + motivo;
            return v;
        }
        v.resultado = R::Disponivel;
        v.oferta = {publicada.versao, publicada.instalador};
        return v;
    }
    if (!publicada.texto.empty()) {
        v.resultado = R::Mensagem;
        v.mensagem = publicada.texto;
    }
    return v;
}

InstaladorAtualizacao::InstaladorAtualizacao(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes)
    : oferta_(std::move(oferta)), chavesEditor_(ajustes.editorChavePublica),
      caCertificados_(ajustes.caCertificados), userAgent_(ajustes.userAgent) {}

ResultadoDownload InstaladorAtualizacao::Baixa(std::function<void(uint64_t, uint64_t)> progresso,
                                               const std::atomic<bool>* cancelado) {
    Apaga();
    ResultadoDownload r;
    std::string erroChaves;
    const std::vector<std::string> chaves = LeChavesEditor(chavesEditor_, erroChaves);
    if (chaves.empty()) {
        r.erro = erroChaves;
        return r;
    }
    if (!LeVersao(oferta_.versao)) {
        r.erro = "Versão inválida: " + UmaLinha(oferta_.versao);
        return r;
    }
    // A folder of its own, made new (mkdtemp never reuses a name nor follows a link), for a file made new in it.
    std::string modelo = PegaTempDir() + "zelbackup-instalador-XXXXXX";
    if (::mkdtemp(modelo.data()) == nullptr) {
        r.erro = std::string("Não foi possível criar a pasta do instalador: ") + std::strerror(errno);
        return r;
    }
    char real[PATH_MAX];
    pasta_ = ::realpath(modelo.c_str(), real) ? real : modelo;
    arquivo_ = pasta_ + "/zelbackup_" + oferta_.versao + ".deb";
    Descritor fd(::open(arquivo_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Aberto()) {
        r.erro = std::string("Não foi possível criar o arquivo do instalador: ") + std::strerror(errno);
        Apaga();
        return r;
    }
    OpcoesDownload opcoes;
    opcoes.caCertificados = caCertificados_;
    opcoes.userAgent = userAgent_;
    opcoes.progresso = std::move(progresso);
    opcoes.cancelado = cancelado;
    r = BaixaArquivoAssinado(oferta_.instalador, kTipoInstalador, oferta_.versao, chaves, fd.get(), opcoes);
    if (r.ok && (::fsync(fd.get()) != 0 || fd.Fecha() != 0)) {
        r.ok = false;
        r.erro = std::string("Erro ao gravar o instalador: ") + std::strerror(errno);
    }
    if (!r.ok) Apaga();
    return r;
}

bool InstaladorAtualizacao::Baixado() const { return !arquivo_.empty() && ArquivoExiste(arquivo_); }

std::string InstaladorAtualizacao::Confere() const {
    std::string erro;
    const std::vector<std::string> chaves = LeChavesEditor(chavesEditor_, erro);
    if (chaves.empty()) return erro;
    Descritor fd(arquivo_.empty() ? -1 : ::open(arquivo_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Aberto()) return "O arquivo não foi encontrado.";
    return ConfereArquivoAssinado(fd.get(), oferta_.instalador, kTipoInstalador, oferta_.versao, chaves);
}

std::string InstaladorAtualizacao::Inicia(LancadorProcessos& lancador) const {
    const std::string erro = Confere();
    if (!erro.empty()) return erro;
    try {
        lancador.Inicia(ComandoInstalador(arquivo_));
    } catch (const std::exception& e) {
        return UmaLinha(e.what());
    }
    return "";
}

void InstaladorAtualizacao::Apaga() {
    if (!arquivo_.empty()) ::unlink(arquivo_.c_str());
    if (!pasta_.empty()) ::rmdir(pasta_.c_str());
    arquivo_.clear();
    pasta_.clear();
}

std::vector<std::string> ComandoInstalador(const std::string& arquivo) {
    return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", arquivo};
}

}  // namespace zel
