/*
 * Holds what task pages share: taking over the working copy, and running a connection test in the
 * background while the wait panel shows its progress.
 */
#include "config_app/pagina_tarefa.h"

#include "config_app/editor_itens.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"

namespace zel {

void PaginaTarefa::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    // Pages that leave modelo_ null just keep the pointer to the copy.
    if (modelo_) modelo_->Atualiza();
}

void TestaNaPagina(QWidget* pagina, PainelAguarde* aguarde, const QString& texto, TesteConexao teste) {
    aguarde->Mostra(texto);
    // The steps reach the panel through the window's event queue, and only while the panel lives.
    PassoTeste passo = [entrega = EntregaEm(aguarde), aguarde](const std::string& etapa) {
        entrega([aguarde, etapa] { aguarde->DefineTexto(ParaQString(etapa)); });
    };
    // The test and its step callback are captured by value, as they outlive this call.
    EmSegundoPlano<std::vector<std::string>>(pagina, [teste, passo] { return teste(passo); },
                                             [pagina, aguarde](std::vector<std::string> mensagens) {
                                                 // The wait panel goes away first, so that it does
                                                 // not stay up behind the message dialogs.
                                                 aguarde->Esconde();
                                                 for (const std::string& m : mensagens)
                                                     DialogosAtuais().Mensagem(pagina->window(), m);
                                             }, AoSair::Abandona);
}

}  // namespace zel
