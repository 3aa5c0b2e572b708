#pragma once
// Stores options and tasks in a configuration database for the tests; tasks and their rows go through the task
// repository, the options row and the runner's retention rows with bound parameters of their own:
//
//     SemeadorTarefas semeador(banco, computador);
//     semeador.Opcoes(dirtemp);
//     const int id = semeador.Tarefa("Diaria").Tipo(1).Manter(2).Origem(dados + "/*.*").Destino(destino).Grava();
#include <string>
#include <vector>

#include "shared/database.h"
#include "shared/task_model.h"

namespace zel::teste {

// The computer id the programs of a folder compute (SerialHd): the low 32 bits of its file system id.
std::string IdComputadorDaPasta(const std::string& pasta);

struct LoginFtpSemeado {
    std::string host = "127.0.0.1";
    int porta = 0;
    std::string usuario;
    std::string senha;
    std::string passivo = "S";
};

class SemeadorTarefas {
public:
    SemeadorTarefas(Conexao& banco, std::string computador) : banco_(banco), computador_(std::move(computador)) {}

    // The options row of this computer: proxy off, no version check, no sound.
    void Opcoes(const std::string& dirtemp, const std::string& emailsomenteerros = "S", int compressao = 3);

    // A task row built field by field; Grava stores it with its sources, destinations and events.
    class Construtor {
    public:
        Construtor& Id(int id) { id_ = id; return *this; }
        Construtor& Tipo(int tipo) { tipo_ = tipo; return *this; }
        Construtor& Manter(int manter) { manter_ = manter; return *this; }
        Construtor& Status(std::string status) { status_ = std::move(status); return *this; }
        // incremental_ciclo_remover 'S'/'N' (left to the column's default unless set).
        Construtor& RemoveCiclo(bool remover) { removeCiclo_ = remover ? 1 : 0; return *this; }
        Construtor& Computador(std::string computador) { computador_ = std::move(computador); return *this; }
        Construtor& Origem(std::string origem) { origens_.push_back(std::move(origem)); return *this; }
        Construtor& Destino(std::string destino) { destinos_.push_back(std::move(destino)); return *this; }
        int Grava();

    private:
        friend class SemeadorTarefas;
        Construtor(SemeadorTarefas& semeador, std::string nome, std::string computador)
            : semeador_(semeador), nome_(std::move(nome)), computador_(std::move(computador)) {}
        SemeadorTarefas& semeador_;
        std::string nome_;
        std::string computador_;
        int id_ = 0;
        int tipo_ = 0;
        int manter_ = 0;
        std::string status_ = "A";
        int removeCiclo_ = -1;
        std::vector<std::string> origens_;
        std::vector<std::string> destinos_;
    };

    Construtor Tarefa(std::string nome) { return Construtor(*this, std::move(nome), computador_); }

    // Rows of an existing task; each returns the new row's id.
    int Origem(int tarefa, const std::string& origem);
    int Destino(int tarefa, const std::string& destino);
    int OrigemFtp(int tarefa, const std::string& origem, const LoginFtpSemeado& login);
    int DestinoFtp(int tarefa, const std::string& diretorio, const LoginFtpSemeado& login);
    // tabela: "antes" or "depois"; waits one minute. Events are listed by indice.
    int Evento(const std::string& tabela, int tarefa, const std::string& evento, const std::string& parametros,
               int indice);
    // An earlier copy kept at a destination (coluna: id_tarefa_destino_p or id_tarefa_destino_ftp), 10 bytes, of
    // 2024-01-01 00:00:00.
    int CopiaGuardada(int tarefa, const std::string& coluna, int destino, const std::string& nome);

private:
    // Loads the task, appends the new row to the list, saves, and returns the row's id.
    template <typename Linha>
    int Acrescenta(int tarefa, std::vector<Linha> DadosTarefa::*lista, Linha linha, int Linha::*chave);

    Conexao& banco_;
    std::string computador_;
};

}  // namespace zel::teste
