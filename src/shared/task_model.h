#pragma once
// The task model: the named kinds stored in the task rows, and the rows themselves as the runner loads them
// (the options row and the listed tasks with all their detail rows).
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zel {

// tb_tarefas.tipo_backup
enum class TipoBackup : int { Completo = 0, Incremental = 1, Diferencial = 2, CompressaoDireta = 3 };
// tb_tarefas_origens_bancos.banco_sgbd
enum class Sgbd : int { Firebird = 0, PostgreSQL = 1, MySQL = 2, SQLServer = 3 };
// tb_tarefas_destinos_nuvem.id_nuvem
enum class Nuvem : int { Dropbox = 0, GoogleDrive = 1, AmazonS3 = 2, OneDrive = 3, ZelBackupCloud = 4 };

constexpr bool EhTipo(int valor, TipoBackup tipo) { return valor == static_cast<int>(tipo); }
constexpr bool EhTipo(int valor, Sgbd tipo) { return valor == static_cast<int>(tipo); }
constexpr bool EhTipo(int valor, Nuvem tipo) { return valor == static_cast<int>(tipo); }
// Incremental and differential tasks run in cycles.
constexpr bool EhCiclica(int tipoBackup) {
    return EhTipo(tipoBackup, TipoBackup::Incremental) || EhTipo(tipoBackup, TipoBackup::Diferencial);
}

// The texts users see for each kind; nullptr for a value outside the kind.
const char* TextoTipoBackup(int tipoBackup);  // "Completo", "Incremental", "Diferencial", "Completo (compactação direta)"
const char* TextoSgbd(int sgbd);              // "Firebird", "PostgreSQL", "MySQL", "SQL Server"
const char* TextoNuvem(int idNuvem);          // "Dropbox", "Google Drive", "Amazon S3", "OneDrive", "Zel Backup Cloud"

struct LinhaOpcoes {
    std::string id_computador;
    std::string nome_computador;
    std::string dirtemp;
    std::string emailhost;
    std::string paginaenvialog = "S";
    std::string emailsomenteerros;
    std::string compactacao_senha;
    int compactacao_compressao = 0;
    int emailport = 0;
    std::string emaillogin;
    std::string emailsenha;
    std::string emailssl;
    std::string emaildest;
    std::string compressao_nomes_curtos = "N";
    int validade_logs = 0;
    std::string valoresInvalidos;  // why a stored value cannot be used (empty: all valid)
    // FTP proxy of the options row (used by the FTP client).
    bool proxy = false;
    std::string proxy_host;
    int proxy_porta = 0;
    std::string proxy_usuario;
    std::string proxy_senha;
};

// Text columns of a row that were NULL in the database (their texts are empty); only the task summary tells the
// two apart.
using ColunasNulas = std::set<std::string>;

// The width of tb_tarefas.nome; every other text a task row or list holds without a width is TEXT.
inline constexpr int kLarguraNomeTarefa = 100;

struct LinhaTarefa {
    int id_tarefa = 0;
    std::string id_computador;
    std::string nome;
    std::string status = "A";  // 'A' active, 'I' inactive
    int tipo_backup = 0;
    int manter_copias = 0;
    std::string incremental_ciclo_remover;
    std::string valoresInvalidos;  // why a stored value cannot be used (empty: all valid)
};

// tb_tarefas_agenda: the task runs at horario on each marked weekday.
struct LinhaAgenda {
    int id_tarefa_agenda = 0;
    int id_tarefa = 0;
    std::string horario;        // "HH:mm"
    std::array<bool, 7> dias{};  // dom, seg, ter, qua, qui, sex, sab
};

// The weekday columns and their short names, Sunday first.
inline constexpr std::array<const char*, 7> kColunasDias = {"dom", "seg", "ter", "qua", "qui", "sex", "sab"};
inline constexpr std::array<const char*, 7> kNomesDias = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"};
// "08:00 - Seg, Qua, Sex": the time, " - " and the marked weekdays joined by ", ".
std::string TextoAgenda(const LinhaAgenda& linha);

struct LinhaOrigemArquivo {
    int id_tarefa_origem = 0;
    int id_tarefa = 0;
    std::string origem;
};

struct LinhaOrigemBanco {
    int id_tarefa_origem_b = 0;
    int id_tarefa = 0;
    int banco_sgbd = -1;
    std::string banco_path_sgdb;
    std::string banco_host;
    int banco_porta = 0;
    std::string banco_login;
    std::string banco_senha;
    std::string banco_banco;
    std::string banco_schema;
    std::string banco_teste_restore;
    std::string banco_backup_todos;
    ColunasNulas nulas;
};

// "PostgreSQL - host:vendas": the engine, the server, ":" and the databases (" *" for all of them; for Firebird the
// folder followed by "/ *"); empty for an unknown engine.
std::string TextoOrigemBanco(const LinhaOrigemBanco& linha);

struct LinhaOrigemFtp {
    int id_tarefa_origem_ftp = 0;
    int id_tarefa = 0;
    std::string host;
    int porta = 0;
    std::string login;
    std::string senha;
    std::string passivo;
    std::string origem;  // always ends with "/"
};

struct LinhaDestinoPasta {
    int id_tarefa_destino_p = 0;
    int id_tarefa = 0;
    std::string destino;
};

struct LinhaDestinoFtp {
    int id_tarefa_destino_ftp = 0;
    int id_tarefa = 0;
    std::string host;
    int porta = 0;
    std::string login;
    std::string senha;
    std::string passivo;
    std::string diretorio;  // always ends with "/"
    int64_t intervalo_tentativas = 0;
    int tentativas = 0;
};

struct LinhaDestinoNuvem {
    int id_tarefa_destino_nuvem = 0;
    int id_tarefa = 0;
    int id_nuvem = 0;
    std::string access_token;
    std::string destino;
    int id_dropbox_conta = 0;
    std::string dropbox_conta;
    int id_amazons3_conta = 0;
    std::string region;
    std::string accesskeyid;
    std::string secretaccesskey;
    std::string bucket;
    int id_google_conta = 0;
    std::string google_conta;
    std::string google_folder_id;
    int id_onedrive_conta = 0;
    std::string onedrive_conta;
    bool contaEncontrada = false;  // the account named by TipoContaNuvem exists among this computer's accounts
};

// The kind of account a cloud row names, by its account columns in this order: Dropbox, Google Drive, Amazon S3,
// then the own cloud (id_nuvem 4, no account), then OneDrive; -1 when it names none. Account ids are 0 when NULL.
int TipoContaNuvem(const LinhaDestinoNuvem& linha);
// A row the runner sends to and the editor lists: the own cloud, or a row whose account exists.
bool DestinoNuvemUtilizavel(const LinhaDestinoNuvem& linha);

struct LinhaEvento {
    int id_evento = 0;
    int id_tarefa = 0;
    std::string evento;
    std::string parametros;
    int esperar_minutos = 0;
    int indice = 0;
    ColunasNulas nulas;
};

struct LinhaTarefaArquivo {
    int id_tarefa_arquivo = 0;
    int id_tarefa = 0;
    std::optional<int> id_tarefa_destino_p;
    std::optional<int> id_tarefa_destino_ftp;
    std::string data_hora;
    std::string nomearquivobkp;
    std::optional<int> id_tarefa_destino_nuvem;
    std::string google_file_id;
};

// Everything the loader copied, for all listed tasks.
struct TabelasExecucao {
    std::optional<LinhaOpcoes> ClientDataSetOpcoes;
    std::vector<LinhaTarefa> ClientDataSetTarefa;  // in the order of the task query
    std::vector<LinhaOrigemArquivo> ClientDataSetOrigensArquivos;
    std::vector<LinhaOrigemBanco> ClientDataSetOrigensBanco;
    std::vector<LinhaOrigemFtp> ClientDataSetOrigensFtp;
    std::vector<LinhaDestinoPasta> ClientDataSetDestinosPasta;
    std::vector<LinhaDestinoFtp> ClientDataSetFtp;
    std::vector<LinhaDestinoNuvem> ClientDataSetDestinosNuvem;
    std::vector<LinhaDestinoNuvem> ClientDataSetDestinosNuvemSemConta;  // cloud rows whose account is missing
    std::vector<LinhaEvento> ClientDataSetEventosAntes;   // in indice order
    std::vector<LinhaEvento> ClientDataSetEventosDepois;  // in indice order
    std::vector<LinhaTarefaArquivo> ClientDataSetTarefaArquivos;
};

// One task with its detail rows (the tables filtered on its id): what the task repository reads and writes, the
// task editor's working copy, and what the driver and the phases see (with the options row).
struct DadosTarefa {
    LinhaOpcoes opcoes;
    LinhaTarefa tarefa;
    std::vector<LinhaAgenda> agenda;
    std::vector<LinhaOrigemArquivo> origensArquivos;
    std::vector<LinhaOrigemBanco> origensBanco;
    std::vector<LinhaOrigemFtp> origensFtp;
    std::vector<LinhaDestinoPasta> destinosPasta;
    std::vector<LinhaDestinoFtp> destinosFtp;
    std::vector<LinhaDestinoNuvem> destinosNuvem;
    // The runner's: cloud rows whose account is missing on this computer (each fails the run with its line).
    std::vector<LinhaDestinoNuvem> destinosNuvemSemConta;
    std::vector<LinhaEvento> eventosAntes;
    std::vector<LinhaEvento> eventosDepois;
    std::vector<LinhaTarefaArquivo> tarefaArquivos;  // the destination phases add and remove rows here too
};

// The rows of one task (filter "id_tarefa = id").
DadosTarefa FiltraTarefa(const TabelasExecucao& tabelas, const LinhaTarefa& tarefa);

}  // namespace zel
