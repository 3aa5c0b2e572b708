#pragma once
// Queries about this computer, the program folder and running processes.
#include <string>
#include <vector>

namespace zel {

// Folder of the running executable, with a trailing "/".
std::string PastaPrograma();
// File name of the running executable (for example "ZelBackupUpdate").
std::string NomeExecutavel();
// Full path of the running executable.
std::string CaminhoExecutavel();

// The files of the program folder, named once.
inline constexpr const char* kArquivoBancoPrincipal = "zelbackup.db3";
inline constexpr const char* kArquivoBancoLog = "zelbackup_log.db3";
inline constexpr const char* kArquivoConfiguracao = "zelbackup.conf";
inline constexpr const char* kArquivoLogLog = "log.log";
inline constexpr const char* kPastaLogs = "logs";               // run logs and the exception log
inline constexpr const char* kArquivoExcecoes = "Exception.log";  // inside kPastaLogs

// Windows program names map to the files of the program folder: "ZelBackupTask.exe" -> "ZelBackupTask".
std::string NomeArquivoPrograma(const std::string& nomeWindows);

// The version marker compiled into every program, "3.0.0.1".
const char* VersaoCompilada();
// The text that precedes the version inside the marker (for reading another file's version).
std::string PrefixoMarcaVersao();

}  // namespace zel
