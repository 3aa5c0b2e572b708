#pragma once
// The seams through which the tray tells the user: a notification (a window of its own, or the desktop's
// notification service) and a sound player.
#include <string>

namespace zel {

// The notification kinds and the picture each one shows.
enum TipoNotificacao { kInformacao = 1, kErro = 2, kAlerta = 3, kAtualizacao = 4, kMensagem = 5 };

inline constexpr const char* kTituloNotificacao = "Zel Backup 3";
inline constexpr int kDuracaoNotificacaoMs = 10000;

class Notificador {
public:
    virtual ~Notificador() = default;
    // Opens one notification; titulo and mensagem are plain text. url: the action address (the update offer), a
    // click on the text opens it; empty: the click just closes. duracaoMs > 0: closes by itself after that time.
    virtual void MostrabaloonHint(int tipo, const std::string& titulo, const std::string& mensagem,
                                  const std::string& url, int duracaoMs) = 0;
};

class TocadorSom {
public:
    virtual ~TocadorSom() = default;
    // Starts playing the .wav file and returns at once.
    virtual void Toca(const std::string& arquivo) = 0;
};

}  // namespace zel
