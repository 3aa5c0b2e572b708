#include "config_app/teste_nuvem.h"

#include <chrono>

#include "shared/files.h"
#include "shared_qt/em_segundo_plano.h"

namespace zel {

namespace {

constexpr const char* kErro = "Erro no teste!";

}  // namespace

std::vector<std::string> TestaDestinoNuvem(ProvedorNuvem& provedor, const std::string& pasta,
                                           const std::string& dirtemp, Espera& espera, const PassoTeste& passo,
                                           bool comMotivo) {
    using std::chrono::seconds;
    // From the upload on, the program's end waits until the file is gone from the destination and from here.
    MudancaEmCurso envio;
    ArquivoTeste teste(dirtemp.empty() ? PegaTempDir() : dirtemp);
    if (!teste.PastaCriada())
        return {"Erro ao criar o diretório temporário! Verifique as configurações e tente novamente."};
    passo("Criando arquivo (1 de 3).");
    espera.Dorme(seconds(1));
    const std::string nome = "Zel Backup_" + AgoraFormatado("%d%m%Y%H%M%S") + ".txt";
    if (!teste.Escreve(nome, "     " + AgoraFormatado("%d/%m/%Y %H:%M:%S") +
                                 " - Zel Backup: Arquivo de teste de conexão.\r\n"))
        return {"Erro ao criar arquivo temporário."};
    try {
        // The program is ending: nothing is sent.
        if (!envio.Comeca()) return {kErro};
        passo("Enviando arquivo (2 de 3).");
        const ResultadoNuvem enviado = provedor.Envia(teste.Caminho(), pasta);
        if (!enviado.ok) {
            // The service may have stored the file and answered too late: it goes all the same, when it can.
            std::string erro;
            provedor.Remove(CopiaNuvem{pasta, nome, enviado.info}, erro);
            return {comMotivo ? kErro + enviado.erro : std::string(kErro)};
        }
        passo("Arquivo Enviado (2 de 3).");
        espera.Dorme(seconds(5));
        passo("Removendo arquivo (3 de 3).");
        std::string erro;
        if (provedor.Remove(CopiaNuvem{pasta, nome, enviado.info}, erro) != RemocaoNuvem::Removida)
            return {comMotivo ? kErro + erro : std::string(kErro) + "\nO arquivo foi enviado mas não foi removido."};
        passo("Arquivo Removido (3 de 3).");
        espera.Dorme(seconds(1));
    } catch (const std::exception& e) {
        return {kErro + std::string(" ") + e.what()};
    }
    return {"Sucesso no teste!"};
}

}  // namespace zel
