/*
 * Puts a delivered ".ver" file in the place of the executable and keeps the previous one as
 * ".old". Each early return comes before the rename, so the executable is then still the former
 * one.
 */
#include "service/substituicao.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace zel {

bool SubstituiExecutavel(const std::string& executavel) {
    const std::string antigo = executavel + ".old";
    const std::string novo = executavel + ".ver";
    ::unlink(antigo.c_str());

    struct stat st {};
    if (::stat(novo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // link refuses a name that exists, which is why ".old" is deleted first.
    if (::link(executavel.c_str(), antigo.c_str()) != 0) {
        std::error_code erro;
        std::filesystem::copy_file(executavel, antigo, std::filesystem::copy_options::overwrite_existing, erro);
        if (erro) {
            ::unlink(antigo.c_str());
            return false;
        }
    }
    // The unpacked file may have lost its execute bits: give them wherever it can be read.
    const mode_t leitura = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(novo.c_str(), (st.st_mode & 07777) | S_IXUSR | (leitura >> 2));
    // A rename within one folder replaces the name in one step, and the running process keeps its
    // open file.
    return ::rename(novo.c_str(), executavel.c_str()) == 0;
}

}  // namespace zel
