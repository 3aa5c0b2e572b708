#include "archiver/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "archiver/diario.h"
#include "archiver/pipeline.h"
#include "archiver/writer.h"

namespace zel::arquivador {

namespace {

namespace fs = std::filesystem;

// -m1..-m5 onto zlib levels, -m3 being zip's usual 6 (whole files take the libdeflate level that matches).
constexpr int kNiveisDeflate[] = {0, 1, 3, 6, 8, 9};

// The new entries' names by hash: repeated names are written once, and they replace older entries.
class NomesNovos {
public:
    NomesNovos(const ListaEntradas& entradas, std::vector<bool>& pular) : entradas_(entradas) {
        pares_.reserve(entradas.size());
        for (size_t i = 0; i < entradas.size(); ++i) pares_.emplace_back(Hash(entradas[i].nome), i);
        std::sort(pares_.begin(), pares_.end());
        for (size_t i = 0; i < pares_.size(); ++i)
            for (size_t j = i; j-- > 0 && pares_[j].first == pares_[i].first;)
                if (!pular[pares_[j].second] && entradas[pares_[j].second].nome == entradas[pares_[i].second].nome)
                    pular[pares_[i].second] = true;  // the first one stays
    }

    bool Contem(const std::string& nome) const {
        const uint64_t h = Hash(nome);
        auto it = std::lower_bound(pares_.begin(), pares_.end(), std::make_pair(h, size_t{0}));
        for (; it != pares_.end() && it->first == h; ++it)
            if (entradas_[it->second].nome == nome) return true;
        return false;
    }

private:
    static uint64_t Hash(const std::string& nome) { return std::hash<std::string>{}(nome); }

    const ListaEntradas& entradas_;
    std::vector<std::pair<uint64_t, size_t>> pares_;
};

// The bytes an entry may take at most, header included, and its central record at most.
uint64_t MaximoEntrada(const Entrada& e) {
    uint64_t maximo = kSobraCabecalhoLocal + e.nome.size();
    if (!e.pasta) maximo += e.tamanho + e.tamanho / 1024 + 64 + kSobraAes;
    return maximo;
}

// The archive file being written: a temporary one that becomes the archive, or the archive itself.
class Destino {
public:
    virtual ~Destino() = default;
    virtual int fd() const = 0;
    virtual uint64_t inicio() const = 0;   // where the new entries go
    virtual void Conclui(uint64_t fim) = 0;
    virtual void Desfaz() = 0;              // leaves things as they were
};

class ArquivoNovo : public Destino {
public:
    // duravel: flushed to disk before it gets its name.
    ArquivoNovo(const std::string& nome, bool duravel) : nome_(nome), duravel_(duravel) {
        const fs::path pasta = fs::path(nome).parent_path().empty() ? "." : fs::path(nome).parent_path();
        // Unnamed until complete, so that a killed run leaves nothing behind; named and renamed where it must
        // replace an empty file or cannot be linked by its descriptor.
        struct stat info {};
        if (stat(nome.c_str(), &info) != 0 && access("/proc/self/fd", X_OK) == 0)
            fd_ = open(pasta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            temporario_ = (pasta / ("." + fs::path(nome).filename().string() + ".XXXXXX")).string();
            fd_ = mkostemp(temporario_.data(), O_CLOEXEC);
            if (fd_ < 0) throw FalhaEscrita(errno);
            const mode_t mascara = umask(0);
            umask(mascara);
            fchmod(fd_, 0666 & ~mascara);
        }
    }
    ~ArquivoNovo() override {
        if (fd_ >= 0) Desfaz();
    }
    int fd() const override { return fd_; }
    uint64_t inicio() const override { return 0; }

    void Conclui(uint64_t fim) override {
        if (ftruncate(fd_, static_cast<off_t>(fim)) != 0 || (duravel_ && fsync(fd_) != 0)) throw FalhaEscrita(errno);
        if (temporario_.empty()) {
            const std::string proprio = "/proc/self/fd/" + std::to_string(fd_);
            if (linkat(AT_FDCWD, proprio.c_str(), AT_FDCWD, nome_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                throw FalhaEscrita(errno);
        } else if (rename(temporario_.c_str(), nome_.c_str()) != 0) {
            throw FalhaEscrita(errno);
        } else {
            temporario_.clear();
        }
        close(fd_);
        fd_ = -1;
    }
    void Desfaz() override {
        if (!temporario_.empty()) unlink(temporario_.c_str());
        temporario_.clear();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    std::string nome_, temporario_;
    bool duravel_;
    int fd_ = -1;
};

// In place: the old central directory is first copied past the space the new entries and directory can
// take, with end records pointing at the copy; until the final truncate, the file is the old archive. A journal
// beside the archive covers every step, so that a run killed anywhere is undone (or, after its final truncate,
// kept) by the next run.
class ArquivoExistente : public Destino {
public:
    ArquivoExistente(const std::string& nome, int fd, const Diretorio& d, uint64_t maximoNovo)
        : nome_(nome), fd_(fd) {
        diario_.antigo = d;
        diario_.copia = std::max(d.inicio + maximoNovo + d.tamanho, d.fimArquivo);
        diario_.cauda.resize(static_cast<size_t>(d.fimArquivo - d.inicio - d.tamanho));
        try {
            if (LeDe(fd_, diario_.cauda.data(), diario_.cauda.size(), d.inicio + d.tamanho) != diario_.cauda.size())
                throw FalhaEscrita(EIO);
            GravaDiario(nome_, diario_);
        } catch (...) {
            close(fd_);
            fd_ = -1;
            throw;
        }
        const uint64_t copia = diario_.copia;
        try {
            const uint64_t metade = d.tamanho / 2;
            CopiaRegiao(fd_, d.inicio, copia, metade);
            PontoDeInterrupcao("copia");
            CopiaRegiao(fd_, d.inicio + metade, copia + metade, d.tamanho - metade);
            const Bytes fim = FimCentral(copia, d.tamanho, d.total);
            EscreveEm(fd_, fim.data(), fim.size(), copia + d.tamanho);
            if (fdatasync(fd_) != 0) throw FalhaEscrita(errno);
            MarcaEtapa(nome_, EtapaAcrescimo::Copiado);
            diario_.etapa = EtapaAcrescimo::Copiado;
        } catch (...) {
            // Nothing before the old end was touched; the journal stays when the file could not be cut back.
            if (ftruncate(fd_, static_cast<off_t>(d.fimArquivo)) == 0 && fsync(fd_) == 0) ApagaDiario(nome_);
            close(fd_);
            fd_ = -1;
            throw;
        }
    }
    ~ArquivoExistente() override {
        if (fd_ >= 0) Desfaz();
    }
    int fd() const override { return fd_; }
    uint64_t inicio() const override { return diario_.antigo.inicio; }
    uint64_t copia() const { return diario_.copia; }

    void Conclui(uint64_t fim) override {
        if (fim > diario_.copia) throw FalhaEscrita(EFBIG);  // cannot happen: the space was counted
        if (fdatasync(fd_) != 0) throw FalhaEscrita(errno);
        PontoDeInterrupcao("diretorio");
        if (ftruncate(fd_, static_cast<off_t>(fim)) != 0 || fsync(fd_) != 0) throw FalhaEscrita(errno);
        PontoDeInterrupcao("fim");
        close(fd_);
        fd_ = -1;
        ApagaDiario(nome_);
    }
    // Puts the old directory and end records back; only then cuts the file to its old size.
    void Desfaz() override {
        try {
            DesfazAcrescimo(fd_, diario_);
            ApagaDiario(nome_);
        } catch (const FalhaEscrita&) {
            // The copy's end records still describe the old archive, and the journal lets the next run finish this.
        }
        close(fd_);
        fd_ = -1;
    }

private:
    std::string nome_;
    int fd_;
    Diario diario_;
};

// The new entries' central records, kept in an unnamed temporary file until the end.
class RegistrosNovos {
public:
    RegistrosNovos() : arquivo_(std::tmpfile()) {
        if (arquivo_ == nullptr) throw FalhaEscrita(errno);
    }
    ~RegistrosNovos() { std::fclose(arquivo_); }
    void Adiciona(const Bytes& registro) {
        if (std::fwrite(registro.data(), 1, registro.size(), arquivo_) != registro.size()) throw FalhaEscrita(errno);
        ++total;
    }
    void CopiaPara(Gravador& gravador) {
        if (std::fflush(arquivo_) != 0) throw FalhaEscrita(errno);
        std::rewind(arquivo_);
        Bytes bloco(1 << 16);
        for (size_t n; (n = std::fread(bloco.data(), 1, bloco.size(), arquivo_)) > 0;) gravador.Escreve(bloco.data(), n);
        if (std::ferror(arquivo_)) throw FalhaEscrita(EIO);
    }
    uint64_t total = 0;

private:
    std::FILE* arquivo_;
};

// Writes the batches in order: each entry's header, its data, then (for pieces) the header again with the sizes
// now known. Whole entries come with their final bytes; pieces are encrypted here, in order, when asked.
class Escritor {
public:
    Escritor(const Opcoes& opcoes, const ListaEntradas& entradas, Gravador& gravador, Saida& saida)
        : opcoes_(opcoes), entradas_(entradas), gravador_(gravador), saida_(saida) {}

    void Escreve(Lote& lote, const Peca& peca) {
        if (peca.parte == 0) {
            atual_ = entradas_[peca.indice];
            if (!peca.erro.empty()) return saida_.Aviso(atual_.caminho, peca.erro);
            if (peca.inteira) return Inteira(lote, peca);
            Comeca(peca);
        } else if (!peca.erro.empty()) {
            gravador_.Volta(dados_.deslocamento);
            cifra_.reset();
            return saida_.Aviso(atual_.caminho, peca.erro);
        }
        if (!atual_.pasta) Dados(lote, peca);
        if (peca.ultima) Termina();
    }

    RegistrosNovos registros;

private:
    DadosEntrada Novos(uint16_t metodo) const {
        DadosEntrada dados{.nome = atual_.nome, .modificacao = atual_.modificacao, .modo = atual_.modo};
        dados.metodo = metodo;
        dados.nivelFlags = FlagsDoNivel(kNiveisDeflate[opcoes_.nivel]);
        dados.aes = !atual_.pasta && opcoes_.criptografa;
        dados.zip64Local = !atual_.pasta && MaximoEntrada(atual_) >= kLimite32;
        dados.deslocamento = gravador_.posicao();
        return dados;
    }

    void Inteira(Lote& lote, const Peca& peca) {
        dados_ = Novos(peca.metodo);
        dados_.crc = peca.crc;
        dados_.tamanho = peca.tamanho;
        dados_.comprimido = peca.comprimento;
        gravador_.Escreve(CabecalhoLocal(dados_));
        gravador_.Escreve(lote.Bytes(peca, false), peca.comprimento);
        registros.Adiciona(RegistroCentral(dados_));
        saida_.Adicionado(atual_.caminho);
    }

    void Comeca(const Peca& peca) {
        dados_ = Novos(peca.estado && peca.estado->deflate ? kMetodoDeflate : kMetodoArmazenado);
        dados_.crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
        gravador_.Escreve(CabecalhoLocal(dados_));
        if (dados_.aes) {
            const ChavesAes& chaves = *peca.estado->chaves;
            cifra_ = std::make_unique<CifraAes>(chaves);
            gravador_.Escreve(chaves.sal.data(), chaves.sal.size());
            gravador_.Escreve(chaves.verificador.data(), chaves.verificador.size());
            dados_.comprimido = kTamanhoSal + kTamanhoVerificador;
        }
    }

    void Dados(Lote& lote, const Peca& peca) {
        const bool deflate = dados_.metodo == kMetodoDeflate;
        unsigned char* escrito = lote.Bytes(peca, deflate);
        const size_t tamanho = lote.Comprimento(peca, deflate);
        if (cifra_) cifra_->Cifra(escrito, tamanho);
        gravador_.Escreve(escrito, tamanho);
        dados_.crc = static_cast<uint32_t>(crc32_combine(dados_.crc, peca.crc, static_cast<z_off_t>(peca.tamanho)));
        dados_.tamanho += peca.tamanho;
        dados_.comprimido += tamanho;
    }

    void Termina() {
        if (cifra_) {
            const auto codigo = cifra_->Codigo();
            gravador_.Escreve(codigo.data(), codigo.size());
            dados_.comprimido += codigo.size();
            cifra_.reset();
        }
        gravador_.Corrige(dados_.deslocamento, CabecalhoLocal(dados_));
        registros.Adiciona(RegistroCentral(dados_));
        if (!atual_.pasta) saida_.Adicionado(atual_.caminho);
    }

    const Opcoes& opcoes_;
    const ListaEntradas& entradas_;
    Gravador& gravador_;
    Saida& saida_;
    Entrada atual_;
    DadosEntrada dados_;
    std::unique_ptr<CifraAes> cifra_;
};

// Checks every record of the old directory before anything is written.
bool DiretorioIntegro(int fd, const Diretorio& d) {
    try {
        LeitorCentral leitor(fd, d.inicio, d.tamanho);
        Bytes registro;
        std::string nome;
        uint64_t total = 0;
        while (leitor.Proximo(registro, nome)) ++total;
        return total == d.total;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool GravaArquivo(const Opcoes& opcoes, const ListaEntradas& entradas, Saida& saida) {
    std::string erroRecuperacao;
    if (!RecuperaAcrescimo(opcoes.arquivo, erroRecuperacao)) {
        saida.Erro("Cannot open archive " + opcoes.arquivo + ": " + erroRecuperacao);
        return false;
    }
    std::vector<bool> pular(entradas.size(), false);
    const NomesNovos nomes(entradas, pular);
    std::unique_ptr<Destino> destino;
    ArquivoExistente* existente = nullptr;
    Diretorio antigo;
    try {
        struct stat info {};
        if (stat(opcoes.arquivo.c_str(), &info) == 0 && info.st_size > 0) {
            const int fd = open(opcoes.arquivo.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) throw FalhaEscrita(errno);
            if (!LeDiretorio(fd, antigo) || !DiretorioIntegro(fd, antigo)) {
                close(fd);
                saida.Erro("Cannot open archive " + opcoes.arquivo + ": Not a zip archive");
                return false;
            }
            uint64_t maximo = kSobraFim;
            for (size_t i = 0; i < entradas.size(); ++i) {
                if (pular[i]) continue;
                const Entrada e = entradas[i];
                maximo += MaximoEntrada(e) + kSobraRegistroCentral + e.nome.size();
            }
            auto arquivo = std::make_unique<ArquivoExistente>(opcoes.arquivo, fd, antigo, maximo);
            existente = arquivo.get();
            destino = std::move(arquivo);
        } else {
            destino = std::make_unique<ArquivoNovo>(opcoes.arquivo, !opcoes.transitorio);
        }
    } catch (const FalhaEscrita& falha) {
        saida.Erro("Cannot open archive " + opcoes.arquivo + ": " + falha.what());
        return false;
    }

    try {
        Gravador gravador(destino->fd(), destino->inicio());
        Escritor escritor(opcoes, entradas, gravador, saida);
        {
            Pool pool(entradas, pular,
                      {TrabalhadoresDisponiveis(), kNiveisDeflate[opcoes.nivel], opcoes.criptografa ? opcoes.senha : ""});
            for (Lote lote; pool.Proximo(lote);)
                for (const Peca& peca : lote.pecas) escritor.Escreve(lote, peca);
        }
        if (escritor.registros.total == 0) {
            destino->Desfaz();  // nothing could be added: the archive stays as it was, or is not created
            return true;
        }
        if (existente != nullptr) PontoDeInterrupcao("entradas");
        const uint64_t inicioCentral = gravador.posicao();
        uint64_t total = escritor.registros.total;
        if (existente != nullptr) {
            LeitorCentral leitor(destino->fd(), existente->copia(), antigo.tamanho);
            Bytes registro;
            std::string nome;
            while (leitor.Proximo(registro, nome)) {
                if (nomes.Contem(nome)) continue;
                gravador.Escreve(registro);
                ++total;
            }
        }
        escritor.registros.CopiaPara(gravador);
        const uint64_t tamanhoCentral = gravador.posicao() - inicioCentral;
        gravador.Escreve(FimCentral(inicioCentral, tamanhoCentral, total));
        gravador.Descarrega();
        destino->Conclui(gravador.posicao());
    } catch (const std::exception& falha) {
        destino->Desfaz();
        saida.Erro("Cannot write archive " + opcoes.arquivo + ": " + falha.what());
        return false;
    }
    return true;
}

}  // namespace zel::arquivador
