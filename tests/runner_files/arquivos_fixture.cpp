#include "arquivos_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"

namespace zel::teste {

namespace {

namespace fs = std::filesystem;

std::chrono::system_clock::time_point MomentoLocal(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

void RemoveConteudo(int fd) {
    std::vector<std::string> nomes;
    if (DIR* dir = fdopendir(dup(fd))) {
        while (const dirent* e = readdir(dir)) {
            const std::string nome = e->d_name;
            if (nome != "." && nome != "..") nomes.push_back(nome);
        }
        closedir(dir);
    }
    for (const std::string& nome : nomes) {
        struct stat info {};
        if (fstatat(fd, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            const int sub = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                RemoveConteudo(sub);
                close(sub);
            }
            unlinkat(fd, nome.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, nome.c_str(), 0);
        }
    }
}

}  // namespace

std::chrono::system_clock::time_point RelogioFixo::Agora() const { return MomentoLocal(2025, 12, 16, 9, 30, 0); }

void ArquivosTeste::SetUp() {
    char modelo[] = "/tmp/zel_arquivos_XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    raiz_ = modelo;
    dm_ = std::make_unique<TDMConexao>(raiz_, "senha-de-teste", std::string("1"));
    contexto_ = std::unique_ptr<ContextoExecucao>(new ContextoExecucao{
        painel_, *dm_, espera_, relogio_, std::string(ZEL_PROGRAM_DIR) + "/", "senha-de-teste", {}});
    ASSERT_TRUE(Existe(contexto_->pastaPrograma + "rar"))
        << "the archiver is missing: build the target rar (" << contexto_->pastaPrograma << ")";
}

void ArquivosTeste::TearDown() {
    contexto_.reset();
    dm_.reset();
    if (!raiz_.empty()) RemoveArvore(raiz_);
}

std::string ArquivosTeste::LinhaFase(const std::string& texto) {
    return std::string("     ") + RelogioFixo::Texto() + " - " + texto;
}

void ArquivosTeste::Escreve(const std::string& caminho, const std::string& conteudo) {
    fs::create_directories(fs::path(caminho).parent_path());
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo << conteudo;
    ASSERT_TRUE(arquivo.good()) << caminho;
}

bool ArquivosTeste::Existe(const std::string& caminho) {
    struct stat info {};
    return lstat(caminho.c_str(), &info) == 0;
}

void ArquivosTeste::DefineModificacao(const std::string& caminho, int ano, int mes, int dia, int hora, int minuto,
                                      int segundo) {
    const time_t t = std::chrono::system_clock::to_time_t(MomentoLocal(ano, mes, dia, hora, minuto, segundo));
    const struct timespec tempos[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, caminho.c_str(), tempos, 0), 0) << caminho;
}

std::vector<std::string> ArquivosTeste::Nomes(const std::string& arquivo) {
    // unzip cuts names longer than 4095 bytes; Python's zipfile does not.
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    opcoes.ambiente["PYTHONIOENCODING"] = "utf-8";
    const ResultadoProcesso r = ExecutaAguardando(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)", arquivo},
        opcoes);
    std::vector<std::string> nomes;
    std::istringstream linhas(r.saida);
    for (std::string linha; std::getline(linhas, linha);) {
        if (!linha.empty()) nomes.push_back(linha);
    }
    return nomes;
}

std::string ArquivosTeste::ZipInfo(const std::string& arquivo, const std::string& opcoes) {
    OpcoesProcesso semErros;
    semErros.capturaErros = false;
    return ExecutaAguardando({"zipinfo", opcoes, arquivo}, semErros).saida;
}

void ArquivosTeste::RemoveArvore(const std::string& caminho) {
    const int fd = open(caminho.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlink(caminho.c_str());
        return;
    }
    RemoveConteudo(fd);
    close(fd);
    rmdir(caminho.c_str());
}

}  // namespace zel::teste
