/*
 * Backs the tray tests with a log line writer and a named pipe whose watcher thread sleeps until
 * the destructor signals it or the limit passes, and on the limit opens the pipe.
 */
#include "apoio_bandeja.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "shared/files.h"

namespace zel::teste {

void AcrescentaLinhaLog(const std::string& arquivo, const std::string& linha) { AdLinhaTxt(arquivo, linha, false); }

PipeComLimite::PipeComLimite(std::string caminho, std::chrono::milliseconds limite) : caminho_(std::move(caminho)) {
    if (::mkfifo(caminho_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + caminho_);
    vigia_ = std::thread([this, limite] {
        std::unique_lock trava(mutex_);
        if (sinal_.wait_for(trava, limite, [this] { return fim_; })) return;
        esgotou_ = true;
        fd_ = ::open(caminho_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    });
}

PipeComLimite::~PipeComLimite() {
    {
        std::lock_guard trava(mutex_);
        fim_ = true;
    }
    sinal_.notify_all();
    // Joined before fd_ is read, as the watcher may still be opening the pipe.
    vigia_.join();
    if (fd_ >= 0) ::close(fd_);
}

bool PipeComLimite::Esgotou() {
    std::lock_guard trava(mutex_);
    return esgotou_;
}

}  // namespace zel::teste
