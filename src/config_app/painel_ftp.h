#pragma once
// The editing panel that the FTP source and FTP destination tabs share: server, port, passive mode, login,
// password and remote folder, with the folder browser and the connection test. A stored password goes into the
// field only as the stand-in (campo_senha.h).
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "config_app/ftp_editor.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace zel {

struct ContextoEditor;

struct CamposFtp {
    QLineEdit* host = nullptr;
    QSpinBox* porta = nullptr;
    QCheckBox* passivo = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* senha = nullptr;
    QLineEdit* pasta = nullptr;
};

// The panel's server data as typed (the password of the row when the stand-in was left).
struct DadosFtp {
    std::string host;
    int porta = 0;
    std::string portaTexto;
    bool passivo = true;
    std::string login;
    std::string senha;
    std::string pasta;
};

// The panel's values into an FTP row of either list (pasta: the row's folder column).
template <typename Linha>
void GravaDadosFtp(const DadosFtp& d, Linha& l, std::string Linha::*pasta) {
    l.host = d.host;
    l.porta = d.porta;
    l.login = d.login;
    l.senha = d.senha;
    l.passivo = d.passivo ? "S" : "N";
    l.*pasta = d.pasta;
}

class PainelFtp {
public:
    // Login and password take no more characters than their columns hold.
    explicit PainelFtp(const CamposFtp& campos);

    // Start values: server empty, port 21, passive, login and password empty, the folder given.
    void Limpa(const QString& pasta);
    // The row's values (senhaGravada is kept behind the stand-in).
    void Preenche(const std::string& host, int porta, const std::string& passivo, const std::string& login,
                  const std::string& senhaGravada, const std::string& pasta);
    DadosFtp Dados() const;
    // The folder with a closing "/", written back into the field.
    std::string PastaComBarra();

    // The browse button: the server checks, then the FTP folder picker, or the seam escolhe when set (the chosen
    // path, empty when cancelled).
    void Procura(QWidget* janela, ContextoEditor& contexto, bool arquivos);
    std::function<std::string(const ConfiguracaoFtp& configuracao, bool arquivos)> escolhe;

    // A connection test on a worker under the window's wait panel; its messages are shown in order at the end.
    using Teste = std::function<std::vector<std::string>(const ConfiguracaoFtp&, const PassoTeste&)>;
    void Testa(QWidget* pagina, ContextoEditor& contexto, const std::string& recusa, Teste teste);

private:
    CamposFtp c_;
    std::string senhaGravada_;
};

}  // namespace zel
