#pragma once
// The area "Informações da Tarefa" of the task editor: name, kind of backup, copy cycle, removal of earlier cycles,
// and the two help popups.
#include <QFrame>
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaCabecalho;
}

namespace zel {

class PaginaCabecalho : public PaginaTarefa {
public:
    PaginaCabecalho(ContextoEditor& contexto, QWidget* pai);
    ~PaginaCabecalho() override;

    void Mostra(DadosTarefa& copia) override;
    // Name (cleaned of other characters than letters, digits, blank, "_" and "-", and trimmed), kind, cycle, and
    // "Deletar ciclos anteriores" ('S' also whenever the kind is "Completo").
    void Recolhe(DadosTarefa& copia) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void ComboBoxTarefaDetalheTipoChange(int indice);

    std::unique_ptr<Ui::PaginaCabecalho> ui_;
    QFrame* PopupInfoTipoBackup = nullptr;
    QFrame* PopupInfoDeletarCiclos = nullptr;
};

// The name as the task row stores it.
std::string NomeLimpo(const std::string& nome);

}  // namespace zel
