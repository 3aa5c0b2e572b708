/*
 * Runs the Python FTP server as a child process and steers it through files in a temporary folder.
 * The constructor creates the served folder, starts the script and keeps the port it reports.
 * After that, DefineFalhas passes faults in falhas.json, and Comandos reads back what comandos.log
 * holds. Reinicia returns both files and the served folder to an empty state, so one server can
 * serve several tests.
 */
#include "support/ftp_server.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "support/test_files.h"

namespace zel::teste {
namespace fs = std::filesystem;

namespace {

// Debian's interpreter: the one first on PATH may lack pyftpdlib.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

ServidorFtpTeste::ServidorFtpTeste(const std::vector<std::string>& extrasLogin) : pasta_("zel_ftp_") {
    fs::create_directories(Raiz());
    const std::string script = std::string(ZEL_SOURCE_DIR) + "/tests/support/ftp_server.py";
    const std::string log = pasta_ / "servidor.log";
    std::vector<std::string> argumentos{kPython,   script,    "--raiz",   Raiz(), "--pasta",
                                        pasta_.Raiz(), "--usuario", kUsuario, "--senha", kSenha};
    for (const auto& login : extrasLogin) argumentos.insert(argumentos.end(), {"--login", login});
    // A port of zero or below means the start failed; the exception carries the server's log,
    // since the temporary folder goes away with this object.
    porta_ = processo_.Inicia(argumentos, log);
    if (porta_ <= 0) throw std::runtime_error("O servidor FTP de teste não iniciou: " + LeArquivo(log));
}

ServidorFtpTeste::~ServidorFtpTeste() = default;

void ServidorFtpTeste::DefineFalhas(const FalhasFtp& f) {
    // Only faults that are switched on get a key, and the whole file is replaced, so earlier
    // faults do not linger. A default FalhasFtp writes "{}".
    nlohmann::json j = nlohmann::json::object();
    if (f.semMlsd) j["sem_mlsd"] = true;
    if (f.listaWindows) j["estilo_lista"] = "windows";
    if (!f.linhasExtras.empty()) j["linhas_extras"] = f.linhasExtras;
    // The count decides: codigoEnvio is ignored while vezesCodigoEnvio is 0. With 451 and 2 the
    // entry is {"codigo": 451, "vezes": 2}.
    if (f.vezesCodigoEnvio > 0) j["resposta_envio"] = {{"codigo", f.codigoEnvio}, {"vezes", f.vezesCodigoEnvio}};
    if (f.vezesQueda > 0) j["queda_envio"] = {{"bytes", f.quedaAposBytes}, {"vezes", f.vezesQueda}};
    if (f.vezesRecusaExclusao > 0) j["recusa_exclusao"] = {{"vezes", f.vezesRecusaExclusao}};
    if (f.dadosLentos > 0) j["dados_lentos"] = f.dadosLentos;
    if (f.retrSemFim) j["retr_sem_fim"] = true;
    if (f.recusaRenomear) j["recusa_renomear"] = true;
    if (f.recusaListaAposRenomear) j["lista_apos_renomear"] = true;
    if (!f.comandoLento.empty()) j["resposta_lenta"] = {{"comando", f.comandoLento}, {"segundos", f.segundosResposta}};
    if (f.segundosRespostaEnvio > 0)
        j["resposta_envio_lenta"] = {{"segundos", f.segundosRespostaEnvio}, {"vezes", 1}};
    // Renamed into place, so the server never reads half a file.
    EscreveArquivo(pasta_ / "falhas.json.novo", j.dump());
    fs::rename(pasta_ / "falhas.json.novo", pasta_ / "falhas.json");
}

void ServidorFtpTeste::Reinicia() {
    DefineFalhas({});
    // Only the contents go; the root folder itself stays because the running server was started on
    // it.
    for (const auto& entrada : fs::directory_iterator(Raiz())) RemoveArvore(entrada.path().string());
    // With the error code, a log that does not exist yet or cannot be removed raises no exception.
    std::error_code erro;
    fs::remove(pasta_ / "comandos.log", erro);
}

std::vector<std::string> ServidorFtpTeste::Comandos() const {
    std::vector<std::string> linhas;
    std::istringstream texto(LeArquivo(pasta_ / "comandos.log"));
    for (std::string linha; std::getline(texto, linha);) linhas.push_back(linha);
    return linhas;
}

}  // namespace zel::teste
