/*
 * Finds out whether a newer version is published, downloads its installer, starts it and clears up
 * what earlier downloads left. An offer from the version check feeds an InstaladorAtualizacao,
 * whose download goes into a fresh folder under the temporary root. Starting it checks the file on
 * disk again before launching the install command. From then on the object no longer deletes the
 * file, because the launched process still needs it, and the later sweep of old folders removes it
 * instead.
 */
#include "shared/atualizacao_instalador.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/descritor.h"
#include "platform/pasta_segura.h"
#include "shared/assinatura.h"
#include "shared/files.h"
#include "shared/text.h"

namespace zel {
namespace {
// Shared by the download, which creates folders with this prefix, and the sweep, which recognises
// them by it; changing it leaves folders with the former prefix behind.
constexpr const char* kPrefixoPastaInstalador = "zelbackup-instalador-";
constexpr auto kIdadeSobraInstalador = std::chrono::hours(1);
}  // namespace

VerificacaoAtualizacao VerificaAtualizacaoDisponivel(const AcessoApi& api, const std::string& chavesEditor,
                                                     const std::string& versaoLocal, Espera& espera,
                                                     RegraVersao regra) {
    using R = VerificacaoAtualizacao::Resultado;
    VerificacaoAtualizacao v;
    // This value is treated as an undetermined local version, and the function returns before
    // making any query.
    if (versaoLocal == "0.0.0.0") {
        v.resultado = R::Mensagem;
        v.mensagem = "Não conseguimos determinar a versão local, por favor verifique se o Zel Backup está atualizado.";
        return v;
    }
    const VersaoPublicada publicada = ConsultaVersaoPublicada(api, versaoLocal, espera);
    // The fields are compared as text, so an error reading "null" counts as no error and falls
    // through to the last case.
    if (publicada.success == "false" && !publicada.error.empty() && publicada.error != "null") {
        v.resultado = R::Mensagem;
        v.mensagem = "Erro de conexão: " + publicada.error;
        return v;
    }
    if (publicada.success == "true") {
        if (!VersaoMaisNova(publicada.versao, versaoLocal, regra)) {
            v.resultado = R::Atualizado;
            v.mensagem = "O aplicativo está atualizado!";
            return v;
        }
        // Set ahead of the two checks so that either early return carries its message; it becomes
        // Disponivel once both have passed.
        v.resultado = R::Mensagem;
        std::string erro;
        // Without a usable key the download would be refused anyway, so the update is not offered.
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
    // Reached when the answer is neither a success nor a failure with an error; without a text, v
    // goes back with its initial result.
    if (!publicada.texto.empty()) {
        v.resultado = R::Mensagem;
        v.mensagem = publicada.texto;
    }
    return v;
}

InstaladorAtualizacao::InstaladorAtualizacao(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes)
    : oferta_(std::move(oferta)), chavesEditor_(ajustes.editorChavePublica),
      caCertificados_(ajustes.caCertificados), userAgent_(ajustes.userAgent), limites_(ajustes.limites) {}

ResultadoDownload InstaladorAtualizacao::Baixa(std::function<void(uint64_t, uint64_t)> progresso,
                                               const std::atomic<bool>* cancelado) {
    // Drops the previous download, so the object holds at most one that has not been handed over.
    Apaga();
    ResultadoDownload r;
    std::string erroChaves;
    const std::vector<std::string> chaves = LeChavesEditor(chavesEditor_, erroChaves);
    if (chaves.empty()) {
        r.erro = erroChaves;
        return r;
    }
    // The version becomes part of the file name below, so it must parse first. Like the key check,
    // this runs before anything is created, and a refusal leaves nothing to remove.
    if (!LeVersao(oferta_.versao)) {
        r.erro = "Versão inválida: " + UmaLinha(oferta_.versao);
        return r;
    }
    // A folder of its own, made new (mkdtemp never reuses a name nor follows a link), for a file made new in it.
    std::string modelo = PegaTempDir() + kPrefixoPastaInstalador + "XXXXXX";
    if (::mkdtemp(modelo.data()) == nullptr) {
        r.erro = std::string("Não foi possível criar a pasta do instalador: ") + std::strerror(errno);
        return r;
    }
    char real[PATH_MAX];
    // Recorded before the file is opened, so that Apaga can remove the folder if the open fails.
    // If the path cannot be resolved, the one mkdtemp filled in is used.
    pasta_ = ::realpath(modelo.c_str(), real) ? real : modelo;
    arquivo_ = pasta_ + "/zelbackup_" + oferta_.versao + ".deb";
    // O_EXCL makes the call fail if the name already exists, and mode 0600 keeps other users from
    // opening the file.
    Descritor fd(::open(arquivo_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Aberto()) {
        r.erro = std::string("Não foi possível criar o arquivo do instalador: ") + std::strerror(errno);
        Apaga();
        return r;
    }
    OpcoesDownload opcoes;
    opcoes.caCertificados = caCertificados_;
    opcoes.userAgent = userAgent_;
    opcoes.limites = limites_;
    opcoes.progresso = std::move(progresso);
    opcoes.cancelado = cancelado;
    r = BaixaArquivoAssinado(oferta_.instalador, kTipoInstalador, oferta_.versao, chaves, fd.get(), opcoes);
    // A write error may surface only at fsync or close, so a download reported as good still
    // becomes a failure here.
    if (r.ok && (::fsync(fd.get()) != 0 || fd.Fecha() != 0)) {
        r.ok = false;
        r.erro = std::string("Erro ao gravar o instalador: ") + std::strerror(errno);
    }
    if (!r.ok) Apaga();
    return r;
}

bool InstaladorAtualizacao::Baixado() const { return !arquivo_.empty() && ArquivoExiste(arquivo_); }

// Does not rely on the result of Baixa: it parses the keys again and reopens the file by path,
// since the content may have changed since the download. An empty text means the file passed,
// which is how Inicia reads it.
std::string InstaladorAtualizacao::Confere() const {
    std::string erro;
    const std::vector<std::string> chaves = LeChavesEditor(chavesEditor_, erro);
    if (chaves.empty()) return erro;
    Descritor fd(arquivo_.empty() ? -1 : ::open(arquivo_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Aberto()) return "O arquivo não foi encontrado.";
    return ConfereArquivoAssinado(fd.get(), oferta_.instalador, kTipoInstalador, oferta_.versao, chaves);
}

std::string InstaladorAtualizacao::Inicia(LancadorProcessos& lancador) {
    const std::string erro = Confere();
    if (!erro.empty()) return erro;
    try {
        lancador.Inicia(ComandoInstalador(arquivo_));
    } catch (const std::exception& e) {
        return UmaLinha(e.what());
    }
    // Set after the launch succeeded; if it threw, the object still owns the file and Apaga can
    // remove it.
    entregue_ = true;
    return "";
}

// The file goes before the folder because rmdir removes only an empty one. Clearing both paths
// makes a second call harmless.
void InstaladorAtualizacao::Apaga() {
    if (entregue_) return;
    if (!arquivo_.empty()) ::unlink(arquivo_.c_str());
    if (!pasta_.empty()) ::rmdir(pasta_.c_str());
    arquivo_.clear();
    pasta_.clear();
}

namespace {

// The entry and everything directly in it are older than limite (a download keeps its file's time fresh).
bool SemUsoDesde(int pasta, const std::string& nome, std::time_t limite) {
    struct stat st {};
    // A folder's time changes when entries are added, not when a file in it grows, so both are
    // examined. With a limit of 10:30, a folder made at 10:00 whose file was written at 11:20 is
    // still in use.
    if (::fstatat(pasta, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_mtime >= limite) return false;
    Descritor dentro(::openat(pasta, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dentro.Aberto()) return false;
    // An entry that vanishes between listing and fstatat also counts as use, and the folder is
    // kept for a later sweep.
    for (const std::string& entrada : NomesNaPasta(dentro.get()))
        if (::fstatat(dentro.get(), entrada.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_mtime >= limite)
            return false;
    return true;
}

}  // namespace

void ApagaInstaladoresAnteriores(std::chrono::system_clock::time_point agora) {
    Descritor temporaria(::open(PegaTempDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temporaria.Aberto()) return;
    // With agora at 15:00 the limit is 14:00, which leaves a package just handed to the install
    // command in place.
    const std::time_t limite = std::chrono::system_clock::to_time_t(agora - kIdadeSobraInstalador);
    for (const std::string& nome : NomesNaPasta(temporaria.get())) {
        if (nome.rfind(kPrefixoPastaInstalador, 0) != 0) continue;
        struct stat st {};
        if (::fstatat(temporaria.get(), nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The temporary root may be shared, so folders of other users are left alone; a symbolic
        // link with a matching name fails S_ISDIR because it was not followed.
        if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && SemUsoDesde(temporaria.get(), nome, limite))
            RemoveEntrada(temporaria.get(), nome);
    }
}

std::vector<std::string> ComandoInstalador(const std::string& arquivo) {
    // apt-get takes an argument as a local package file when it contains a "/", so arquivo must be
    // a path and not a bare name. With -y it does not wait for a confirmation.
    return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", arquivo};
}

}  // namespace zel
