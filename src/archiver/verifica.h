#pragma once
// The test of an archive (rar t): its end records, every record of its central directory against the local header
// it points to, and the entry count; an archive whose journal is still beside it is an interrupted update.
#include <cstdint>
#include <string>

namespace zel::arquivador {

// False with the reason when the archive is not whole; total is its entry count when it is.
bool VerificaArquivo(const std::string& arquivo, uint64_t& total, std::string& motivo);

// The entry count the end records give (0 when there is no archive); false when it cannot be read.
bool EntradasNoArquivo(const std::string& arquivo, uint64_t& total);

}  // namespace zel::arquivador
