/*
 * Unpacks an update package into a folder that the caller has already opened. DescompactaPacote
 * opens the zip through a duplicate descriptor, passes every entry through ConfereEntrada, and
 * only then lets Extrai write them one by one. Both passes use the same entry table, so the size
 * accepted in the first is the limit enforced in the second. Errors come back as text, with an
 * empty string meaning success; a failure during the second pass leaves the files written so far
 * for the caller to remove.
 */
#include "updater/pacote_atualizacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "platform/descritor.h"

namespace zel {
namespace {

using Zip = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using ArquivoZip = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// Makes a name from the package fit for one log line: control bytes become "?", and a 250-byte
// name is cut to 200 bytes plus "...". Bytes above 127 stay, so accents survive.
std::string Visivel(const std::string& nome) {
    std::string s;
    for (const char c : nome) s += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    return s.size() > 200 ? s.substr(0, 200) + "..." : s;
}

// Why the entry cannot be unpacked; empty when it can.
std::string ConfereEntrada(zip_t* z, zip_uint64_t i, const zip_stat_t& st, std::set<std::string>& vistos,
                           uint64_t& total) {
    const std::string nome = st.name ? st.name : "";
    const auto& permitidos = ArquivosDoPacote();
    if (std::find(permitidos.begin(), permitidos.end(), nome) == permitidos.end())
        return "Entrada não permitida no pacote: " + Visivel(nome);
    if (!vistos.insert(nome).second) return "Entrada repetida no pacote: " + nome;
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0)
        return "Não foi possível ler os atributos de " + nome;
    if (sistema == ZIP_OPSYS_UNIX) {
        // The upper 16 bits hold the Unix mode: 0100755 is a regular file and passes, 0120777 is a
        // symbolic link and is refused. A type of 0 means none was recorded and also passes.
        const mode_t tipo = static_cast<mode_t>(atributos >> 16) & S_IFMT;
        if (tipo != 0 && tipo != S_IFREG) return "Entrada que não é um arquivo comum no pacote: " + nome;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return "Entrada cifrada no pacote: " + nome;
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kTamanhoMaximoArquivoPacote)
        return "Entrada grande demais no pacote: " + nome;
    total += st.size;
    // Two files of exactly 512 MiB reach the 1024 MiB limit and pass; one more byte fails. The sum
    // cannot wrap, since each size was limited first and repeated names were refused.
    if (total > kTamanhoMaximoPacote) return "Pacote grande demais.";
    return "";
}

std::string Extrai(zip_t* z, zip_uint64_t i, const std::string& nome, uint64_t tamanho, int fdDestino) {
    ArquivoZip entrada(zip_fopen_index(z, i, 0), zip_fclose);
    if (!entrada) return "Erro ao ler " + nome + ": " + zip_strerror(z);
    // O_EXCL makes a name that already exists an error. The mode stays 0700 until the content is
    // complete.
    Descritor saida(::openat(fdDestino, nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!saida.Aberto()) return "Erro ao criar " + nome + ": " + std::strerror(errno);
    std::vector<char> bloco(1 << 16);
    uint64_t escritos = 0;
    for (;;) {
        const zip_int64_t lidos = zip_fread(entrada.get(), bloco.data(), bloco.size());
        if (lidos < 0) return "Erro ao ler " + nome + ": " + zip_file_strerror(entrada.get());
        if (lidos == 0) break;
        escritos += static_cast<uint64_t>(lidos);
        // Checked before the block is written, so the file on disk never grows past its declared
        // size.
        if (escritos > tamanho) return "Entrada maior que o declarado no pacote: " + nome;
        for (zip_int64_t feito = 0; feito < lidos;) {
            const ssize_t w = ::write(saida.get(), bloco.data() + feito, static_cast<size_t>(lidos - feito));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 bytes is reported as EIO; otherwise the loop would never advance.
            if (w <= 0) return "Erro ao gravar " + nome + ": " + std::strerror(w < 0 ? errno : EIO);
            feito += w;
        }
    }
    if (escritos != tamanho) return "Entrada incompleta no pacote: " + nome;
    // fchmod is not subject to the umask, unlike the mode given to openat.
    if (::fchmod(saida.get(), 0755) != 0 || ::fsync(saida.get()) != 0)
        return "Erro ao gravar " + nome + ": " + std::strerror(errno);
    // Closed by hand because an error reported only at close must still fail the entry.
    if (const int e = saida.Fecha(); e != 0) return "Erro ao gravar " + nome + ": " + std::strerror(e);
    return "";
}

}  // namespace

const std::vector<std::string>& ArquivosDoPacote() {
    static const std::vector<std::string> arquivos{"ZelBackupUpdate", "ZelBackupService", "ZelBackup",
                                                   "ZelBackupTask",   "ZelBackupTray",    "rar",
                                                   "zelbackupcloud",  "libAmazonS3.so"};
    return arquivos;
}

std::string DescompactaPacote(int fdZip, int fdDestino, std::vector<std::string>& extraidos) {
    extraidos.clear();
    // libzip takes over the descriptor it opens, so it gets a copy and fdZip stays the caller's.
    // Both share one file offset, hence the rewind. If opening fails, the copy is still ours to
    // close.
    const int copia = ::fcntl(fdZip, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) return std::string("Erro ao abrir o pacote: ") + std::strerror(errno);
    ::lseek(copia, 0, SEEK_SET);
    int codigo = 0;
    Zip z(zip_fdopen(copia, ZIP_RDONLY | ZIP_CHECKCONS, &codigo), zip_discard);
    if (!z) {
        ::close(copia);
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        const std::string texto = zip_error_strerror(&erro);
        zip_error_fini(&erro);
        return "Pacote inválido: " + texto;
    }
    const zip_int64_t quantos = zip_get_num_entries(z.get(), 0);
    if (quantos <= 0) return "Pacote vazio.";

    // Every entry is checked before the first byte is written.
    std::set<std::string> vistos;
    uint64_t total = 0;
    std::vector<zip_stat_t> entradas(static_cast<size_t>(quantos));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(quantos); ++i) {
        zip_stat_init(&entradas[i]);
        if (zip_stat_index(z.get(), i, ZIP_FL_ENC_RAW, &entradas[i]) != 0)
            return std::string("Pacote inválido: ") + zip_strerror(z.get());
        const std::string motivo = ConfereEntrada(z.get(), i, entradas[i], vistos, total);
        if (!motivo.empty()) return motivo;
    }
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(quantos); ++i) {
        // The name belongs to the open archive, so z must outlive this table.
        const std::string nome = entradas[i].name;
        const std::string erro = Extrai(z.get(), i, nome, entradas[i].size, fdDestino);
        if (!erro.empty()) return erro;
        extraidos.push_back(nome);
    }
    return "";
}

}  // namespace zel
