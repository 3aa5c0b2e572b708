#pragma once
// ObtemLog: one pass over log.log. Every new start or end line becomes a notification; when more came at once than
// a pass shows, the ends of runs with errors go first, then the newest other lines, and one more notification
// counts the lines not shown. The last line of the pass decides the sound.
#include <cstddef>
#include <string>

#include "tray/leitor_log.h"
#include "tray/notificacoes.h"

namespace zel {

inline constexpr const char* kSomIniciada = "tarefa_iniciada.wav";
inline constexpr const char* kSomEncerrada = "tarefa_encerrada.wav";
inline constexpr const char* kSomEncerradaErros = "tarefa_encerrada_erros.wav";
// Notifications of lines opened by one pass at most (the count of the others comes in one more).
inline constexpr std::size_t kNotificacoesPorPassagem = 5;

// Information for a start line and an end line with "[0]", error for an end line with another count.
TipoNotificacao TipoDaLinha(const std::string& linha);
// The sound for the last line in the sound mode ('S' all, 'E' errors only, 'N' or empty off); empty: none.
std::string SomDaLinha(const std::string& linha, const std::string& modoSom);

class ObservadorLog {
public:
    ObservadorLog(const std::string& pastaPrograma, Notificador& notificador, TocadorSom& tocador);

    void ObtemLog();

    // 'S', 'E', 'N', or empty when the options row could not be read.
    std::string modoSom;

private:
    std::string pasta_;
    LeitorLog leitor_;
    Notificador& notificador_;
    TocadorSom& tocador_;
};

}  // namespace zel
