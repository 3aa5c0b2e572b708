#pragma once
// Tab "Banco de Dados" of the sources: database sources, edited in a panel (item-editor pattern) whose fields follow
// the engine chosen, with the database chooser and the connection test (both on a worker under the wait panel).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaOrigensBanco;
}

namespace zel {

class EditorItens;

class PaginaOrigensBanco : public PaginaTarefa {
public:
    PaginaOrigensBanco(ContextoEditor& contexto, QWidget* pai);
    ~PaginaOrigensBanco() override;

    void Mostra(DadosTarefa& copia) override;
    bool Editando() const override;

    // The panel's rules: the engine chosen and "Todos".
    void RegraSgbd();
    void RegraTodos();

    // Seams: the file dialog (filter in Qt's form; the chosen files, none when cancelled), the folder dialog (empty
    // when cancelled), the database picker (the server's names and the typed ones; the picker's result, empty
    // when cancelled) and the dump-tool proposals of an engine.
    std::function<std::vector<std::string>(const QString&, bool)> escolheArquivos;
    std::function<QString()> escolhePasta;
    std::function<std::string(const std::vector<std::string>&, const std::vector<std::string>&)> escolheBancos;
    std::function<std::vector<std::string>(int)> propostas;

private:
    enum class Uso { Gravar, Testar, Escolher };
    std::string Verifica(Uso uso) const;
    void Escolhe();
    void Testa();
    void ProcuraFerramenta();
    std::string Senha() const;

    std::unique_ptr<Ui::PaginaOrigensBanco> ui_;
    EditorItens* editor_ = nullptr;
    std::string senhaGravada_;
    std::string senhaFirebird_;
};

// "a, b ,,c" -> "a,b,c": the names of a database field, trimmed, without empty ones.
std::string NomesDeBancos(const std::string& campo);

}  // namespace zel
