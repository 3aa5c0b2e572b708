#pragma once
// The area "Eventos" of the task editor: the commands run before and after the backup (tabs "Eventos anteriores ao
// backup" and "Eventos posteriores ao backup"), in their run order, with the item-editor pattern (no change
// button: an event is replaced by removing it and adding another) and a button that moves an event up.
#include <QLineEdit>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "config_app/pagina_tarefa.h"

class QAbstractButton;
class QListView;

namespace Ui {
class PaginaEventos;
}

namespace zel {

class EditorItens;

class PaginaEventos : public PaginaTarefa {
public:
    PaginaEventos(ContextoEditor& contexto, QWidget* pai);
    ~PaginaEventos() override;

    void Mostra(DadosTarefa& copia) override;
    bool Editando() const override;

    // Seam: the file chooser of the browse buttons (the chosen path, empty when cancelled).
    std::function<QString()> escolheArquivo;

private:
    struct Lista {
        std::vector<LinhaEvento> DadosTarefa::*eventos;
        QLineEdit* evento;
        QLineEdit* parametros;
        QSpinBox* aguardar;
        EditorItens* editor = nullptr;
    };
    void Prepara(Lista& lista, QListView* listBox, QAbstractButton* incluir, QAbstractButton* sobe,
                 QAbstractButton* excluir, QAbstractButton* gravar, QAbstractButton* cancelar, QWidget* painel,
                 QAbstractButton* procurar);
    void Sobe(Lista& lista);

    std::unique_ptr<Ui::PaginaEventos> ui_;
    Lista antes_{};
    Lista depois_{};
};

// "backup.sh --full com timeout de 10 minutos": the command, a blank, its parameters and, when it has one, the
// time-out.
std::string TextoEvento(const LinhaEvento& evento);
}  // namespace zel
