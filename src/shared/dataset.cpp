/*
 * Holds a query's rows in memory and lets callers move through, filter and edit them, writing to
 * the table later in one batch. Opening binds the parameters, runs the statement, reads the
 * table's column data and fills linhas_; visiveis_ then lists the indexes of rows that pass the
 * filter, and atual_ is a position in that list. An edit works on buffer_ until Post moves it into
 * linhas_ and marks the row, and ApplyUpdates turns those marks into SQL. The connection keeps raw
 * pointers to its queries so that disconnecting can close them, which means it must outlive them.
 */
#include "shared/dataset.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cctype>

namespace zel {
namespace {

// ValorCampo returns a reference, so the NULL it gives when there is no current row has to outlive
// the call.
const Valor kNulo;

// Works byte by byte, so a UTF-8 letter of several bytes is not folded as a letter. The unsigned
// char parameter matters: toupper is undefined for negative values.
std::string Maiusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool Numero(const Valor& v) { return v.Inteiro() || v.Real(); }

// Table and column names cannot be bound as parameters, so they are quoted, with inner quotes
// doubled: a"b becomes "a""b".
std::string Identificador(const std::string& nome) {
    std::string r = "\"";
    for (char c : nome) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "não" takes 4 bytes but
// counts as 3 characters.
size_t Caracteres(const std::string& texto) {
    return static_cast<size_t>(std::count_if(texto.begin(), texto.end(),
                                             [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Declared width of VARCHAR(n) / CHAR(n); 0 for any other type.
int Largura(const std::string& tipoDeclarado) {
    const std::string tipo = Maiusculas(tipoDeclarado);
    if (tipo.find("CHAR") == std::string::npos) return 0;
    const auto abre = tipo.find('(');
    // The search starts at the opening parenthesis, so fecha cannot precede abre. For VARCHAR(40),
    // abre is 7 and fecha is 10, and the two characters from 8 on give 40.
    const auto fecha = tipo.find(')', abre == std::string::npos ? 0 : abre);
    if (abre == std::string::npos || fecha == std::string::npos) return 0;
    try {
        return std::stoi(tipo.substr(abre + 1, fecha - abre - 1));
    } catch (const std::exception&) {
        // Empty, non-numeric or too large a width, as in CHAR(), counts as no declared width.
        return 0;
    }
}

// A text that is a whole decimal integer, as SQLite's INTEGER affinity would store it.
bool TextoInteiro(const std::string& s, int64_t& resultado) {
    if (s.empty()) return false;
    size_t usados = 0;
    try {
        // A number beyond 64 bits throws out_of_range and is refused, so the caller keeps it as
        // text.
        resultado = std::stoll(s, &usados);
    } catch (const std::exception&) {
        return false;
    }
    // stoll skips leading spaces and stops at the first non-digit, so both ends need a check:
    // "12a" uses 2 of 3 characters and " 12" starts with a space; both are refused.
    return usados == s.size() && !std::isspace(static_cast<unsigned char>(s.front()));
}

}  // namespace

// ---- ConexaoBanco ----

ConexaoBanco::ConexaoBanco(std::string caminho, std::function<std::string()> senha)
    : arquivo_(std::move(caminho)), senha_(std::move(senha)) {}

ConexaoBanco::~ConexaoBanco() {
    for (auto* consulta : consultas_) consulta->Close();
}

void ConexaoBanco::SetConnected(bool conectar) {
    if (!conectar) {
        // Queries close before the file does, so none stays active with rows and pending changes
        // from a connection that is gone.
        for (auto* consulta : consultas_) consulta->Close();
        Fecha();
        return;
    }
    // Already open: the password function is not asked again.
    if (Conectada()) return;
    Abre(arquivo_, Senha(), Modo::LeituraEscrita);
}

std::string ConexaoBanco::Senha() const {
    try {
        return senha_ ? senha_() : std::string();
    } catch (const std::exception& e) {
        // No password to open with (settings file missing or unreadable): the open fails with that reason.
        throw ErroBanco(e.what());
    }
}

// The new connection belongs to the caller and is not tied to this one: closing this one leaves it
// open. The password function runs on the calling thread.
std::unique_ptr<Conexao> ConexaoBanco::NovaConexao() const {
    auto conexao = std::make_unique<Conexao>();
    conexao->Abre(arquivo_, Senha(), Modo::LeituraEscrita);
    return conexao;
}

// ---- filters ----

bool ValoresIguais(const Valor& a, const Valor& b) {
    // NULL is settled first because its text form is "", which would otherwise equal an empty
    // text.
    if (a.Nulo() || b.Nulo()) return a.Nulo() && b.Nulo();
    // Integers are compared as integers because a double cannot tell 9007199254740993 from
    // 9007199254740992.
    if (a.Inteiro() && b.Inteiro()) return a.AsInteger() == b.AsInteger();
    if (Numero(a) && Numero(b)) return a.AsFloat() == b.AsFloat();
    // Reached when at least one side is text, so the text "05" does not equal the integer 5.
    return a.AsString() == b.AsString();
}

// Looks the column up by name at each call. An unknown name throws, so a misspelt field in a
// filter does not silently reject rows. The reference points into the row and is valid only as
// long as the row's values are.
const Valor& LinhaConsulta::operator[](const std::string& campo) const {
    const int i = consulta_.IndiceCampo(campo);
    if (i < 0) throw ErroBanco("Campo '" + campo + "' não encontrado na consulta " + consulta_.Nome() + ".");
    return valores_[static_cast<size_t>(i)];
}

// The lambda owns its copies of the name and value, so the filter can outlive the caller's
// variables.
Filtro FiltroIgual(std::string campo, Valor valor) {
    return [campo = std::move(campo), valor = std::move(valor)](const LinhaConsulta& linha) {
        return ValoresIguais(linha[campo], valor);
    };
}

// An empty list passes no row; a NULL in the list matches a NULL field.
Filtro FiltroEm(std::string campo, std::vector<Valor> valores) {
    return [campo = std::move(campo), valores = std::move(valores)](const LinhaConsulta& linha) {
        const Valor& v = linha[campo];
        return std::any_of(valores.begin(), valores.end(), [&](const Valor& x) { return ValoresIguais(v, x); });
    };
}

// The plain negation of FiltroEm, so unlike SQL's NOT IN, a NULL field passes unless the list
// holds a NULL. An empty list passes every row.
Filtro FiltroForaDe(std::string campo, std::vector<Valor> valores) {
    auto dentro = FiltroEm(std::move(campo), std::move(valores));
    return [dentro = std::move(dentro)](const LinhaConsulta& linha) { return !dentro(linha); };
}

// ---- Campo ----

const Valor& Campo::Value() const { return consulta_.ValorCampo(indice_); }
// A Campo holds a column index and no row, so it follows the cursor. After SetSQL and a new Open
// the same index may mean another column.
void Campo::SetValue(const Valor& valor) { consulta_.DefineValorCampo(indice_, valor); }

// ---- ConsultaCache ----

ConsultaCache::ConsultaCache(ConexaoBanco& conexao, std::string nome, std::string sql, std::string tabela,
                             std::string campoChave)
    : conexao_(conexao),
      nome_(std::move(nome)),
      sql_(std::move(sql)),
      tabela_(std::move(tabela)),
      campoChave_(std::move(campoChave)) {
    // The connection stores this address, so the object must stay where it was built until its
    // destructor takes it off the list.
    conexao_.consultas_.push_back(this);
}

ConsultaCache::~ConsultaCache() {
    auto& lista = conexao_.consultas_;
    lista.erase(std::remove(lista.begin(), lista.end(), this), lista.end());
}

void ConsultaCache::SetSQL(const std::string& sql) {
    // The held rows belong to the old statement, so they go first, along with their unapplied
    // changes.
    Close();
    sql_ = sql;
}

// Takes the name without its prefix. The value counts from the next opening on; rows already held
// are not read again.
void ConsultaCache::SetParametro(const std::string& nome, const Valor& valor) { parametros_[nome] = valor; }

// An unset parameter reads as NULL here, though opening a query that uses it throws.
Valor ConsultaCache::Parametro(const std::string& nome) const {
    const auto it = parametros_.find(nome);
    return it == parametros_.end() ? Valor() : it->second;
}

// Keeps only a pointer, so the master must outlive its use here. Moving the master does not
// refresh this query: Close and Open it again to get the new rows.
void ConsultaCache::SetMestre(ConsultaCache* mestre, const std::string& campo) {
    mestre_ = mestre;
    campoMestre_ = campo;
}

// Compiles the statement without running it, just to learn its parameters, and returns their
// values in index order for positional binding. A name used twice has one index: ":x, :y, :x"
// yields two values, x then y.
std::vector<Valor> ConsultaCache::ParametrosLigados(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conexao_.Handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        // The message is copied before any other SQLite call can replace it.
        const std::string msg = sqlite3_errmsg(conexao_.Handle());
        sqlite3_finalize(stmt);
        throw ErroBanco(msg);
    }
    std::vector<Valor> valores;
    std::string faltando;
    const int n = sqlite3_bind_parameter_count(stmt);
    // SQLite numbers parameters from 1.
    for (int i = 1; i <= n; ++i) {
        const char* bruto = sqlite3_bind_parameter_name(stmt, i);
        // Drops the prefix character (":", "@" or "$"). A bare "?" has no name and ends up
        // reported as missing unless an empty name was set.
        const std::string nome = bruto && *bruto ? std::string(bruto + 1) : std::string();
        const auto it = parametros_.find(nome);
        if (it == parametros_.end()) {
            faltando = nome.empty() ? "?" : nome;
            break;
        }
        valores.push_back(it->second);
    }
    // Released before the check below, so that a missing parameter does not leak the statement.
    sqlite3_finalize(stmt);
    if (!faltando.empty())
        throw ErroBanco("Parâmetro '" + faltando + "' sem valor na consulta " + nome_ + ".");
    return valores;
}

void ConsultaCache::Open() { Abre(sql_); }

// The statement becomes a subquery, so it must be valid inside parentheses, without a closing
// semicolon. Its parameters still need values.
void ConsultaCache::OpenSemLinhas() { Abre("SELECT * FROM (" + sql_ + ") WHERE 0"); }

void ConsultaCache::Abre(const std::string& sql) {
    if (Active()) return;
    // Tests sql_ rather than sql, because the wrapper built by OpenSemLinhas is not empty even
    // when sql_ is.
    if (sql_.empty()) throw ErroBanco("A consulta " + nome_ + " não tem comando.");
    if (!conexao_.Connected()) conexao_.Open();
    if (mestre_) {
        Valor chave;
        // While the master is being edited this reads its edit buffer, so an unposted value is
        // used. A master whose filter hides all its rows counts as empty.
        if (mestre_->Active() && !mestre_->IsEmpty()) chave = mestre_->FieldByName(campoMestre_).Value();
        parametros_[campoMestre_] = chave;
    }
    ResultadoConsulta r = conexao_.Consulta(sql, ParametrosLigados(sql));
    campos_ = std::move(r.colunas);
    // Needs campos_ already filled. If this throws, estado_ is still Inativa and the query counts
    // as closed.
    LeMetadados();
    linhas_.clear();
    linhas_.reserve(r.linhas.size());
    // Each row keeps two copies: valores takes the edits, while originais stays as read, to detect
    // changes and to find the row by its old key.
    for (auto& valores : r.linhas) linhas_.push_back(Linha{valores, valores, Situacao::Original});
    excluidas_.clear();
    buffer_.clear();
    estado_ = Estado::Navegacao;
    Refiltra(-1);
    Posiciona(0);
}

// Matches the table's columns to the selected fields by name. A field the table lacks, such as a
// computed one, keeps existe false and is left out of INSERT and UPDATE.
void ConsultaCache::LeMetadados() {
    colunas_.assign(campos_.size(), ColunaTabela{});
    obrigatorios_.assign(campos_.size(), false);
    indiceChave_ = -1;
    chaveAutomatica_ = false;
    if (tabela_.empty()) return;
    const ResultadoConsulta info = conexao_.Consulta("PRAGMA table_info(" + Identificador(tabela_) + ")");
    const int cNome = info.Coluna("name"), cTipo = info.Coluna("type"), cNaoNulo = info.Coluna("notnull"),
              cPadrao = info.Coluna("dflt_value"), cChave = info.Coluna("pk");
    indiceChave_ = IndiceCampo(campoChave_);
    // Without the key among the fields, UPDATE and DELETE could not address a row.
    if (indiceChave_ < 0) throw ErroBanco("A consulta " + nome_ + " não traz o campo chave " + campoChave_ + ".");
    for (const auto& linha : info.linhas) {
        const int i = IndiceCampo(linha[cNome].AsString());
        if (i < 0) continue;
        const std::string tipo = linha[cTipo].AsString();
        auto& coluna = colunas_[static_cast<size_t>(i)];
        coluna.existe = true;
        // The same test SQLite uses for integer affinity, so BIGINT counts too.
        coluna.inteira = Maiusculas(tipo).find("INT") != std::string::npos;
        coluna.largura = Largura(tipo);
        // SQLite numbers such a key by itself when it is omitted, so Post must not demand it. The
        // type has to be exactly INTEGER; INT does not qualify.
        const bool rowid = linha[cChave].AsInteger() > 0 && Maiusculas(tipo) == "INTEGER";
        if (i == indiceChave_ && rowid) chaveAutomatica_ = true;
        // NOT NULL DEFAULT 0 is not required, since an insert leaves out NULL fields and the table
        // fills them in.
        obrigatorios_[static_cast<size_t>(i)] =
            linha[cNaoNulo].AsInteger() != 0 && linha[cPadrao].Nulo() && !rowid;
    }
    // Applied last, so the caller's overrides win over what the table declares.
    for (const auto& [campo, obrigatorio] : obrigatoriosFixos_) {
        const int i = IndiceCampo(campo);
        if (i >= 0) obrigatorios_[static_cast<size_t>(i)] = obrigatorio;
    }
}

// Parameters, filter and field names survive. With eof_ and bof_ both true, loops that test either
// one end at once.
void ConsultaCache::Close() {
    estado_ = Estado::Inativa;
    linhas_.clear();
    excluidas_.clear();
    visiveis_.clear();
    buffer_.clear();
    atual_ = -1;
    eof_ = bof_ = true;
}

void ConsultaCache::VerificaAtiva() const {
    if (!Active()) throw ErroBanco("A consulta " + nome_ + " está fechada.");
}

void ConsultaCache::VerificaEditavel() const {
    VerificaAtiva();
    if (tabela_.empty()) throw ErroBanco("A consulta " + nome_ + " é somente leitura.");
}

// If Post refuses the row, its exception stops the move and the edit stays open.
void ConsultaCache::VerificaNavegacao() {
    VerificaAtiva();
    if (estado_ == Estado::Edicao || estado_ == Estado::Insercao) Post();
}

// The filter sees posted values, not the edit buffer, so a row can leave the view only once it is
// posted.
bool ConsultaCache::Passa(const Linha& linha) const {
    return !filtrado_ || !filtro_ || filtro_(LinhaConsulta(*this, linha.valores));
}

// Rebuilds the visible rows; the cursor goes to linhaPreferida when it is visible, else stays at its position.
void ConsultaCache::Refiltra(int linhaPreferida) {
    visiveis_.clear();
    int posicao = -1;
    for (int i = 0; i < static_cast<int>(linhas_.size()); ++i) {
        if (!Passa(linhas_[static_cast<size_t>(i)])) continue;
        if (i == linhaPreferida) posicao = static_cast<int>(visiveis_.size());
        visiveis_.push_back(i);
    }
    // If rows 1 and 3 of linhas_ pass, visiveis_ is {1, 3} and a preferred row 3 gives position 1.
    // When the preferred row is hidden, the old position is kept and a neighbouring row becomes
    // current.
    Posiciona(posicao >= 0 ? posicao : atual_);
}

void ConsultaCache::Posiciona(int posicaoVisivel) {
    const int total = static_cast<int>(visiveis_.size());
    // Deleting the last of 3 rows leaves position 2 with a total of 2, which becomes 1. The empty
    // case is split off because clamp is undefined when the upper bound is below the lower.
    atual_ = total == 0 ? -1 : std::clamp(posicaoVisivel, 0, total - 1);
    eof_ = bof_ = total == 0;
}

void ConsultaCache::First() {
    VerificaNavegacao();
    Posiciona(0);
    // Set after Posiciona, which resets both flags.
    bof_ = true;
}

void ConsultaCache::Last() {
    VerificaNavegacao();
    Posiciona(static_cast<int>(visiveis_.size()) - 1);
    eof_ = true;
}

void ConsultaCache::Next() {
    VerificaNavegacao();
    if (atual_ + 1 < static_cast<int>(visiveis_.size())) {
        ++atual_;
        eof_ = bof_ = false;
    } else {
        // The end is flagged only by a step past the last row, and the cursor stays there. With 2
        // rows the first Next goes to the second and the next one sets eof_, so a loop on Eof
        // still handles the last row.
        eof_ = true;
    }
}

void ConsultaCache::Prior() {
    VerificaNavegacao();
    if (atual_ > 0) {
        --atual_;
        eof_ = bof_ = false;
    } else {
        bof_ = true;
    }
}

int ConsultaCache::RecordCount() const { return Active() ? static_cast<int>(visiveis_.size()) : 0; }

int ConsultaCache::RecNo() const { return atual_ + 1; }

bool ConsultaCache::Locate(const std::string& campo, const Valor& valor) {
    VerificaNavegacao();
    const int i = IndiceCampo(campo);
    if (i < 0) throw ErroBanco("Campo '" + campo + "' não encontrado na consulta " + nome_ + ".");
    for (size_t p = 0; p < visiveis_.size(); ++p) {
        if (ValoresIguais(linhas_[static_cast<size_t>(visiveis_[p])].valores[static_cast<size_t>(i)], valor)) {
            atual_ = static_cast<int>(p);
            eof_ = bof_ = false;
            return true;
        }
    }
    // The cursor has not moved, though a pending edit was already posted.
    return false;
}

int ConsultaCache::IndiceCampo(const std::string& campo) const {
    // An exact match goes first, so names differing only in case can each be reached. Among
    // duplicates the first column wins.
    for (size_t i = 0; i < campos_.size(); ++i)
        if (campos_[i] == campo) return static_cast<int>(i);
    const std::string procurado = Maiusculas(campo);
    for (size_t i = 0; i < campos_.size(); ++i)
        if (Maiusculas(campos_[i]) == procurado) return static_cast<int>(i);
    return -1;
}

Campo ConsultaCache::FieldByName(const std::string& campo) {
    VerificaAtiva();
    const int i = IndiceCampo(campo);
    if (i < 0) throw ErroBanco("Campo '" + campo + "' não encontrado na consulta " + nome_ + ".");
    return Campo(*this, i);
}

bool ConsultaCache::Obrigatorio(const std::string& campo) const {
    const int i = IndiceCampo(campo);
    return i >= 0 && i < static_cast<int>(obrigatorios_.size()) && obrigatorios_[static_cast<size_t>(i)];
}

void ConsultaCache::SetObrigatorio(const std::string& campo, bool obrigatorio) {
    obrigatoriosFixos_[campo] = obrigatorio;
    const int i = IndiceCampo(campo);
    if (Active() && i >= 0) obrigatorios_[static_cast<size_t>(i)] = obrigatorio;
}

const Valor& ConsultaCache::ValorCampo(int indice) const {
    VerificaAtiva();
    // The buffer comes before the cursor test because an insert into an empty query has no current
    // row.
    if (estado_ == Estado::Edicao || estado_ == Estado::Insercao) return buffer_[static_cast<size_t>(indice)];
    if (atual_ < 0) return kNulo;
    return linhas_[static_cast<size_t>(visiveis_[static_cast<size_t>(atual_)])].valores[static_cast<size_t>(indice)];
}

void ConsultaCache::DefineValorCampo(int indice, const Valor& valor) {
    if (estado_ != Estado::Edicao && estado_ != Estado::Insercao)
        throw ErroBanco("A consulta " + nome_ + " não está em edição ou inclusão.");
    const auto& coluna = colunas_[static_cast<size_t>(indice)];
    Valor v = valor;
    int64_t inteiro = 0;
    // Text such as "42" becomes the integer 42, so that retyping the stored number compares equal
    // in Post and does not mark the row as changed.
    if (coluna.inteira && v.Texto() && TextoInteiro(v.AsString(), inteiro)) v = Valor(inteiro);
    // A real without a fraction, 3.0, becomes 3; 3.5 stays real.
    if (coluna.inteira && v.Real() && v.AsFloat() == static_cast<double>(v.AsInteger())) v = Valor(v.AsInteger());
    // SQLite does not enforce the length in VARCHAR(n), so the limit is applied here, counted in
    // characters rather than bytes.
    if (coluna.largura > 0 && v.Texto() && Caracteres(v.AsString()) > static_cast<size_t>(coluna.largura))
        throw ErroBanco("O valor do campo " + campos_[static_cast<size_t>(indice)] + " da consulta " + nome_ +
                        " excede " + std::to_string(coluna.largura) + " caracteres.");
    buffer_[static_cast<size_t>(indice)] = std::move(v);
}

void ConsultaCache::SetFilter(Filtro filtro) {
    // Posting comes first because rebuilding the view moves the cursor, and a later Post would
    // then write the buffer over another row.
    if (Active()) VerificaNavegacao();
    filtro_ = std::move(filtro);
    if (Active()) {
        Refiltra(-1);
        Posiciona(0);
    }
}

void ConsultaCache::SetFiltered(bool ligado) {
    if (Active()) VerificaNavegacao();
    filtrado_ = ligado;
    if (Active()) {
        Refiltra(-1);
        Posiciona(0);
    }
}

void ConsultaCache::Append() {
    VerificaEditavel();
    // Posts an edit or insert in progress, so repeated Append calls keep the earlier rows. The
    // cursor moves to the new row only at Post.
    VerificaNavegacao();
    buffer_.assign(campos_.size(), Valor());
    posicaoInsercao_ = static_cast<int>(linhas_.size());
    estado_ = Estado::Insercao;
}

void ConsultaCache::Insert() {
    VerificaEditavel();
    VerificaNavegacao();
    buffer_.assign(campos_.size(), Valor());
    // Translates the visible position into an index of linhas_: with visiveis_ {1, 3} and the
    // cursor on the second, the row lands at 3. With nothing visible it goes to the end.
    posicaoInsercao_ = atual_ < 0 ? static_cast<int>(linhas_.size()) : visiveis_[static_cast<size_t>(atual_)];
    estado_ = Estado::Insercao;
}

void ConsultaCache::Edit() {
    VerificaEditavel();
    // A second Edit keeps what was already typed into the buffer.
    if (estado_ == Estado::Edicao || estado_ == Estado::Insercao) return;
    if (IsEmpty()) {
        Append();
        return;
    }
    buffer_ = linhas_[static_cast<size_t>(visiveis_[static_cast<size_t>(atual_)])].valores;
    estado_ = Estado::Edicao;
}

void ConsultaCache::Post() {
    VerificaAtiva();
    if (estado_ != Estado::Edicao && estado_ != Estado::Insercao)
        throw ErroBanco("A consulta " + nome_ + " não está em edição ou inclusão.");
    // Checked before anything changes, so after a refusal the buffer is intact and the caller can
    // fill in the field and post again.
    for (size_t i = 0; i < campos_.size(); ++i)
        if (obrigatorios_[i] && buffer_[i].Nulo())
            throw ErroBanco("O campo " + campos_[i] + " da consulta " + nome_ + " precisa de um valor.");
    int linha = -1;
    if (estado_ == Estado::Insercao) {
        linha = posicaoInsercao_;
        // originais stays empty: an inserted row has no stored version, and its state keeps the
        // code from reading it until CommitUpdates fills it.
        linhas_.insert(linhas_.begin() + linha, Linha{std::move(buffer_), {}, Situacao::Inserida});
    } else {
        linha = visiveis_[static_cast<size_t>(atual_)];
        Linha& l = linhas_[static_cast<size_t>(linha)];
        l.valores = std::move(buffer_);
        // A row not yet in the table remains an insert however often it is edited. A stored row
        // edited back to its original values becomes Original again and produces no UPDATE.
        if (l.situacao != Situacao::Inserida)
            l.situacao = l.valores == l.originais ? Situacao::Original : Situacao::Alterada;
    }
    buffer_.clear();
    estado_ = Estado::Navegacao;
    Refiltra(linha);
}

// Nothing needs restoring, because edits touch only the buffer.
void ConsultaCache::Cancel() {
    VerificaAtiva();
    if (estado_ != Estado::Edicao && estado_ != Estado::Insercao) return;
    buffer_.clear();
    estado_ = Estado::Navegacao;
}

void ConsultaCache::Delete() {
    VerificaEditavel();
    // A row still being inserted is not in linhas_ yet, so dropping the buffer is the whole
    // deletion; the current row stays.
    if (estado_ == Estado::Insercao) {
        Cancel();
        return;
    }
    Cancel();
    if (atual_ < 0) throw ErroBanco("A consulta " + nome_ + " não tem registro para excluir.");
    const auto indice = static_cast<size_t>(visiveis_[static_cast<size_t>(atual_)]);
    // Only rows that exist in the table need a DELETE later; an inserted one just disappears.
    if (linhas_[indice].situacao != Situacao::Inserida) excluidas_.push_back(std::move(linhas_[indice]));
    linhas_.erase(linhas_.begin() + static_cast<std::ptrdiff_t>(indice));
    // The erase shifted the later indexes, so visiveis_ must be rebuilt. The position is kept,
    // which makes the following row current.
    Refiltra(-1);
}

std::string ConsultaCache::IdentificaLinha(const Valor& chave) const {
    return tabela_ + " (" + campoChave_ + " = " + chave.AsString() + ")";
}

void ConsultaCache::ApplyUpdates() {
    VerificaAtiva();
    // A row refused here throws before the transaction starts.
    if (estado_ == Estado::Edicao || estado_ == Estado::Insercao) Post();
    if (!UpdatesPending()) return;
    if (tabela_.empty()) throw ErroBanco("A consulta " + nome_ + " é somente leitura.");
    if (!conexao_.Connected()) conexao_.Open();

    const std::string tabela = Identificador(tabela_);
    const std::string chave = Identificador(campoChave_);
    const auto k = static_cast<size_t>(indiceChave_);
    // New ids wait here until the commit. Stored earlier, they would survive a rollback and a
    // repeated attempt would insert with stale keys.
    std::vector<std::pair<size_t, int64_t>> novasChaves;

    conexao_.Transacao([&] {
        // Deletions run first, so an inserted or changed row can take over a unique value from a
        // deleted one.
        for (const auto& linha : excluidas_) {
            conexao_.Executa("DELETE FROM " + tabela + " WHERE " + chave + " = ?", {linha.originais[k]});
            // Throwing inside the lambda is what makes Transacao roll back the whole batch.
            if (conexao_.LinhasAlteradas() != 1)
                throw ErroBanco("A exclusão não encontrou o registro " + IdentificaLinha(linha.originais[k]) +
                                ": foi alterado ou excluído por outro programa.");
        }
        for (size_t i = 0; i < linhas_.size(); ++i) {
            const Linha& linha = linhas_[i];
            if (linha.situacao == Situacao::Inserida) {
                std::string colunas, marcas;
                std::vector<Valor> valores;
                for (size_t c = 0; c < campos_.size(); ++c) {
                    // Leaving out NULL fields lets the table's defaults and the automatic key
                    // apply.
                    if (!colunas_[c].existe || linha.valores[c].Nulo()) continue;
                    colunas += (colunas.empty() ? "" : ", ") + Identificador(campos_[c]);
                    marcas += marcas.empty() ? "?" : ", ?";
                    valores.push_back(linha.valores[c]);
                }
                // SQL allows no empty column list, so a row with nothing to write uses DEFAULT
                // VALUES.
                conexao_.Executa(valores.empty() ? "INSERT INTO " + tabela + " DEFAULT VALUES"
                                                 : "INSERT INTO " + tabela + " (" + colunas + ") VALUES (" +
                                                       marcas + ")",
                                 valores);
                // Must be read before the next insert replaces the last id.
                if (chaveAutomatica_ && linha.valores[k].Nulo()) novasChaves.emplace_back(i, conexao_.UltimoId());
            } else if (linha.situacao == Situacao::Alterada) {
                std::string atribuicoes;
                std::vector<Valor> valores;
                for (size_t c = 0; c < campos_.size(); ++c) {
                    // Writes only the columns that differ, so another program's changes to the
                    // other columns are kept.
                    if (!colunas_[c].existe || linha.valores[c] == linha.originais[c]) continue;
                    atribuicoes += (atribuicoes.empty() ? "" : ", ") + Identificador(campos_[c]) + " = ?";
                    valores.push_back(linha.valores[c]);
                }
                // Only fields outside the table changed, so there is nothing to update.
                if (valores.empty()) continue;
                // Goes last to match the final "?". The original key is used because the key
                // itself may have been edited.
                valores.push_back(linha.originais[k]);
                conexao_.Executa("UPDATE " + tabela + " SET " + atribuicoes + " WHERE " + chave + " = ?", valores);
                if (conexao_.LinhasAlteradas() != 1)
                    throw ErroBanco("A alteração não encontrou o registro " + IdentificaLinha(linha.originais[k]) +
                                    ": foi alterado ou excluído por outro programa.");
            }
        }
    });

    // Only the generated key is copied back. Defaults filled in by the table appear after the
    // query is closed and opened again.
    for (const auto& [i, id] : novasChaves) linhas_[i].valores[k] = Valor(id);
    CommitUpdates();
}

void ConsultaCache::CommitUpdates() {
    VerificaAtiva();
    for (auto& linha : linhas_) {
        linha.originais = linha.valores;
        linha.situacao = Situacao::Original;
    }
    excluidas_.clear();
}

// An edit not yet posted does not count, which is why ApplyUpdates posts before asking.
bool ConsultaCache::UpdatesPending() const {
    return !excluidas_.empty() || std::any_of(linhas_.begin(), linhas_.end(), [](const Linha& l) {
               return l.situacao != Situacao::Original;
           });
}

}  // namespace zel
