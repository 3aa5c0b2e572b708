/*
 * Gets a single source file into the run by one of two routes. ConcluiCopia takes the outcome of a
 * copy already attempted into the work tree; when it failed, CopiarArquivoLongo makes a temporary
 * copy under a short path and has that packed into the archive. Only when both routes fail do the
 * error line and the Outlook warning reach the panel.
 */
#include "task_runner/copia_item.h"

#include <unistd.h>

#include "platform/copia_arquivo.h"
#include "shared/caminhos.h"
#include "shared/text.h"

namespace zel {

std::string ExtensaoMaiuscula(const std::string& caminho) {
    // Only the last element is searched, so a dot in a folder name does not count: "/a.b/mail.pst"
    // gives ".PST" and "/a.b/mail" gives an empty text.
    const std::string nome = UltimoElemento(caminho);
    const size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos) return "";
    std::string extensao = nome.substr(ponto);
    for (char& c : extensao)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extensao;
}

void AvisoOutlook(PainelExecucao& painel, const std::string& origem) {
    const std::string extensao = ExtensaoMaiuscula(origem);
    if (extensao != ".PST" && extensao != ".OST") return;
    const std::string dez(10, ' ');
    painel.AdicionaLinha(dez + "ATENÇÃO - Outlook detectado!!! " + Aspas(origem));
    painel.AdicionaLinha(dez + "Certifique-se que o Outlook não está em execução durante a cópia!");
}

void LinhaErroArquivo(PainelExecucao& painel, const std::string& arquivo, const std::string& mensagem) {
    painel.AdicionaLinhaFase("Erro ao copiar arquivo: " + Aspas(arquivo) + " " +
                             Aspas(TrocaQuebrasPorEspaco(mensagem)) + ".");
}

bool CopiaConteudoArquivo(const std::string& origem, const std::string& destino, std::string& erro) {
    OpcoesCopia opcoes;
    opcoes.modoDaOrigem = true;
    return CopiaArquivo(origem, destino, opcoes, erro);
}

bool CopiarArquivoLongo(ContextoExecucao& contexto, const std::string& origem, const std::string& destino,
                        const std::string& nomeTrabalho, const Compactacao& compactacao) {
    if (origem.empty() || destino.empty()) return false;
    // The temporary copy sits directly in the work folder, not in the source's subfolders, which
    // keeps its path short; the intended place in the archive comes from destino below.
    const std::string copia = SemBarrasDuplas(nomeTrabalho + "/" + UltimoElemento(origem));
    std::string erro;
    if (!CopiaConteudoArquivo(origem, copia, erro)) return false;
    const bool compactado =
        CompactaRAR(contexto, copia, copia, nomeTrabalho, CaminhoNoArquivo(destino), false, false, compactacao);
    // The temporary copy goes whether or not the packing worked, so it does not stay behind in the
    // work folder.
    unlink(copia.c_str());
    return compactado;
}

bool ConcluiCopia(ContextoExecucao& contexto, const std::string& pasta, const std::string& nome,
                  const std::string& destino, const std::string& nomeTrabalho, const Compactacao& compactacao,
                  bool copiado, const std::string& erro) {
    if (copiado) return true;
    const std::string item = pasta + nome;
    if (CopiarArquivoLongo(contexto, item, destino, nomeTrabalho, compactacao)) return true;
    LinhaErroArquivo(contexto.painel, item, erro);
    AvisoOutlook(contexto.painel, item);
    return false;
}


}  // namespace zel
