#include "apoio_bandeja.h"

#include "shared/files.h"

namespace zel::teste {

void AcrescentaLinhaLog(const std::string& arquivo, const std::string& linha) { AdLinhaTxt(arquivo, linha, false); }

}  // namespace zel::teste
