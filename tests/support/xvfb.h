#pragma once
// A real X server for screenshot tests: Xvfb on a free display (it picks the number itself), stopped with the
// object.
#include <sys/types.h>

#include <string>

namespace zel::teste {

class ServidorX {
public:
    // Starts Xvfb with one screen of the given size; throws std::runtime_error when it does not come up.
    explicit ServidorX(int largura = 1400, int altura = 1000);
    ~ServidorX();
    ServidorX(const ServidorX&) = delete;
    ServidorX& operator=(const ServidorX&) = delete;

    // ":N"
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace zel::teste
