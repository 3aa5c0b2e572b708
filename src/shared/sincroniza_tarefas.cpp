#include "shared/sincroniza_tarefas.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <optional>

#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/json.h"
#include "shared/task_model.h"
#include "shared/web_api.h"

namespace zel {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDaMaquina = "cast(:id_computador as varchar(15))";

void Abre(ConsultaCache& consulta, const std::string& sql, const std::map<std::string, Valor>& parametros) {
    consulta.SetSQL(sql);
    for (const auto& [nome, valor] : parametros) consulta.SetParametro(nome, valor);
    consulta.Open();
}

std::string Texto(ConsultaCache& consulta, const std::string& campo) {
    return consulta.FieldByName(campo).AsString();
}

// A value composed of several parts: empty when any part is NULL.
std::string Composto(ConsultaCache& consulta, std::initializer_list<std::string> campos,
                     const std::string& montado) {
    for (const auto& campo : campos)
        if (consulta.FieldByName(campo).IsNull()) return "";
    return montado;
}

// One member per row ("1", "2", ...) with the value that `valor` gives, or "1" = vazio without rows.
template <typename Funcao>
Json Lista(ConsultaCache& consulta, const std::string& vazio, Funcao valor) {
    Json lista = Json::object();
    int n = 0;
    for (consulta.First(); !consulta.Eof(); consulta.Next()) lista[std::to_string(++n)] = valor();
    if (n == 0) lista["1"] = vazio;
    return lista;
}

std::string Horario(ConsultaCache& agenda) {
    static const std::pair<const char*, const char*> kDias[] = {
        {"dom", "Dom"}, {"seg", "Seg"}, {"ter", "Ter"}, {"qua", "Qua"}, {"qui", "Qui"}, {"sex", "Sex"}, {"sab", "Sab"}};
    std::string dias;
    for (const auto& [coluna, abreviatura] : kDias) {
        if (Texto(agenda, coluna) != "S") continue;
        if (!dias.empty()) dias += ", ";
        dias += abreviatura;
    }
    return Composto(agenda, {"horario"}, Texto(agenda, "horario") + " - " + dias);
}

// Empty optional: the row adds no member (its position still counts).
std::optional<std::string> Banco(ConsultaCache& bancos) {
    const Valor sgbd = bancos.FieldByName("banco_sgbd").Value();
    if (sgbd.Nulo() || !EhInteiro(sgbd)) return std::nullopt;
    const int64_t tipo = sgbd.AsInteger();
    if (tipo < 0 || tipo > static_cast<int>(Sgbd::SQLServer)) return std::nullopt;
    const std::string rotulo = std::string(TextoSgbd(static_cast<int>(tipo))) + " - ";

    const bool todos = Texto(bancos, "banco_backup_todos") == "S";
    std::vector<std::string> partes{"banco_host"};
    std::string banco;
    if (!todos) {
        partes.push_back("banco_banco");
        banco = Texto(bancos, "banco_banco");
    } else if (tipo == static_cast<int>(Sgbd::Firebird)) {
        // Every database file of one folder.
        partes.push_back("banco_banco");
        banco = Texto(bancos, "banco_banco") + "/ *";
    } else {
        banco = " *";
    }
    std::string texto = rotulo + Texto(bancos, "banco_host") + ":" + banco;
    if (tipo == 1) {
        partes.push_back("banco_schema");
        texto += " " + Texto(bancos, "banco_schema");
    }
    for (const auto& campo : partes)
        if (bancos.FieldByName(campo).IsNull()) return std::string();
    return texto;
}

std::optional<std::string> Nuvem(ConsultaCache& nuvem) {
    const Valor id = nuvem.FieldByName("id_nuvem").Value();
    if (id.Nulo() || !EhInteiro(id)) return std::nullopt;
    const std::string destino = Texto(nuvem, "destino");
    switch (id.AsInteger()) {
        case 0:
            return Composto(nuvem, {"dropbox_conta", "destino"}, "Dropbox: " + Texto(nuvem, "dropbox_conta") + destino);
        case 1:
            return Composto(nuvem, {"google_conta", "destino"},
                            "Google Drive: " + Texto(nuvem, "google_conta") + destino);
        case 2:
            return Composto(nuvem, {"bucket", "destino"}, "Amazon S3: " + Texto(nuvem, "bucket") + destino);
        default:
            return std::nullopt;
    }
}

// Members named by the row's position; rows that give no value are skipped.
template <typename Funcao>
Json ListaPorPosicao(ConsultaCache& consulta, const std::string& vazio, Funcao valor) {
    Json lista = Json::object();
    int posicao = 0;
    for (consulta.First(); !consulta.Eof(); consulta.Next()) {
        ++posicao;
        if (auto texto = valor()) lista[std::to_string(posicao)] = *texto;
    }
    if (posicao == 0) lista["1"] = vazio;
    return lista;
}

Json ResumoTarefa(ConsultaCache& tarefas, ConsultaCache& q) {
    const Valor idTarefa = tarefas.FieldByName("id_tarefa").Value();
    const std::map<std::string, Valor> daTarefa{{"id_tarefa", idTarefa}};
    const auto detalhe = [&](const std::string& sql) { Abre(q, sql, daTarefa); };

    Json t = Json::object();
    t["id_tarefa"] = Texto(tarefas, "id_tarefa");
    t["id_computador"] = Texto(tarefas, "id_computador");
    t["nome"] = Texto(tarefas, "nome");
    t["status"] = Texto(tarefas, "status") == "A" ? "Ativa" : "Inativa";
    const Valor tipo = tarefas.FieldByName("tipo_backup").Value();
    // The summary names the three cycle kinds; direct compression and anything else is "Outro".
    const int tipoValor = !tipo.Nulo() && EhInteiro(tipo) ? static_cast<int>(tipo.AsInteger()) : -1;
    const bool nomeado = tipoValor >= 0 && tipoValor < static_cast<int>(TipoBackup::CompressaoDireta);
    t["tipo_backup"] = nomeado ? TextoTipoBackup(tipoValor) : "Outro";
    t["ciclo_copias"] = Texto(tarefas, "manter_copias");
    t["remover_ciclos_anteriores"] = Texto(tarefas, "incremental_ciclo_remover");

    detalhe("select horario, dom, seg, ter, qua, qui, sex, sab from tb_tarefas_agenda "
            "where id_tarefa = :id_tarefa order by horario, id_tarefa_agenda");
    t["horarios"] = Lista(q, "Nenhum horário definido", [&] { return Horario(q); });

    detalhe("select origem from tb_tarefas_origens where id_tarefa = :id_tarefa order by id_tarefa_origem");
    t["o_arquivos"] = Lista(q, "Nenhum arquivo selecionado.", [&] { return Texto(q, "origem"); });

    detalhe("select banco_sgbd, banco_host, banco_banco, banco_schema, banco_backup_todos from tb_tarefas_origens_b "
            "where id_tarefa = :id_tarefa order by id_tarefa_origem_b");
    t["o_bancos"] = ListaPorPosicao(q, "Nenhum banco selecionado.", [&] { return Banco(q); });

    detalhe("select host, origem from tb_tarefas_origens_ftp where id_tarefa = :id_tarefa "
            "order by id_tarefa_origem_ftp");
    t["o_ftp"] = Lista(q, "Nenhum arquivo selecionado.",
                       [&] { return Composto(q, {"host", "origem"}, Texto(q, "host") + Texto(q, "origem")); });

    detalhe("select destino from tb_tarefas_destinos_p where id_tarefa = :id_tarefa order by id_tarefa_destino_p");
    t["d_pastas"] = Lista(q, "Nenhum destino selecionado.", [&] { return Texto(q, "destino"); });

    detalhe("select host, diretorio from tb_tarefas_destinos_ftp where id_tarefa = :id_tarefa "
            "order by id_tarefa_destino_ftp");
    t["d_ftp"] = Lista(q, "Nenhum destino FTP selecionado.",
                       [&] { return Composto(q, {"host", "diretorio"}, Texto(q, "host") + Texto(q, "diretorio")); });

    detalhe("select n.id_nuvem as id_nuvem, n.destino as destino, d.dropbox_conta as dropbox_conta, "
            "g.conta as google_conta, s.bucket as bucket from tb_tarefas_destinos_nuvem n "
            "left join tb_dropbox_contas d on d.id_dropbox_conta = n.id_dropbox_conta "
            "left join tb_google_contas g on g.id_google_conta = n.id_google_conta "
            "left join tb_amazons3_contas s on s.id_amazons3_conta = n.id_amazons3_conta "
            "where n.id_tarefa = :id_tarefa order by n.id_tarefa_destino_nuvem");
    t["d_nuvem"] = ListaPorPosicao(q, "Nenhum destino selecionado.", [&] { return Nuvem(q); });

    const auto evento = [&] {
        return Composto(q, {"evento", "parametros"}, Texto(q, "evento") + " " + Texto(q, "parametros"));
    };
    detalhe("select evento, parametros from tb_tarefas_eventos_antes where id_tarefa = :id_tarefa order by id_evento");
    t["e_antes"] = Lista(q, "Nenhum evento anterior ao backup.", evento);
    detalhe("select evento, parametros from tb_tarefas_eventos_depois where id_tarefa = :id_tarefa "
            "order by id_evento");
    t["e_depois"] = Lista(q, "Nenhum evento posterior ao backup.", evento);
    q.Close();
    return t;
}

// Compact text with the escaping of the list items of JSONArrayToStringList: written back through it.
std::string TextoCompacto(const Json& documento) {
    const std::string texto = documento.dump(-1, ' ', false, Json::error_handler_t::replace);
    const std::vector<std::string> itens = JSONArrayToStringList("[" + texto + "]");
    return itens.size() == 1 ? itens[0] : std::string();
}

}  // namespace

bool EhInteiro(const Valor& valor) {
    if (valor.Nulo()) return false;
    const std::string texto = valor.AsString();
    size_t i = 0;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
    if (i == texto.size()) return false;
    for (size_t k = i; k < texto.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(texto[k]))) return false;
    // Compared as digit strings, so no length overflows.
    std::string digitos = texto.substr(i);
    digitos.erase(0, std::min(digitos.find_first_not_of('0'), digitos.size() - 1));
    const std::string limite = texto[0] == '-' ? "2147483648" : "2147483647";
    return digitos.size() < limite.size() || (digitos.size() == limite.size() && digitos <= limite);
}

void ValoresTuplas(ConsultaCache& consulta, std::string& tuplas) {
    std::string texto;
    const size_t campos = consulta.Campos().size();
    bool primeira = true;
    for (consulta.First(); !consulta.Eof(); consulta.Next()) {
        if (!primeira) texto += ",";
        primeira = false;
        texto += "(";
        for (size_t i = 0; i < campos; ++i) {
            if (i > 0) texto += ",";
            const Valor& v = consulta.FieldByName(consulta.Campos()[i]).Value();
            if (v.Nulo()) {
                texto += "NULL";
            } else if (EhInteiro(v)) {
                texto += v.AsString();
            } else {
                texto += '"';
                for (char c : v.AsString()) {
                    if (c == '\\') texto += "\\\\";
                    else if (c == '"') texto += "\\\"";
                    else texto += c;
                }
                texto += '"';
            }
        }
        texto += ")";
    }
    tuplas = texto;
}

void SincronizaTarefasJsonGetData(ConsultaCache& consulta1, ConsultaCache& consulta2,
                                  const std::string& idComputador, std::string& json) {
    try {
        Json documento = Json::object();
        documento["id_computador"] = idComputador;
        const std::vector<std::string> macs = MacAddressLista();
        documento["mac"] = macs.empty() ? std::string() : macs[0];

        const std::map<std::string, Valor> daMaquina{{"id_computador", Valor(idComputador)}};
        Abre(consulta1, std::string("select app_versao_email from tb_opcoes where id_computador = ") + kDaMaquina,
             daMaquina);
        if (!consulta1.IsEmpty()) {
            documento["conta"] = Texto(consulta1, "app_versao_email");
            Abre(consulta1,
                 std::string("select id_tarefa, id_computador, nome, status, tipo_backup, manter_copias, "
                             "incremental_ciclo_remover from tb_tarefas where id_computador = ") +
                     kDaMaquina + " order by status, upper(nome), id_tarefa",
                 daMaquina);
            if (!consulta1.IsEmpty()) {
                Json tarefas = Json::object();
                for (consulta1.First(); !consulta1.Eof(); consulta1.Next())
                    tarefas[Texto(consulta1, "id_tarefa")] = ResumoTarefa(consulta1, consulta2);
                documento["tb_tarefas"] = std::move(tarefas);
            }
        }
        consulta1.Close();
        json = TextoCompacto(documento);
    } catch (const std::exception&) {
        json.clear();
    }
}

void SincronizaTarefasJson(const AcessoApi& api, ConexaoBanco& conexao, ConsultaCache& fdQueryTarefas,
                           const std::string& idComputador, std::string& resposta) {
    std::string json;
    std::string tuplas;
    try {
        conexao.Open();
        if (conexao.Connected()) {
            {
                ConsultaCache consulta1(conexao, "FDQuery1", "");
                ConsultaCache consulta2(conexao, "FDQuery2", "");
                SincronizaTarefasJsonGetData(consulta1, consulta2, idComputador, json);
            }
            fdQueryTarefas.Close();
            fdQueryTarefas.Open();
            ValoresTuplas(fdQueryTarefas, tuplas);
        }
        conexao.Close();
    } catch (const std::exception&) {
        try {
            conexao.Close();
        } catch (const std::exception&) {
        }
        resposta = "Erro de conexção com o banco!";
        return;
    }
    if (json.empty()) return;
    try {
        HttpPost(api, "apitarefas/sync", {"sys=ZEL", "ConteudoJSON=" + json, "agendamentos=" + tuplas}, resposta);
    } catch (const std::exception&) {
        resposta = "Erro de conexão com o site!";
    }
}

void SincronizaTarefasJson(const AcessoApi& api, TDMConexao& modulo, std::string& resposta) {
    SincronizaTarefasJson(api, modulo.FDConnection, modulo.FDQueryTarefas, modulo.IdComputador(), resposta);
}

void SincronizaTarefasJson(const AcessoApi& api, std::string& resposta) {
    try {
        SincronizaTarefasJson(api, DMConexao(), resposta);
    } catch (const std::exception&) {
        resposta = "Erro de conexção com o banco!";
    }
}

}  // namespace zel
