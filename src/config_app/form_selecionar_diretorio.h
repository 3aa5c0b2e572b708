#pragma once
// "Selecionar Diretório": the folder pickers of the task editor. TForm_SelecionarDiretorio gives a source folder with
// its file mask ("/dados/*.*", any mask may be typed); TForm_SelecionarDiretorioDestino gives a destination folder
// that exists, with the free space of its disk under the field.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class TForm_SelecionarDiretorio;
}

namespace zel {

class TForm_SelecionarDiretorio : public QDialog {
public:
    // Dir: the text the field starts with.
    TForm_SelecionarDiretorio(QWidget* pai, const QString& Dir);
    ~TForm_SelecionarDiretorio() override;

    Ui::TForm_SelecionarDiretorio* ui() const { return ui_.get(); }
    // The folder with its mask after "Ok"; the starting text otherwise.
    const QString& DiretorioSelecionado() const { return resultado_; }

    // Seam: the system's folder dialog (the chosen folder, empty when cancelled), started at the given folder.
    std::function<QString(const QString&)> escolhePasta;

    void SpeedButtonProcurarClick();
    void SpeedButtonOkClick();

protected:
    enum class Tipo { Origem, Destino };
    TForm_SelecionarDiretorio(QWidget* pai, const QString& Dir, Tipo tipo);

    std::unique_ptr<Ui::TForm_SelecionarDiretorio> ui_;
    Tipo tipo_;
    QString resultado_;
};

class TForm_SelecionarDiretorioDestino : public TForm_SelecionarDiretorio {
public:
    TForm_SelecionarDiretorioDestino(QWidget* pai, const QString& Dir);
    // The folder after "Ok"; empty after "Cancelar"; the starting text when the window is closed otherwise.
    const QString& DestinoSelecionado() const { return resultado_; }
};

}  // namespace zel
