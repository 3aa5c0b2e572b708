/*
 * Sleeps for the requested time multiplied by escala_; a zero or negative product returns at once.
 */
#include "platform/seams.h"

#include <thread>

namespace zel {

void EsperaReal::Dorme(std::chrono::milliseconds tempo) {
    const double ms = static_cast<double>(tempo.count()) * escala_;
    if (ms <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

}  // namespace zel
