#include "config_app/teste_nuvem.h"

#include <chrono>

#include "shared/files.h"

namespace zel {

namespace {

constexpr const char* kErro = "Erro no teste!";

}  // namespace

std::vector<std::string> TestaDestinoNuvem(ProvedorNuvem& provedor, const std::string& pasta,
                                           const std::string& dirtemp, Espera& espera, const PassoTeste& passo,
                                           bool comMotivo) {
    using std::chrono::seconds;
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
        passo("Enviando arquivo (2 de 3).");
        const ResultadoNuvem envio = provedor.Envia(teste.Caminho(), pasta);
        if (!envio.ok) return {comMotivo ? kErro + envio.erro : std::string(kErro)};
        passo("Arquivo Enviado (2 de 3).");
        espera.Dorme(seconds(5));
        passo("Removendo arquivo (3 de 3).");
        std::string erro;
        if (provedor.Remove(CopiaNuvem{pasta, nome, envio.info}, erro) != RemocaoNuvem::Removida)
            return {comMotivo ? kErro + erro : std::string(kErro) + "\nO arquivo foi enviado mas não foi removido."};
        passo("Arquivo Removido (3 de 3).");
        espera.Dorme(seconds(1));
    } catch (const std::exception& e) {
        return {kErro + std::string(" ") + e.what()};
    }
    return {"Sucesso no teste!"};
}

}  // namespace zel
