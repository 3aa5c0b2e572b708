/*
 * Looks for a newer published version and installs it over the program folder, undoing the work
 * when a step fails. Executa wraps Procura, which checks space, version and publisher keys,
 * downloads and unpacks the package, stops the service, copies the databases, swaps the updater
 * and runs it with "Y", then swaps the other programs and starts the service. A failing step
 * inside the swap phase throws FalhaEtapa, which leads to Reverte; other exceptions end in
 * Inesperado. Progress goes to the memo as lines and titles, and GravaLogAtualizacao can store
 * such lines in a file.
 */
#include "updater/procurar_atualizacoes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/descritor.h"
#include "platform/pasta_segura.h"
#include "platform/system.h"
#include "shared/assinatura.h"
#include "shared/caminhos.h"
#include "shared/comparacao_versao.h"
#include "shared/files.h"
#include "shared/formats.h"
#include "shared/text.h"
#include "shared/trava_tarefa.h"
#include "shared/versao_publicada.h"
#include "updater/pacote_atualizacao.h"
#include "updater/troca_programas.h"

namespace zel {
namespace {

using std::chrono::milliseconds;

// 50 MiB (50 x 1024 x 1024). The comparison is "<=", so exactly this much free space also ends the
// search, without a line of its own.
constexpr uint64_t kEspacoMinimo = 52428800;
constexpr const char* kPastaAtualiza = "atualiza";
constexpr const char* kPastaAnteriores = "anteriores";
// Must equal, byte for byte, the text the updater prints after a good "Y" run. The program run is
// the one from the new package, so this wording is a contract between versions.
constexpr const char* kSucessoBanco = "Banco atualizado com sucesso.";

constexpr const char* kErroAtualizacao = "Erro na atualização.";
constexpr const char* kErroDownload = "Erro ao realizar o download da atualização: ";
constexpr const char* kErroBanco = "Erro ao atualizar o banco.";

// Polls: the service's stop and start, and the runs that hold a task.
constexpr milliseconds kIntervaloServico{500};
constexpr int kLeiturasServico = 120;  // 60 s
constexpr milliseconds kFirmezaServico{5000};  // a started service must still run after this
constexpr milliseconds kIntervaloExecucoes{5000};
constexpr int kLeiturasExecucoes = 720;  // 1 h

// The databases (and their journals) the new updater's "Y" may change: copied before it runs.
const char* const kArquivosBanco[] = {kArquivoBancoPrincipal, "zelbackup.db3-journal", kArquivoBancoLog,
                                      "zelbackup_log.db3-journal"};

// The step failed: the line and title are written where it is thrown; the update reverts.
struct FalhaEtapa {};

// One object serves one run: flags such as iniciouDownload_ and paradoAqui_ are never reset.
class Atualizacao {
public:
    Atualizacao(DependenciasAtualizacao& d, MemoAtualizacao& memo) : d_(d), memo_(memo) {}

    bool Executa() {
        bool falhou = false;
        // Passed to Procura by reference, so its value survives an exception and tells Inesperado
        // whether there is anything to revert.
        bool arquivos = false;  // steps 6 to 11: an exception there changes the title and reverts
        try {
            falhou = Procura(arquivos);
        } catch (const std::exception& e) {
            falhou = Inesperado(e.what(), arquivos);
        } catch (...) {
            falhou = Inesperado("Exceção desconhecida.", arquivos);
        }
        Passo("Atualização encerrada.");
        return falhou;
    }

private:
    // Steps 1 to 11; true when the update failed.
    bool Procura(bool& arquivos) {
        const auto espaco = d_.espacoDisponivel ? d_.espacoDisponivel(d_.pastaPrograma)
                                                : EspacoDisponivel(d_.pastaPrograma);
        if (espaco <= kEspacoMinimo) return false;
        Linha("Procurando atualizações.");

        const std::string local = VerificaVersaoArquivo(d_.pastaPrograma + NomeArquivoPrograma("ZelBackup.exe"));
        if (local == "0.0.0.0") {
            Linha("Versão não definida.");
            Titulo(kErroAtualizacao);
            return false;
        }
        const VersaoPublicada publicada = ConsultaVersaoPublicada(d_.api, local, d_.espera);
        if (publicada.success != "true") {
            Linha("Erro ao consultar a versão");
            Titulo(kErroAtualizacao);
            return false;
        }
        // Only a strictly newer version; a text that is not four numbers is never newer (it becomes a file name).
        if (!VersaoMaisNova(publicada.versao, local)) {
            Passo("Sistema está atualizado.");
            return false;
        }
        // Set only after the comparison accepted the text, because it becomes a folder name and a
        // zip name below atualiza.
        versao_ = publicada.versao;
        std::string erroChaves;
        // Read before any folder is touched: with no key the signature could not be checked, so
        // nothing is downloaded.
        const std::vector<std::string> chaves = LeChavesEditor(d_.chavesEditor, erroChaves);
        if (chaves.empty()) {
            Linha("Atualização não permitida: " + erroChaves);
            Titulo(kErroAtualizacao);
            return false;
        }

        // From here on an unexpected exception counts as a failure of the file steps. It is set
        // before AbrePastas because that method throws when a folder cannot be prepared.
        arquivos = true;
        AbrePastas();
        // Baixa and Descompacta report their own failure and remove the version folder. No program
        // has been replaced yet, so Reverte is not needed.
        if (!Baixa(publicada.pacote, chaves)) return true;
        if (!Descompacta()) return true;

        std::string erro;
        if (!ArquivoNovoExiste("ZelBackupUpdate")) {
            Reverte();
            return false;
        }
        try {
            // The order matters. The service is stopped first, then running tasks are awaited, and
            // only then are the databases copied, so that neither changes them during the copy.
            // The copies must exist before the new updater migrates the databases, since Reverte
            // depends on them.
            ParaServico();
            AguardaExecucoes();
            for (const char* banco : kArquivosBanco)
                if (!troca_->GuardaCopia(banco, erro)) Falha("Erro ao copiar os bancos de dados: " + erro);
            // The updater goes in ahead of the other programs because the migration is done by the
            // new one, started from the program folder.
            if (!troca_->Troca("ZelBackupUpdate", erro)) Falha(erro);
            d_.espera.Dorme(milliseconds(2000));
            Passo("Atualizando banco.");
            AtualizaBanco();
            Passo("Atualizando executáveis.");
            // The .old of every program goes, also of those the package leaves as they are: afterwards the .old
            // files are the programs this update replaced.
            for (const auto& nome : ArquivosDoPacote()) {
                // Already swapped before the migration.
                if (nome == "ZelBackupUpdate") continue;
                if (!(ArquivoNovoExiste(nome) ? troca_->Troca(nome, erro) : troca_->TiraAntigo(nome, erro))) Falha(erro);
            }
            Passo("Iniciando serviço.");
            d_.espera.Dorme(milliseconds(2000));
            if (!IniciaServico()) Falha("Erro ao iniciar o serviço com a nova versão.");
        } catch (const FalhaEtapa&) {
            Reverte();
            return true;
        }
        // Success also deletes the kept copies in anteriores, so from this point the update can no
        // longer be undone.
        RemoveVersao();
        return false;
    }

    // Handles what no step foresaw. Before the file phase it only logs; afterwards it also sets
    // the title and reverts, provided a version folder or troca_ exists. An exception from the
    // revert itself is swallowed so that Executa can still finish and return.
    bool Inesperado(const std::string& mensagem, bool arquivos) {
        Linha("Erro desconhecido na atualização : " + UmaLinha(mensagem));
        if (!arquivos) return true;
        Titulo(kErroAtualizacao);
        try {
            if (troca_ || versaoAberta_.Aberta()) Reverte();
        } catch (...) {
        }
        return true;
    }

    // The folders: the program folder, atualiza (private to this user), atualiza/<versao> made anew.
    void AbrePastas() {
        pasta_ = Descritor(::open(d_.pastaPrograma.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!pasta_.Aberto()) throw std::runtime_error("Não foi possível abrir a pasta do programa: " + Sistema());
        atualiza_ = AbreAbaixo(pasta_.get(), kPastaAtualiza, true);
        struct stat st {};
        if (!atualiza_.Aberta() || ::fstat(atualiza_.fd(), &st) != 0)
            throw std::runtime_error("Não foi possível abrir a pasta atualiza: " + Sistema());
        // Mask 022 covers write permission for group and others: 0755 passes, while 0775 leaves
        // 020 and is refused. Another user with write access could swap files between the
        // signature check and their use.
        if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
            throw std::runtime_error("A pasta atualiza pode ser alterada por outros usuários.");
        // Leftovers of an earlier attempt at the same version must go, because unpacking creates
        // each file with O_EXCL and would fail on an existing one.
        if (!RemoveEntrada(atualiza_.fd(), versao_))
            throw std::runtime_error("Não foi possível apagar a pasta " + versao_ + ": " + Sistema());
        versaoAberta_ = AbreAbaixo(atualiza_.fd(), versao_, true);
        // anteriores lies inside the version folder, so removing that folder removes the kept
        // copies too. If the version folder did not open, the empty value makes the next check
        // throw.
        anteriores_ = versaoAberta_.Aberta() ? AbreAbaixo(versaoAberta_.fd(), kPastaAnteriores, true) : PastaAberta();
        if (!anteriores_.Aberta()) throw std::runtime_error("Não foi possível criar a pasta " + versao_ + ": " + Sistema());
    }

    // Step 6: the package into atualiza/<versao>.zip, its signature checked before any byte of it is used.
    bool Baixa(const ArquivoPublicado& pacote, const std::vector<std::string>& chaves) {
        // A zip left by an interrupted run is deleted first, since O_EXCL refuses an existing
        // file.
        const std::string zip = versao_ + ".zip";
        ::unlinkat(atualiza_.fd(), zip.c_str(), 0);
        // Opened for reading and writing because this same descriptor receives the download and is
        // later handed to DescompactaPacote. The file is never reopened by name, so a file put
        // under that name later is not what gets unpacked.
        zip_ = Descritor(::openat(atualiza_.fd(), zip.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0600));
        ResultadoDownload r;
        if (!zip_.Aberto()) {
            r.erro = "Não foi possível criar " + zip + ": " + Sistema();
        } else {
            OpcoesDownload opcoes;
            opcoes.caCertificados = d_.api.opcoes.caCertificados;
            opcoes.userAgent = d_.api.opcoes.userAgent;
            opcoes.limites = d_.api.opcoes.limites;
            opcoes.progresso = [this](uint64_t recebidos, uint64_t total) { Progresso(recebidos, total); };
            r = BaixaArquivoAssinado(pacote, kTipoPacote, versao_, chaves, zip_.get(), opcoes);
            // Tells only that all bytes arrived. With a size of 1000 and 1000 bytes received the
            // line appears even if r.ok is false, and the error line then follows.
            if (iniciouDownload_ && r.bytes == pacote.tamanho) Passo("Arquivo baixado.");
        }
        if (r.ok) return true;
        Linha(kErroDownload + UmaLinha(r.erro));
        Titulo("Erro no download.");
        ApagaZip();
        RemoveVersao();
        return false;
    }

    // The download lines: "Baixando arquivo.", then one line that shows the percentage (or, while the size is
    // unknown, the bytes received) as the bytes arrive.
    void Progresso(uint64_t recebidos, uint64_t total) {
        // The first call writes the line that later calls overwrite. TrocaUltima acts on the last
        // line, so nothing else may be added to the memo while the download runs.
        if (!iniciouDownload_) {
            iniciouDownload_ = true;
            Linha("Baixando arquivo.");
            memo_.Adiciona("0%");
            Titulo("Baixando arquivo (0%).");
            progresso_ = "0%";
        }
        const std::string texto = TextoProgresso(recebidos, total);
        // Many blocks give the same text; skipping them avoids needless updates of the line and
        // title.
        if (texto == progresso_) return;
        progresso_ = texto;
        memo_.TrocaUltima(texto);
        Titulo("Baixando arquivo (" + texto + ").");
    }

    // Step 7: into atualiza/<versao>/; the zip is deleted either way.
    bool Descompacta() {
        std::vector<std::string> extraidos;
        const std::string erro = DescompactaPacote(zip_.get(), versaoAberta_.fd(), extraidos);
        ApagaZip();
        if (erro.empty()) {
            // Built only after a complete unpack. While it is empty, Reverte has no files to put
            // back and just removes the version folder.
            troca_.emplace(pasta_.get(), versaoAberta_.fd(), anteriores_.fd());
            return true;
        }
        Linha("Erro ao descompactar a versão: " + UmaLinha(erro));
        Titulo(kErroAtualizacao);
        RemoveVersao();
        return false;
    }

    // True only for a regular file; a link with that name does not count, as AT_SYMLINK_NOFOLLOW
    // looks at the link itself.
    bool ArquivoNovoExiste(const std::string& nome) {
        struct stat st {};
        return ::fstatat(versaoAberta_.fd(), nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }

    // The service stopped and its stop awaited (bounded); a service that is not installed is already stopped.
    void ParaServico() {
        Passo("Parando serviço.");
        int estado = d_.servico.Estado();
        if (estado == kServicoNaoInstalado || estado == kServicoParado) return;
        // Set before the stop is requested, so that a stop that fails or takes too long still
        // makes Reverte ask for a start.
        paradoAqui_ = true;
        const ResultadoServico r = d_.servico.Para();
        if (!r.ok) Falha("Erro ao parar o serviço: " + UmaLinha(r.mensagem));
        for (int i = 0; i < kLeiturasServico; ++i) {
            estado = d_.servico.Estado();
            if (estado == kServicoParado || estado == kServicoNaoInstalado) return;
            d_.espera.Dorme(kIntervaloServico);
        }
        Falha("O serviço não parou.");
    }

    // No run may hold a task while the databases and programs change (bounded).
    void AguardaExecucoes() {
        if (!AlgumaTarefaEmExecucao(d_.pastaPrograma)) return;
        Linha("Aguardando o término das tarefas em execução.");
        for (int i = 0; i < kLeiturasExecucoes; ++i) {
            // Sleeps before looking again, as the state was read just above. 720 rounds of 5 s
            // give up after about an hour.
            d_.espera.Dorme(kIntervaloExecucoes);
            if (!AlgumaTarefaEmExecucao(d_.pastaPrograma)) return;
        }
        Falha("Há tarefas em execução; a atualização foi cancelada.");
    }

    // Steps 8 and 9: the new updater migrates the databases; only its success text lets the update go on.
    void AtualizaBanco() {
        OpcoesProcesso opcoes;
        // Only the result text on stdout decides, and the updater sends its folder warning to
        // stderr.
        opcoes.capturaErros = false;
        opcoes.pastaTrabalho = d_.pastaPrograma;
        const std::vector<std::string> argv{d_.pastaPrograma + "ZelBackupUpdate", "Y"};
        const ResultadoProcesso r = d_.executaAguardando ? d_.executaAguardando(argv, opcoes)
                                                         : ExecutaAguardando(argv, opcoes);
        // A program that did not start and one that printed nothing are treated alike: both leave
        // the text empty, and the update reverts.
        const std::string saida = r.iniciado ? Trim(r.saida) : "";
        if (saida.empty()) {
            Linha("Erro desconhecido ao atualizar o banco.");
            Titulo(kErroBanco);
            // Thrown directly rather than through Falha, which would replace the database title
            // with the general one.
            throw FalhaEtapa{};
        }
        Linha(UmaLinha(saida));
        if (saida != kSucessoBanco) {
            Titulo(kErroBanco);
            throw FalhaEtapa{};
        }
    }

    // Started and still running a moment later; a service that is not installed is not started.
    bool IniciaServico() {
        if (d_.servico.Estado() == kServicoNaoInstalado) return true;
        const ResultadoServico r = d_.servico.Inicia();
        if (!r.ok) {
            Linha("Erro ao iniciar o serviço: " + UmaLinha(r.mensagem));
            return false;
        }
        for (int i = 0; i < kLeiturasServico; ++i) {
            if (d_.servico.Estado() == kServicoExecutando) {
                // A service can report running and then stop during its own start. The second
                // reading, 5 s later, is the one that counts, and a service gone by then makes the
                // update revert.
                d_.espera.Dorme(kFirmezaServico);
                return d_.servico.Estado() == kServicoExecutando;
            }
            d_.espera.Dorme(kIntervaloServico);
        }
        return false;
    }

    // Step 11: every replaced file back, the new files gone, the service started again. What could not be put
    // back stays in atualiza/<versao>/anteriores, for a person to restore.
    void Reverte() {
        Passo("Revertento Atualização.");
        // Must come before RemoveVersao: the files to put back are in the folder which that call
        // deletes. One failed file is enough to keep the whole folder.
        const std::vector<std::string> falhas = troca_ ? troca_->Reverte() : std::vector<std::string>{};
        for (const auto& falha : falhas) Linha(falha);
        if (falhas.empty()) RemoveVersao();
        d_.espera.Dorme(milliseconds(2000));
        Passo("Iniciando serviço.");
        d_.espera.Dorme(milliseconds(2000));
        if (d_.servico.Estado() == kServicoNaoInstalado) return;
        // A service that this run did not stop and that is still running is left alone. In the
        // other cases a start is requested, also when it was found stopped at the beginning.
        if (!paradoAqui_ && d_.servico.Estado() == kServicoExecutando) return;
        const ResultadoServico r = d_.servico.Inicia();
        if (!r.ok) Linha("Erro ao iniciar o serviço: " + UmaLinha(r.mensagem));
    }

    // The line, the title "Erro na atualização." and the revert.
    [[noreturn]] void Falha(const std::string& mensagem) {
        // Messages built from other sources may hold line breaks; UmaLinha keeps each failure on a
        // single log line.
        Linha(UmaLinha(mensagem));
        Titulo(kErroAtualizacao);
        throw FalhaEtapa{};
    }

    // Closes the descriptor and then deletes the name. A zip that is already gone is no error, so
    // callers need not check.
    void ApagaZip() {
        zip_ = Descritor();
        if (atualiza_.Aberta()) ::unlinkat(atualiza_.fd(), (versao_ + ".zip").c_str(), 0);
    }

    // The descriptors inside the folder are released before it is deleted. troca_ was built on
    // them, so any revert through it has to be done by then.
    void RemoveVersao() {
        anteriores_ = PastaAberta();
        versaoAberta_ = PastaAberta();
        if (atualiza_.Aberta()) RemoveEntrada(atualiza_.fd(), versao_);
    }

    void Linha(const std::string& texto) { memo_.Adiciona(FormataDataHora(d_.relogio.Agora()) + " " + texto); }
    void Titulo(const std::string& texto) { memo_.Titulo(texto); }
    void Passo(const std::string& texto) {
        Linha(texto);
        Titulo(texto);
    }
    // Reads errno, so it has to be called right after the failing call, before another one can
    // change it.
    static std::string Sistema() { return std::strerror(errno); }

    DependenciasAtualizacao& d_;
    MemoAtualizacao& memo_;
    std::string versao_;
    Descritor pasta_;
    PastaAberta atualiza_;
    PastaAberta versaoAberta_;
    PastaAberta anteriores_;
    Descritor zip_;
    // Declared after the descriptors it is built from, so it is destroyed before they are closed.
    std::optional<TrocaProgramas> troca_;
    bool iniciouDownload_ = false;
    std::string progresso_;
    bool paradoAqui_ = false;
};

}  // namespace

bool ProcurarAtualizacoes(DependenciasAtualizacao& d, MemoAtualizacao& memo) {
    // File names are appended straight to this path, so it needs its trailing "/". The caller's
    // structure itself is changed.
    d.pastaPrograma = ComBarra(d.pastaPrograma);
    return Atualizacao(d, memo).Executa();
}

// Stores the lines in a new file below atualiza, named after the local time of momento. Returns
// false as soon as a step fails and writes no message, leaving the reaction to the caller.
bool GravaLogAtualizacao(const std::string& pastaPrograma, const std::vector<std::string>& linhas,
                         std::chrono::system_clock::time_point momento) {
    Descritor pasta(::open(pastaPrograma.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pasta.Aberto()) return false;
    const PastaAberta atualiza = AbreAbaixo(pasta.get(), kPastaAtualiza, true);
    if (!atualiza.Aberta()) return false;
    const std::time_t t = std::chrono::system_clock::to_time_t(momento);
    std::tm local{};
    localtime_r(&t, &local);
    char nome[32];
    // Fourteen digits plus ".log" make 18 characters, well within the buffer. Two logs in the same
    // second get the same name, and O_EXCL makes the second one fail rather than overwrite the
    // first.
    std::strftime(nome, sizeof nome, "%d%m%Y%H%M%S.log", &local);
    Descritor arquivo(::openat(atualiza.fd(), nome, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!arquivo.Aberto()) return false;
    std::string texto;
    // Lines are joined with CR LF and the last one gets its own below: "a" and "b" become
    // "a\r\nb\r\n". An empty list still gives a file with a single line break.
    for (size_t i = 0; i < linhas.size(); ++i) texto += (i > 0 ? "\r\n" : "") + Utf8ParaWin1252(linhas[i]);
    texto += "\r\n";
    for (size_t escritos = 0; escritos < texto.size();) {
        const ssize_t w = ::write(arquivo.get(), texto.data() + escritos, texto.size() - escritos);
        // A signal may interrupt the write before any byte is taken; the same part is then tried
        // again. A short write just moves the start forward.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        escritos += static_cast<size_t>(w);
    }
    // The result of closing counts as well, since some write errors are reported only then.
    return arquivo.Fecha() == 0;
}

}  // namespace zel
