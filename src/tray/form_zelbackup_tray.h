#pragma once
// TForm_ZelBackupTray: the tray program's hidden main window "Zel Backup 3.0". It owns the notification icon with
// its menu (run one task or all, the sound alerts, open or close the configuration program, the vendor's cloud
// page), the log watcher's timer, the one-time exception log upload and the update check's timer.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/atualizacao_instalador.h"
#include "shared/settings.h"
#include "tray/form_atualizar_tray.h"
#include "tray/observador_log.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QUrl;

namespace zel {

class LancadorProcessos;
class ModeloTarefas;
class TDMConexao;

inline constexpr const char* kTituloBandeja = "Zel Backup 3.0";
// The configuration program's window title, by which the tray finds it.
inline constexpr const char* kTituloConfiguracao = "Zel Backup 3";

struct DependenciasBandeja {
    TDMConexao& modulo;
    std::string pastaPrograma;  // ending in "/"
    std::string siteFornecedor;
    LancadorProcessos& lancador;
    Notificador& notificador;
    TocadorSom& tocador;
    // Sends "show" or "close" to the configuration program; false when it is not running.
    std::function<bool(const QByteArray& mensagem)> enviaConfiguracao;
    // Opens an address in the default browser.
    std::function<void(const QUrl& endereco)> abreEndereco;
    // Posts apiexception/add; true when the service confirmed.
    std::function<bool(const std::vector<std::string>& campos)> postaExcecoes;
    // Whether a process of the program runs, by its Windows name ("ZelBackupTask.exe"; ProcessExists unless given).
    ProcessoExiste processoExiste;
    // Ends the program ("Sair", or the installer started; QCoreApplication::quit unless given).
    std::function<void()> encerra;
    // The installation's settings the update check uses: the vendor service, the publisher's key, the CA.
    AjustesInstalacao ajustes;
    // This program's own version (VersaoCompilada unless given).
    std::string versaoPropria;
    // UACEnabled: installing needs an administrator's consent (true unless running as root, unless given).
    std::function<bool()> uacAtivo;
};

class TForm_ZelBackupTray : public QWidget {
    Q_OBJECT
public:
    // Timer intervals, in milliseconds.
    static constexpr int kTimerLogs = 9000;
    static constexpr int kTimerAtualizar = 18000000;
    static constexpr int kTimerExceptions = 30000;

    explicit TForm_ZelBackupTray(DependenciasBandeja dependencias, QWidget* pai = nullptr);
    ~TForm_ZelBackupTray() override;

    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* ExecutarTarefa = nullptr;
    QMenu* MenuAudio = nullptr;
    QAction* MenuAudioTodas = nullptr;
    QAction* MenuAudioSomenteErros = nullptr;
    QAction* MenuAudioDesativado = nullptr;
    QAction* Abrir = nullptr;
    QAction* ZelBackupCloud1 = nullptr;
    QAction* Sair = nullptr;
    QTimer* TimerLogs = nullptr;
    QTimer* TimerAtualizar = nullptr;
    QTimer* TimerExceptions = nullptr;
    // The tasks of the "Executar Tarefa" menu, read again each time the menu opens.
    ModeloTarefas* Tarefas = nullptr;

    // Start: empties log.log, reads it once, reads the options, checks for updates, starts the timers and wipes
    // the work root. Call once, in the first instance only.
    void FormCreate();

    // Handlers (public so tests can drive them like a click).
    void PopupMenu1Popup();  // ListaTarefas
    void Executar_Tarefa_Tray(int id_tarefa);
    void ExecutarTodas();
    void AbrirClick();
    void SairClick();
    void ZelBackupCloud1Click();
    void AjustaAudio(const std::string& valor);
    void TimerLogsTimer();
    void TimerExceptionsTimer();
    void TimerAtualizarTimer();
    void OnException(const std::string& mensagem);

    // The update check (at start, and every five hours in the "notify" mode), on a worker: a strictly newer
    // version is offered in a notification ("S") or downloaded and installed at once ("X", without UAC).
    void VerificaAtualizacaoTray();
    bool UACEnabled() const { return d_.uacAtivo(); }
    // The download window for the offer a notification carried (manual mode); nothing for an unknown address.
    void AbreAtualizacao(const std::string& url);
    // The installer address of the last positive check (empty when none, or once an automatic download began).
    const std::string& UrlAtualizacao() const { return urlAtualizacao_; }
    // The open download window, if any.
    TFormAtualizarTray* JanelaAtualizacao() const { return janelaAtualizacao_; }

    const std::string& ModoSom() const { return observador_.modoSom; }
    const std::string& ModoAtualizacao() const { return modoAtualizacao_; }
    const std::string& DirTemp() const { return dirTemp_; }
    // The notification icon is shown (a tray host exists).
    bool IconeVisivel() const;

signals:
    // The exception log upload has ended: how many files were sent.
    void excecoesEnviadas(int enviados);
    // An update check has ended (whatever it found).
    void atualizacaoVerificada();

private:
    void MarcaAudio(const std::string& modo);
    void LeOpcoes();
    void DeletaTempFolder();
    void MostraIconeQuandoPossivel();
    bool Pergunta(const std::string& texto);
    bool RunnerRodando() const;
    void OfereceAtualizacao(const VerificacaoAtualizacao& v);
    void MostraJanelaAtualizacao(const OfertaAtualizacao& oferta, bool automatico);

    DependenciasBandeja d_;
    ObservadorLog observador_;
    std::string modoAtualizacao_;
    std::string dirTemp_;
    std::string urlAtualizacao_;
    OfertaAtualizacao ofertaNotificada_;
    QPointer<TFormAtualizarTray> janelaAtualizacao_;
    bool verificando_ = false;
};

}  // namespace zel
