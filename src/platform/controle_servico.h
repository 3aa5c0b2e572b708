#pragma once
// Control of the scheduler service ZelBackup3 (the service manager of the design): its state, logon account,
// installation, start, stop and removal. The real one drives systemd; tests hand in a fake.
#include <string>
#include <vector>

namespace zel {

inline constexpr const char* kNomeServico = "ZelBackup3";

// The state numbers the windows read: 0 not installed (or unreadable), 1 stopped, 4 running; 2 and 3 are the
// pending states (starting, stopping).
enum EstadoServico : int { kServicoNaoInstalado = 0, kServicoParado = 1, kServicoIniciando = 2, kServicoParando = 3,
                           kServicoExecutando = 4 };

struct ResultadoServico {
    bool ok = false;
    std::string mensagem;  // why it failed (the tool's output), empty on success
};

class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    virtual int Estado() = 0;
    // The account the service runs under; "LocalSystem" for the system account (root), empty when unreadable.
    virtual std::string Conta() = 0;
    virtual ResultadoServico Inicia() = 0;
    virtual ResultadoServico Para() = 0;
    // usuario empty: the system account; otherwise a local user that must exist.
    virtual ResultadoServico Instala(const std::string& usuario) = 0;
    virtual ResultadoServico Remove() = 0;
};

// systemd: the unit ZelBackup3.service written into pastaUnidades from the template the build generates, with
// ExecStart in the program folder; every command runs systemctl from an argv vector. Instala writes the unit only
// when systemd answers, and puts the folder back as it was when the installation then fails.
class ServiceControlSystemd : public ServiceControl {
public:
    explicit ServiceControlSystemd(std::string pastaPrograma, std::string pastaUnidades = "/etc/systemd/system",
                                   std::string systemctl = "systemctl");
    int Estado() override;
    std::string Conta() override;
    ResultadoServico Inicia() override;
    ResultadoServico Para() override;
    ResultadoServico Instala(const std::string& usuario) override;
    ResultadoServico Remove() override;

    // The unit text for this program folder and user (empty: root).
    std::string TextoUnidade(const std::string& usuario) const;

private:
    ResultadoServico Systemctl(const std::vector<std::string>& argumentos);
    std::string pastaPrograma_;
    std::string pastaUnidades_;
    std::string systemctl_;
};

// The program's instance (systemd over the program folder unless replaced).
ServiceControl& ControleServico();
void DefineControleServico(ServiceControl* controle);  // nullptr: back to systemd; the caller keeps ownership

}  // namespace zel
