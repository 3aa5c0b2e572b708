/*
 * Starts the transfer program as a child process and turns its mixed output into a result that
 * callers can test. ExecutaProgramaNuvem checks that the executable exists, runs it and hands the
 * captured text and exit status to LeSaidaProgramaNuvem, which looks for the JSON reply in it.
 * MotivoFalhaNuvem then words a failure from that result. No state is kept between runs.
 */
#include "cloud/programa_nuvem.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "cloud/transferencia.h"
#include "platform/capture.h"
#include "platform/system.h"
#include "shared/json.h"
#include "shared/text.h"

namespace zel {

std::string CaminhoProgramaNuvem(const std::string& pastaPrograma) { return pastaPrograma + "zelbackupcloud"; }

std::string PrimeiroMacNuvem() {
    const auto macs = MacAddressLista();
    return macs.empty() ? std::string() : macs.front();
}

namespace {

// Where the first complete JSON object of the text starts and ends (npos when there is none). Each "{" is tried in
// turn: the stream read stops at the end of the first value, so what follows it does not matter.
std::pair<std::size_t, std::size_t> PrimeiroObjetoJson(const std::string& texto) {
    std::istringstream entrada(texto);
    for (std::size_t inicio = texto.find('{'); inicio != std::string::npos; inicio = texto.find('{', inicio + 1)) {
        // A failed parse can leave the stream in an error or end state, in which the next seek or
        // read would fail.
        entrada.clear();
        entrada.seekg(static_cast<std::streamoff>(inicio));
        nlohmann::json objeto;
        try {
            entrada >> objeto;
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        // The end is exclusive: in 'aviso {"a":1} x' the object starts at 6 and ends at 13, so the
        // caller cuts 13 - 6 = 7 characters.
        return {inicio, static_cast<std::size_t>(entrada.tellg())};
    }
    return {std::string::npos, std::string::npos};
}

}  // namespace

SaidaProgramaNuvem LeSaidaProgramaNuvem(const std::string& saidaPrograma, int codigoSaida) {
    SaidaProgramaNuvem saida;
    const auto [inicio, fim] = PrimeiroObjetoJson(saidaPrograma);
    if (inicio != std::string::npos) {
        saida.texto = saidaPrograma.substr(inicio, fim - inicio);
        // The members are kept as text, which is why callers compare sucesso with "true"; one that
        // is not read must not pass for success.
        GetJSONValue(saida.texto, "success", saida.sucesso);
        GetJSONValue(saida.texto, "error", saida.erro);
        GetJSONValue(saida.texto, "info", saida.info);
        return saida;
    }
    saida.texto = saidaPrograma;
    while (!saida.texto.empty() && (saida.texto.back() == '\n' || saida.texto.back() == '\r')) saida.texto.pop_back();
    // Blank output would give the user an empty reason, so the exit status is reported in its
    // place.
    if (saida.texto.find_first_not_of(" \t\r\n") == std::string::npos)
        saida.texto = "O zelbackupcloud terminou sem resposta (código de saída " + std::to_string(codigoSaida) + ").";
    return saida;
}

SaidaProgramaNuvem ExecutaProgramaNuvem(const std::string& pastaPrograma, const std::vector<std::string>& argumentos,
                                        const std::string& token, const std::function<void()>& aoAguardar) {
    const std::string programa = CaminhoProgramaNuvem(pastaPrograma);
    if (!std::filesystem::is_regular_file(programa)) {
        SaidaProgramaNuvem saida;
        saida.texto = saida.erro = kProgramaNuvemAusente;
        saida.semPrograma = true;
        return saida;
    }
    OpcoesProcesso opcoes;  // standard error on the pipe too: a program that fails early says why
    // The token stays out of the arguments, which process listings can show.
    opcoes.ambiente[nuvem::kVariavelToken] = token;
    opcoes.aoAguardar = aoAguardar;
    std::string texto;
    // Starts at -1 so that the text built from it has a defined number even if no status is
    // stored.
    int codigoSaida = -1;
    ExecutaGDrive(programa, argumentos, texto, opcoes, &codigoSaida);
    return LeSaidaProgramaNuvem(texto, codigoSaida);
}

std::string MotivoFalhaNuvem(const SaidaProgramaNuvem& saida) {
    return UmaLinha(VazioOuNulo(saida.erro) ? saida.texto : saida.erro);
}

}  // namespace zel
