/*
 * Controls the program's systemd unit by running systemctl. The queries parse what "systemctl
 * show" prints, while the commands go through Systemctl, which turns the exit status into a
 * ResultadoServico. Installing writes the unit file from a template, reloads systemd and then
 * enables the unit; removing disables it, deletes the file and reloads. ControleServico hands
 * callers one shared control, which DefineControleServico can replace.
 */
#include "platform/controle_servico.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/capture.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/unidade_servico.h"

namespace zel {
namespace {

const std::string kUnidade = std::string(kNomeServico) + ".service";

// "Chave=valor" lines of systemctl show.
std::map<std::string, std::string> Propriedades(const std::string& saida) {
    std::map<std::string, std::string> valores;
    std::istringstream linhas(saida);
    std::string linha;
    while (std::getline(linhas, linha)) {
        // Splits at the first "=", so a value may contain more of them: "A=b=c" gives the key "A"
        // and the value "b=c". A line without one is skipped.
        const auto igual = linha.find('=');
        if (igual != std::string::npos) valores[linha.substr(0, igual)] = linha.substr(igual + 1);
    }
    return valores;
}

bool LeArquivoUnidade(const std::string& arquivo, std::string& texto) {
    std::ifstream entrada(arquivo, std::ios::binary);
    if (!entrada) return false;
    std::ostringstream conteudo;
    conteudo << entrada.rdbuf();
    texto = conteudo.str();
    return true;
}

bool GravaArquivoUnidade(const std::string& arquivo, const std::string& texto) {
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    if (!saida) return false;
    saida << texto;
    // The flush brings out write errors, such as a full disk, before success is reported.
    return static_cast<bool>(saida.flush());
}

std::string SemQuebraFinal(std::string texto) {
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
    return texto;
}

}  // namespace

ServiceControlSystemd::ServiceControlSystemd(std::string pastaPrograma, std::string pastaUnidades, std::string systemctl)
    : pastaPrograma_(std::move(pastaPrograma)), pastaUnidades_(std::move(pastaUnidades)),
      systemctl_(std::move(systemctl)) {
    // One final slash is dropped, so "/opt/x/" enters the unit text as "/opt/x".
    if (!pastaPrograma_.empty() && pastaPrograma_.back() == '/') pastaPrograma_.pop_back();
}

ResultadoServico ServiceControlSystemd::Systemctl(const std::vector<std::string>& argumentos) {
    std::vector<std::string> argv{systemctl_};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    const ResultadoProcesso r = ExecutaAguardando(argv);
    if (!r.iniciado) return {false, "Não foi possível executar " + systemctl_ + ": " + std::strerror(r.erro)};
    // systemctl ran but failed, so its own output, without the final line break, becomes the
    // message.
    if (r.codigoSaida != 0) return {false, SemQuebraFinal(r.saida)};
    return {true, SemQuebraFinal(r.saida)};
}

// A systemctl that cannot run, or an answer without the unit loaded, reads as not installed.
int ServiceControlSystemd::Estado() {
    std::string saida;
    PegarSaidaDOS({systemctl_, "show", kUnidade, "--property=LoadState,ActiveState"}, saida);
    auto p = Propriedades(saida);
    // Indexing the map creates an empty value for a missing key, so empty output ends here too.
    if (p["LoadState"] != "loaded") return kServicoNaoInstalado;
    const std::string& ativo = p["ActiveState"];
    if (ativo == "active" || ativo == "reloading") return kServicoExecutando;
    if (ativo == "activating") return kServicoIniciando;
    if (ativo == "deactivating") return kServicoParando;
    return kServicoParado;  // inactive, failed
}

std::string ServiceControlSystemd::Conta() {
    std::string saida;
    ExecutaComandoRetornoStr(systemctl_, {"show", kUnidade, "--property=LoadState,User"}, saida);
    auto p = Propriedades(saida);
    if (p["LoadState"] != "loaded") return "";
    const std::string usuario = p["User"];
    // Without a User setting systemd runs a system service as root; both cases take the Windows
    // name that the status texts recognise as the system account.
    return usuario.empty() || usuario == "root" ? "LocalSystem" : usuario;
}

ResultadoServico ServiceControlSystemd::Inicia() { return Systemctl({"start", kUnidade}); }

ResultadoServico ServiceControlSystemd::Para() { return Systemctl({"stop", kUnidade}); }

std::string ServiceControlSystemd::TextoUnidade(const std::string& usuario) const {
    std::string texto = kModeloUnidadeServico;
    const std::string marca = "@ZEL_INSTALL_DIR@";
    // The search resumes after the inserted path, so a path that held the marker itself would not
    // be replaced again without end.
    for (auto p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + pastaPrograma_.size()))
        texto.replace(p, marca.size(), pastaPrograma_);
    if (!usuario.empty()) {
        const auto servico = texto.find("[Service]\n");
        // 10 is the length of "[Service]" plus its line break, so the new line lands directly
        // under that heading.
        if (servico != std::string::npos) texto.insert(servico + 10, "User=" + usuario + "\n");
    }
    return texto;
}

ResultadoServico ServiceControlSystemd::Instala(const std::string& usuario) {
    if (!usuario.empty()) {
        // Only an existing local account, named by plain characters, reaches the unit file.
        const bool nomeValido = usuario.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                          "0123456789._-") == std::string::npos &&
                                usuario[0] != '-';
        if (!nomeValido || getpwnam(usuario.c_str()) == nullptr)
            return {false, "Usuário não encontrado: " + usuario};
    }
    // In a unit file "%" starts a specifier, "$" a variable in a command line, and a space
    // separates arguments, so a path holding one of them would be read as something else.
    if (pastaPrograma_.find_first_of("\n\r\"\\ %$") != std::string::npos)
        return {false, "A pasta do programa não pode conter espaços ou caracteres especiais: " + pastaPrograma_};
    // Nothing is written unless systemd answers: without it the unit file would stay behind, installed for nobody.
    if (ResultadoServico r = Systemctl({"show", "--property=Version"}); !r.ok)
        return {false, "O gerenciador de serviços (systemd) não está disponível: " + r.mensagem};
    const std::string arquivo = pastaUnidades_ + "/" + kUnidade;
    std::string anterior;
    // The old text is kept so that a failed step below can put it back; existia tells an empty old
    // file from no file.
    const bool existia = LeArquivoUnidade(arquivo, anterior);
    if (!GravaArquivoUnidade(arquivo, TextoUnidade(usuario)))
        return {false, "Não foi possível gravar " + arquivo + ": " + std::strerror(errno)};
    ResultadoServico r = Systemctl({"daemon-reload"});
    // systemd must have read the new file before the unit is enabled. Enabling does not start the
    // service, which is left to Inicia.
    if (r.ok) r = Systemctl({"enable", kUnidade});
    if (!r.ok) {
        // A failed installation leaves the folder as it found it.
        if (existia)
            GravaArquivoUnidade(arquivo, anterior);
        else
            ::unlink(arquivo.c_str());
        // This reload makes systemd drop the text just withdrawn. Its result is ignored, so r
        // still tells of the first failure.
        Systemctl({"daemon-reload"});
    }
    return r;
}

ResultadoServico ServiceControlSystemd::Remove() {
    // With --now the service is stopped as well, before its file goes. A failure ends the removal
    // with the file still in place.
    ResultadoServico r = Systemctl({"disable", "--now", kUnidade});
    if (!r.ok) return r;
    const std::string arquivo = pastaUnidades_ + "/" + kUnidade;
    // A file already gone counts as removed, and the reload still follows.
    if (::unlink(arquivo.c_str()) != 0 && errno != ENOENT)
        return {false, "Não foi possível remover " + arquivo + ": " + std::strerror(errno)};
    return Systemctl({"daemon-reload"});
}

namespace {
// The replacement control, null until one is set. Being a static inside a function, it does not
// depend on the initialization order of other files.
ServiceControl*& ControleDefinido() {
    static ServiceControl* controle = nullptr;
    return controle;
}
}  // namespace

// The systemd control is built at the first call that finds no replacement, and the same object
// serves later calls.
ServiceControl& ControleServico() {
    if (ControleDefinido()) return *ControleDefinido();
    static ServiceControlSystemd systemd(PastaPrograma());
    return systemd;
}

// Null brings the systemd control back. The object is not owned here, so it must outlive its use.
void DefineControleServico(ServiceControl* controle) { ControleDefinido() = controle; }

}  // namespace zel
