/*
 * Wraps ExecutaAguardando in three functions that catch every exception and return the program's
 * output through saida. They differ in what they capture, what runs during the wait and how they
 * tell of a failed start: ExecutaGDrive writes a JSON error, the others leave saida empty.
 */
#include "platform/capture.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace zel {

namespace {

// Each parameter stays one argument, even with spaces in it, since no shell splits the vector.
std::vector<std::string> Argv(const std::string& programa, const std::vector<std::string>& parametros) {
    std::vector<std::string> argv{programa};
    argv.insert(argv.end(), parametros.begin(), parametros.end());
    return argv;
}

std::string TextoErro(int erro) {
    char buffer[256];
    // GNU strerror_r: returns the message (maybe not in buffer).
    return strerror_r(erro, buffer, sizeof buffer);
}

}  // namespace

void ExecutaComandoRetornoStr(const std::string& programa, const std::vector<std::string>& parametros,
                              std::string& saida) {
    try {
        ResultadoProcesso r = ExecutaAguardando(Argv(programa, parametros));
        saida = r.iniciado ? std::move(r.saida) : std::string();
    } catch (...) {
        saida.clear();
    }
}

void ExecutaGDrive(const std::string& programa, const std::vector<std::string>& parametros, std::string& saida,
                   const OpcoesProcesso& opcoes, int* codigoSaida) {
    // Set before anything can throw, so an exception also leaves -1.
    if (codigoSaida) *codigoSaida = -1;
    try {
        ResultadoProcesso r = ExecutaAguardando(Argv(programa, parametros), opcoes);
        if (codigoSaida) *codigoSaida = r.codigoSaida;
        if (r.iniciado) {
            saida = std::move(r.saida);
            return;
        }
        // The program path goes whole in argv[0], so there is no second try with it in quotes.
        const nlohmann::json erro{
            {"error", "Erro ao criar o processo: " + std::to_string(r.erro) + ": " + TextoErro(r.erro)}};
        // The replace handler substitutes invalid UTF-8 in the message, where dump would otherwise
        // throw; the indent of -1 keeps the object on one line.
        saida = erro.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        saida.clear();
    }
}

void PegarSaidaDOS(const std::vector<std::string>& argv, std::string& saida,
                   const std::function<void()>& processaMensagens) {
    try {
        OpcoesProcesso opcoes;
        // Error output stays out of saida, which ServiceControlSystemd::Estado parses as key and
        // value lines.
        opcoes.capturaErros = false;
        opcoes.aoAguardar = processaMensagens;
        ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
        saida = r.iniciado ? std::move(r.saida) : std::string();
    } catch (...) {
        saida.clear();
    }
}

}  // namespace zel
