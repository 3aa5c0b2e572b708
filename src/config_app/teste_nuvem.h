#pragma once
// The connection test of a cloud destination (run on a worker; no widget is touched): a test file written into a
// private folder of the temporary root, sent into the destination's folder through the account's provider,
// removed there after a pause (after a failed send too, where it can), then removed here. From the send until then
// the program's end waits for it.
#include <string>
#include <vector>

#include "cloud/provedor_nuvem.h"
#include "config_app/arquivo_teste.h"

namespace zel {

// pasta: the folder as the provider takes it (the destination's stored form; S3: the bucket's key prefix).
// comMotivo: a failure's message carries the provider's reason right after "Erro no teste!" (S3); else a failed
// removal says that the file was sent but not removed. The messages to show, in order.
std::vector<std::string> TestaDestinoNuvem(ProvedorNuvem& provedor, const std::string& pasta,
                                           const std::string& dirtemp, Espera& espera, const PassoTeste& passo,
                                           bool comMotivo);

}  // namespace zel
