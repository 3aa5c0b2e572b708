#pragma once
// The runner window's side of the run panel: the run thread writes the panel, every change reaches the window
// through a queued signal carrying a copy, and the memo's live text copy is rewritten on the run thread.
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <string>

#include "shared_qt/qt_text.h"
#include "task_runner/painel_execucao.h"

Q_DECLARE_METATYPE(zel::BarraProgresso)

namespace zel {

class PainelJanela : public QObject, public PainelExecucao {
    Q_OBJECT
public:
    explicit PainelJanela(const Relogio* relogio = nullptr, QObject* pai = nullptr);

    // The file that receives the memo's whole text after each change (empty: none).
    void DefineArquivoLogTexto(const std::string& arquivo) { arquivoLogTexto_ = arquivo; }
    // Shows a task's name in the window.
    void MostraTarefa(const std::string& nome) { emit tarefaMostrada(ParaQString(nome)); }

    void RolaParaFim() override { emit rolagemPedida(); }
    // Sends the bars when they changed since the last call.
    void ProcessaMensagens() override;

signals:
    void linhasAdicionadas(const QStringList& linhas);
    void logLimpo();
    void tituloMudou(const QString& titulo);
    void barrasMudaram(const zel::BarraProgresso& item, const zel::BarraProgresso& geral);
    void rolagemPedida();
    void tarefaMostrada(const QString& nome);

protected:
    void AoMudarLog() override;
    void AoMudarTitulo() override;

private:
    std::string arquivoLogTexto_;
    size_t linhasEnviadas_ = 0;
    BarraProgresso itemEnviado_;
    BarraProgresso geralEnviado_;
};

// Rewrites the file with the text in Windows-1252; errors are ignored and the folder is never created.
void GravaArquivoLogTexto(const std::string& arquivo, const std::string& texto);

}  // namespace zel
