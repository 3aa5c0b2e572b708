#pragma once
// Connections that open themselves on demand and queries with cached updates over them.
//
// A ConsultaCache reads its whole selection into memory on Open. Append/Edit/Delete and Post change only that
// copy; ApplyUpdates writes every cached insert, update and delete of the query inside one transaction.
//
// Failure rule of ApplyUpdates: it throws ErroBanco (the driver's message, or a message naming the row when an
// update or delete matched no row) and rolls the whole batch back; the changes stay cached, so the caller may
// post corrections and apply again, or drop the log with CommitUpdates. It never reports success for a batch that was not
// written entirely.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/database.h"

namespace zel {

class ConsultaCache;

// A database file opened read-write (never created) with a password read at connect time.
// Closing it closes every query bound to it, discarding their unapplied changes.
class ConexaoBanco : public Conexao {
public:
    // senha is asked each time the connection opens; an exception inside it makes the open fail with its message
    // (a missing settings file is named as such, not reported as a wrong password).
    ConexaoBanco(std::string caminho, std::function<std::string()> senha);
    ~ConexaoBanco();

    // Connected = true opens the file; throws ErroBanco with the driver's message (missing file, wrong password).
    void SetConnected(bool conectar);
    bool Connected() const { return Conectada(); }
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    const std::string& Arquivo() const { return arquivo_; }
    // A connection of its own to the same file with the same password, opened, for work on another thread.
    std::unique_ptr<Conexao> NovaConexao() const;

private:
    friend class ConsultaCache;
    std::string Senha() const;
    std::string arquivo_;
    std::function<std::string()> senha_;
    std::vector<ConsultaCache*> consultas_;
};

// Values compare as numbers when both are numbers, as text otherwise; NULL equals only NULL.
bool ValoresIguais(const Valor& a, const Valor& b);

// Read-only view of one row, given to filters.
class LinhaConsulta {
public:
    LinhaConsulta(const ConsultaCache& consulta, const std::vector<Valor>& valores)
        : consulta_(consulta), valores_(valores) {}
    const Valor& operator[](const std::string& campo) const;

private:
    const ConsultaCache& consulta_;
    const std::vector<Valor>& valores_;
};

using Filtro = std::function<bool(const LinhaConsulta&)>;

// campo = valor
Filtro FiltroIgual(std::string campo, Valor valor);
// campo in (valores)
Filtro FiltroEm(std::string campo, std::vector<Valor> valores);
// campo not in (valores)
Filtro FiltroForaDe(std::string campo, std::vector<Valor> valores);

// One field of the current row (the edit buffer while editing or inserting).
class Campo {
public:
    Campo(ConsultaCache& consulta, int indice) : consulta_(consulta), indice_(indice) {}

    const Valor& Value() const;
    bool IsNull() const { return Value().Nulo(); }
    std::string AsString() const { return Value().AsString(); }
    int64_t AsInteger() const { return Value().AsInteger(); }
    double AsFloat() const { return Value().AsFloat(); }

    // Only while editing or inserting. Text longer than the column's declared width is refused.
    void SetValue(const Valor& valor);
    void SetAsString(const std::string& valor) { SetValue(Valor(valor)); }
    void SetAsInteger(int64_t valor) { SetValue(Valor(valor)); }
    void SetAsFloat(double valor) { SetValue(Valor(valor)); }
    void Clear() { SetValue(Valor()); }

private:
    ConsultaCache& consulta_;
    int indice_;
};

class ConsultaCache {
public:
    enum class Estado { Inativa, Navegacao, Edicao, Insercao };

    // tabela empty: a read-only query (edits are refused). campoChave: the column that identifies a row of tabela
    // in the UPDATE and DELETE statements; an INTEGER PRIMARY KEY key gets the new id after an insert.
    ConsultaCache(ConexaoBanco& conexao, std::string nome, std::string sql, std::string tabela = "",
                  std::string campoChave = "");
    ~ConsultaCache();
    ConsultaCache(const ConsultaCache&) = delete;
    ConsultaCache& operator=(const ConsultaCache&) = delete;

    const std::string& Nome() const { return nome_; }
    const std::string& Tabela() const { return tabela_; }
    const std::string& CampoChave() const { return campoChave_; }
    const std::string& SQLText() const { return sql_; }
    // Closes the query and replaces its statement (parameters already set stay).
    void SetSQL(const std::string& sql);

    // Named parameters (":nome" in the text) are always bound, never written into the text.
    void SetParametro(const std::string& nome, const Valor& valor);
    Valor Parametro(const std::string& nome) const;
    // The parameter named campo takes, at each Open, the value of campo in the master's current row
    // (NULL when the master is closed or empty).
    void SetMestre(ConsultaCache* mestre, const std::string& campo);

    // Opens the connection when it is closed, runs the selection and holds every row. Does nothing when active.
    void Open();
    // Opens with the statement's fields and none of its rows (nothing is read): for appending to a long table.
    void OpenSemLinhas();
    // Drops the rows and every change not yet applied.
    void Close();
    void SetActive(bool ativa) { ativa ? Open() : Close(); }
    bool Active() const { return estado_ != Estado::Inativa; }
    Estado State() const { return estado_; }

    // Navigation over the rows that pass the filter. Moving while editing posts first.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const;  // 1-based position of the current row; 0 when empty
    // Moves to the first row (passing the filter) whose campo equals valor.
    bool Locate(const std::string& campo, const Valor& valor);

    const std::vector<std::string>& Campos() const { return campos_; }
    int IndiceCampo(const std::string& campo) const;  // -1 when absent
    // Throws ErroBanco for a field the query does not have, or when the query has no current row.
    Campo FieldByName(const std::string& campo);
    bool Obrigatorio(const std::string& campo) const;
    // Overrides, for this and every later Open, whether Post demands a value for the field (by default: the
    // table's NOT NULL columns without a default, read at each Open).
    void SetObrigatorio(const std::string& campo, bool obrigatorio);

    // Filter on the held rows; applies while Filtered is on. Changing either moves to the first row.
    void SetFilter(Filtro filtro);
    void SetFiltered(bool ligado);
    bool Filtered() const { return filtrado_; }
    bool TemFiltro() const { return static_cast<bool>(filtro_); }

    void Append();
    void Insert();  // a new row before the current one
    // On an empty query, Edit starts an insert.
    void Edit();
    // Checks the required fields (ErroBanco naming the first empty one) and keeps the row in memory only.
    void Post();
    void Cancel();
    void Delete();

    // Writes every cached change in one transaction (see the failure rule at the top of this file).
    // On success the changes are no longer pending and new keys are in their rows.
    void ApplyUpdates();
    // Forgets the change log: what is held becomes the base (unapplied changes are dropped from the log).
    void CommitUpdates();
    bool UpdatesPending() const;

private:
    friend class Campo;
    friend class LinhaConsulta;

    enum class Situacao { Original, Inserida, Alterada };
    struct Linha {
        std::vector<Valor> valores;
        std::vector<Valor> originais;
        Situacao situacao = Situacao::Original;
    };
    struct ColunaTabela {
        bool existe = false;
        bool inteira = false;
        int largura = 0;  // 0: no declared width
    };

    void VerificaAtiva() const;
    void VerificaEditavel() const;
    void VerificaNavegacao();
    void LeMetadados();
    void Refiltra(int linhaPreferida);
    bool Passa(const Linha& linha) const;
    void Posiciona(int posicaoVisivel);
    const Valor& ValorCampo(int indice) const;
    void DefineValorCampo(int indice, const Valor& valor);
    void Abre(const std::string& sql);
    std::vector<Valor> ParametrosLigados(const std::string& sql);
    std::string IdentificaLinha(const Valor& chave) const;

    ConexaoBanco& conexao_;
    std::string nome_;
    std::string sql_;
    std::string tabela_;
    std::string campoChave_;
    std::map<std::string, Valor> parametros_;
    ConsultaCache* mestre_ = nullptr;
    std::string campoMestre_;

    Estado estado_ = Estado::Inativa;
    std::vector<std::string> campos_;
    std::vector<ColunaTabela> colunas_;
    std::vector<bool> obrigatorios_;
    std::map<std::string, bool> obrigatoriosFixos_;
    int indiceChave_ = -1;
    bool chaveAutomatica_ = false;

    std::vector<Linha> linhas_;
    std::vector<Linha> excluidas_;
    std::vector<int> visiveis_;  // indexes into linhas_
    int atual_ = -1;             // position in visiveis_
    bool eof_ = true;
    bool bof_ = true;

    std::vector<Valor> buffer_;
    int posicaoInsercao_ = -1;  // index into linhas_ where an insert lands

    Filtro filtro_;
    bool filtrado_ = false;
};

}  // namespace zel
