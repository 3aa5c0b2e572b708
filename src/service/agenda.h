#pragma once
// The scheduler's view of the clock: which minute a tick falls in, and whether that minute is still to be handled.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// A moment in local time.
struct MomentoLocal {
    int64_t minuto = 0;      // minutes of the local date and time counted from 1970-01-01 00:00
    int segundo = 0;         // 0..60
    int diaSemana = 1;       // 1 = Sunday .. 7 = Saturday
    std::string horaMinuto;  // "hh:nn"
};

MomentoLocal LeMomentoLocal(std::chrono::system_clock::time_point momento);

// "dom", "seg", "ter", "qua", "qui", "sex" or "sab" for 1..7.
std::string ColunaDiaSemana(int diaSemana);

// Each minute is handled once, by the first tick that sees it, whatever its seconds. Minutes skipped while the
// machine slept are not replayed. A clock set back a little (a minute already handled comes again) is ignored; a
// clock set back by more than kRecuoMaximo starts the count again.
class ControleMinutos {
public:
    static constexpr int64_t kRecuoMaximo = 120;  // minutes

    // True when the tick's minute is to be handled now (it is then taken as handled). The very first tick handles
    // its minute only at its second 00: a minute under way when the service starts may already have been handled.
    bool NovoMinuto(const MomentoLocal& agora);

private:
    std::optional<int64_t> ultimo_;
};

// The runner's command line for the due tasks: the program by absolute path, the ids joined by ",", "S", the
// time and the weekday. Throws std::invalid_argument when an id is not a decimal integer.
std::vector<std::string> ComandoExecutaTarefas(const std::string& pastaPrograma, const std::vector<std::string>& ids,
                                               const std::string& horaMinuto, int diaSemana);

}  // namespace zel
