/*
 * Answers the editor's questions about paths by passing them through the runner's own parsing and
 * refusal rules, so that both judge a line alike. Comparisons work on the text alone and do not
 * look at the disk in MesmoCaminho.
 */
#include "config_app/caminhos_editor.h"

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/folders.h"
#include "shared/origem_arquivo.h"
#include "shared/sobras_execucao.h"

namespace zel {

namespace {

// "/Dados/" and "/dados" both become "/dados"; the size test keeps the root "/" from becoming
// empty. Bytes outside ASCII stay, so "É" and "é" differ.
std::string Chave(std::string caminho) {
    while (caminho.size() > 1 && caminho.back() == '/') caminho.pop_back();
    for (char& c : caminho)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return caminho;
}

}  // namespace

bool MesmoCaminho(const std::string& a, const std::string& b) { return Chave(a) == Chave(b); }

std::string PastaDaOrigem(const std::string& origem) { return SemBarraFinal(LeOrigemArquivo(origem).pasta); }

bool MesmaOrigem(const std::string& a, const std::string& b) {
    return MesmoCaminho(LeOrigemArquivo(a).caminho, LeOrigemArquivo(b).caminho);
}

QColor CorDoCaminho(const std::string& caminho, const std::string& mountinfo) {
    return EmMontagemDeRede(caminho, mountinfo) ? QColor(Qt::red) : QColor();
}

std::string MotivoDestinoDoEditor(const std::string& destino, const std::string& dirtemp) {
    // The service runs the scheduled backups, this user the manual ones: neither work root may hold it.
    for (const std::string& raiz : {RaizTrabalhoDoServico(dirtemp), RaizTrabalho(dirtemp)}) {
        // The first root that refuses the destination supplies the message.
        const std::string motivo = MotivoDestinoRecusado(destino, raiz);
        if (!motivo.empty()) return motivo;
    }
    return "";
}

}  // namespace zel
