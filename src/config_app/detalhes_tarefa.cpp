#include "config_app/detalhes_tarefa.h"

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/text.h"

namespace zel {
namespace {

bool ContaSistema(const std::string& conta) {
    std::string maiusculas;
    for (char c : conta) maiusculas += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return maiusculas == "LOCALSYSTEM";
}

bool RegrasDeRede(const std::string& caminho, const std::string& contaServico) {
    if (GetUNCName(caminho) != caminho) return true;
    return ContaSistema(contaServico) && caminho.rfind("//", 0) == 0;
}

struct Relatorio {
    std::vector<LinhaRelatorio>& linhas;
    void Titulo(const std::string& texto, int tamanho = 0) { linhas.push_back({texto, true, tamanho, false}); }
    void Linha(const std::string& texto, bool vermelho = false) { linhas.push_back({texto, false, 0, vermelho}); }
};

template <typename F>
int PorLinha(ConsultaCache& consulta, F&& f) {
    consulta.Close();
    consulta.Open();
    int n = 0;
    for (consulta.First(); !consulta.Eof(); consulta.Next(), ++n) f(consulta);
    consulta.Close();
    return n;
}

std::string Texto(ConsultaCache& c, const char* nome) { return c.FieldByName(nome).AsString(); }

// The account text of a cloud row, looked up in this computer's account table; found is false when missing.
std::string Conta(TDMConexao& m, ConsultaCache& contas, const char* chave, const Valor& id, const char* coluna,
                  bool& achou) {
    contas.Close();
    contas.Open();
    achou = contas.Locate(chave, id);
    const std::string texto = achou ? contas.FieldByName(coluna).AsString() : "";
    contas.Close();
    (void)m;
    return texto;
}

}  // namespace

bool OrigemEmVermelho(const std::string& caminho, const std::string& contaServico) {
    if (!ArquivoExiste(caminho) && !PastaExiste(caminho) && !PastaExiste(PastaDoCaminho(caminho))) return true;
    if (Minusculas(caminho).size() >= 4 && Minusculas(caminho).substr(caminho.size() - 4) == ".fdb") return true;
    return RegrasDeRede(caminho, contaServico);
}

bool DestinoEmVermelho(const std::string& pasta, const std::string& contaServico) {
    if (!PastaExiste(pasta)) return true;
    return RegrasDeRede(pasta, contaServico);
}

void ObtemDetalhesTarefa(TDMConexao& m, int id_tarefa, const std::string& contaServico,
                         std::vector<LinhaRelatorio>& linhas) {
    Relatorio r{linhas};
    ConsultaCache& t = m.Tarefas;
    t.Close();
    t.SetFilter(FiltroIgual("id_tarefa", Valor(id_tarefa)));
    t.SetFiltered(true);
    t.Open();
    struct Fecha {
        TDMConexao& m;
        ~Fecha() {
            try {
                m.Tarefas.Close();
                m.Tarefas.SetFiltered(false);
                m.FDConnection.Close();
            } catch (...) {
            }
        }
    } fecha{m};
    if (t.IsEmpty()) {
        r.Linha("Nenhuma tarefa selecionada...");
        return;
    }
    r.Titulo("Informações da Tarefa", 16);
    r.Linha("Nome da Tafera: " + Texto(t, "nome"));
    static const char* tipos[] = {"Tipo de Backup: Completo", "Tipo de Backup: Incremental",
                                  "Tipo de Backup: Diferencial", "Tipo de Backup: Completo (compactação direta)"};
    const auto tipo = t.FieldByName("tipo_backup").AsInteger();
    if (tipo >= 0 && tipo <= 3) r.Linha(tipos[tipo]);
    const auto copias = t.FieldByName("manter_copias").AsInteger();
    if (copias == 0)
        r.Linha("Ciclo de Cópias: ilimitado");
    else
        r.Linha("Ciclo de Cópias: " + std::to_string(copias) +
                (Texto(t, "incremental_ciclo_remover") == "S" ? " cópias (Deletar ciclos anteriores)"
                                                               : " cópias (Manter ciclos anteriores)"));
    r.Titulo("Agendamento", 14);
    const bool ativa = Texto(t, "status") == "A";
    r.Linha(ativa ? "Status: Ativo" : "Status: Inativo", !ativa);
    r.Titulo("Horários:");
    const int horarios = PorLinha(m.TarefasAgenda, [&](ConsultaCache& c) {
        static const char* colunas[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sab"};
        static const char* nomes[] = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"};
        std::string dias;
        for (int i = 0; i < 7; ++i)
            if (Texto(c, colunas[i]) == "S") dias += (dias.empty() ? "" : ", ") + std::string(nomes[i]);
        r.Linha(Texto(c, "horario") + " - " + dias);
    });
    if (horarios == 0) r.Linha("Nenhum horário definido", true);

    const size_t posOrigens = linhas.size();
    r.Titulo("Origens", 16);
    r.Titulo("Arquivos");
    const int arquivos = PorLinha(m.TarefasOrigens, [&](ConsultaCache& c) {
        const std::string origem = Texto(c, "origem");
        r.Linha(origem, OrigemEmVermelho(origem, contaServico));
    });
    if (arquivos == 0) r.Linha("Nenhum arquivo selecionado.");
    r.Titulo("Bancos");
    int bancosValidos = 0;
    const int bancos = PorLinha(m.TarefasOrigensBancos, [&](ConsultaCache& c) {
        const auto sgbd = c.FieldByName("banco_sgbd").AsInteger();
        if (sgbd < 0 || sgbd > 3) return;
        ++bancosValidos;
        std::string banco = Texto(c, "banco_banco");
        if (Texto(c, "banco_backup_todos") == "S") banco = sgbd == 0 ? banco + "/ *" : " *";
        static const char* nomes[] = {"Firebird - ", "PostgreSQL - ", "MySQL - ", "SQL Server - "};
        std::string linha = nomes[sgbd] + Texto(c, "banco_host") + ":" + banco;
        if (sgbd == 1) linha += " " + Texto(c, "banco_schema");
        r.Linha(linha);
    });
    if (bancos == 0) r.Linha("Nenhum banco selecionado.");
    r.Titulo("Arquivos FTP");
    const int ftp = PorLinha(m.TarefasOrigensFTP,
                             [&](ConsultaCache& c) { r.Linha(Texto(c, "host") + Texto(c, "origem")); });
    if (ftp == 0) r.Linha("Nenhum arquivo selecionado.");
    if (arquivos + bancosValidos + ftp == 0) linhas[posOrigens].vermelho = true;

    const size_t posDestinos = linhas.size();
    r.Titulo("Destinos", 16);
    r.Titulo("Pastas");
    const int pastas = PorLinha(m.TarefasDestinosPastas, [&](ConsultaCache& c) {
        const std::string destino = Texto(c, "destino");
        r.Linha(destino + "   - (" + InfoEspacoDisco(destino) + ")", DestinoEmVermelho(destino, contaServico));
    });
    if (pastas == 0) r.Linha("Nenhum destino selecionado.");
    r.Titulo("FTP");
    const int destFtp = PorLinha(m.TarefasDestinosFTP,
                                 [&](ConsultaCache& c) { r.Linha(Texto(c, "host") + Texto(c, "diretorio")); });
    if (destFtp == 0) r.Linha("Nenhum destino FTP selecionado.");
    r.Titulo("Nuvem");
    std::vector<std::pair<int64_t, std::vector<Valor>>> nuvens;
    const int nuvem = PorLinha(m.TarefasDestinosNuvem, [&](ConsultaCache& c) {
        nuvens.push_back({c.FieldByName("id_nuvem").AsInteger(),
                          {c.FieldByName("destino").Value(), c.FieldByName("id_dropbox_conta").Value(),
                           c.FieldByName("id_google_conta").Value(), c.FieldByName("id_amazons3_conta").Value(),
                           c.FieldByName("id_onedrive_conta").Value()}});
    });
    for (const auto& [idNuvem, v] : nuvens) {
        const std::string destino = v[0].AsString();
        bool achou = false;
        switch (idNuvem) {
            case 0: {
                const std::string conta = Conta(m, m.DropboxContas, "id_dropbox_conta", v[1], "dropbox_conta", achou);
                r.Linha("Dropbox: " + conta + destino);
                break;
            }
            case 1: {
                const std::string conta = Conta(m, m.GoogleContas, "id_google_conta", v[2], "conta", achou);
                if (achou) r.Linha("Google Drive: " + conta + destino);
                break;
            }
            case 2: {
                const std::string conta = Conta(m, m.AmazonS3Contas, "id_amazons3_conta", v[3], "bucket", achou);
                if (achou) r.Linha("Amazon S3: " + conta + destino);
                break;
            }
            case 3: {
                const std::string conta = Conta(m, m.OneDriveContas, "id_onedrive_conta", v[4], "conta", achou);
                if (achou) r.Linha("OneDrive: " + conta + destino);
                break;
            }
            case 4: r.Linha("Zel Backup Cloud: " + destino); break;
            default: break;
        }
    }
    if (pastas + destFtp + nuvem == 0) linhas[posDestinos].vermelho = true;

    r.Titulo("Eventos", 16);
    r.Titulo("Eventos anteriores ao backup");
    if (PorLinha(m.TarefasEventosAntes, [&](ConsultaCache& c) {
            r.Linha(Texto(c, "evento") + " " + Texto(c, "parametros"));
        }) == 0)
        r.Linha("Nenhum evento anterior ao backup.");
    r.Titulo("Eventos posteriores ao backup");
    if (PorLinha(m.TarefasEventosDepois, [&](ConsultaCache& c) {
            r.Linha(Texto(c, "evento") + " " + Texto(c, "parametros"));
        }) == 0)
        r.Linha("Nenhum evento posterior ao backup.");
}

}  // namespace zel
