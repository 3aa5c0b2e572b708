#include "config_app/pagina_tarefa.h"

#include "config_app/editor_itens.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"

namespace zel {

void PaginaTarefa::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    if (modelo_) modelo_->Atualiza();
}

void TestaNaPagina(QWidget* pagina, PainelAguarde* aguarde, const QString& texto, TesteConexao teste) {
    aguarde->Mostra(texto);
    // The steps reach the panel through the window's event queue (the panel outlives the page's worker).
    PassoTeste passo = [aguarde](const std::string& passo) {
        QMetaObject::invokeMethod(aguarde, [aguarde, passo] { aguarde->DefineTexto(ParaQString(passo)); },
                                  Qt::QueuedConnection);
    };
    EmSegundoPlano<std::vector<std::string>>(pagina, [teste, passo] { return teste(passo); },
                                             [pagina, aguarde](std::vector<std::string> mensagens) {
                                                 aguarde->Esconde();
                                                 for (const std::string& m : mensagens)
                                                     DialogosAtuais().Mensagem(pagina->window(), m);
                                             });
}

}  // namespace zel
