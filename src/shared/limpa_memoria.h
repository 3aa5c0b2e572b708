#pragma once

namespace zel {

// Hands the heap's free memory back to the system, so an always-running program stays small. Never fails.
void LimpaMemoria();

}  // namespace zel
