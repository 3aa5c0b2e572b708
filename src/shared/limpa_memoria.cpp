/*
 * Asks glibc's malloc_trim to release free heap memory, keeping no padding.
 */
#include "shared/limpa_memoria.h"

#include <malloc.h>

namespace zel {

void LimpaMemoria() { malloc_trim(0); }

}  // namespace zel
