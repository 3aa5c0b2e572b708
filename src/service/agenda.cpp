/*
 * Turns a clock reading into a local minute, decides whether that minute is still to be handled,
 * and builds the command line that starts its tasks. The scheduler's tick passes the MomentoLocal
 * from LeMomentoLocal to NovoMinuto, which keeps the last handled minute between calls. For a new
 * minute, ColunaDiaSemana names the column to filter the schedule by, and ComandoExecutaTarefas
 * takes the ids found.
 */
#include "service/agenda.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/system.h"
#include "shared/caminhos.h"

namespace zel {

MomentoLocal LeMomentoLocal(std::chrono::system_clock::time_point momento) {
    const std::time_t t = std::chrono::system_clock::to_time_t(momento);
    std::tm local{};
    localtime_r(&t, &local);
    // The local fields read as if they were UTC give a count that follows the wall clock.
    std::tm campos = local;
    const int64_t segundos = static_cast<int64_t>(timegm(&campos));
    MomentoLocal m;
    // Without its seconds the count divides exactly: 1970-01-02 00:01:30 is 86490 s, and (86490 -
    // 30) / 60 = 1441.
    m.minuto = (segundos - local.tm_sec) / 60;
    m.segundo = local.tm_sec;
    m.diaSemana = local.tm_wday + 1;
    char texto[8];
    std::snprintf(texto, sizeof texto, "%02d:%02d", local.tm_hour, local.tm_min);
    m.horaMinuto = texto;
    return m;
}

std::string ColunaDiaSemana(int diaSemana) {
    static const char* kColunas[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sab"};
    if (diaSemana < 1 || diaSemana > 7) throw std::invalid_argument("Dia da semana inválido.");
    return kColunas[diaSemana - 1];
}

bool ControleMinutos::NovoMinuto(const MomentoLocal& agora) {
    if (!ultimo_) {
        ultimo_ = agora.minuto;
        return agora.segundo == 0;
    }
    // After minute 1000, 1001 is new, 1000 down to 880 are not, and 879 is. An hour set back at
    // the end of summer time therefore runs nothing twice.
    const bool novo = agora.minuto > *ultimo_ || agora.minuto < *ultimo_ - kRecuoMaximo;
    if (novo) ultimo_ = agora.minuto;
    return novo;
}

std::vector<std::string> ComandoExecutaTarefas(const std::string& pastaPrograma, const std::vector<std::string>& ids,
                                               const std::string& horaMinuto, int diaSemana) {
    std::string lista;
    for (const auto& id : ids) {
        // Eighteen digits fit a signed 64-bit integer whatever they are.
        const bool decimal = !id.empty() && id.size() <= 18 &&
                             id.find_first_not_of("0123456789") == std::string::npos;
        if (!decimal) throw std::invalid_argument("Código de tarefa inválido na agenda: \"" + id + "\".");
        if (!lista.empty()) lista += ",";
        lista += id;
    }
    const std::string pasta = ComBarra(pastaPrograma);
    if (pasta.empty() || pasta[0] != '/') throw std::invalid_argument("A pasta do programa não é absoluta.");
    return {pasta + NomeArquivoPrograma(kProgramaTarefa), lista, "S", horaMinuto, std::to_string(diaSemana)};
}

}  // namespace zel
