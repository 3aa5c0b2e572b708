#pragma once
// The pattern that the four dump routines share; each engine fills in its steps.
#include <string>
#include <vector>

#include "shared/ferramentas_banco.h"
#include "task_runner/dump_bancos.h"

namespace zel {

class MotorDump {
public:
    virtual ~MotorDump() = default;
    // The databases of a source that backs up all of them; erro: why the server could not be listed.
    virtual std::vector<std::string> TodosBancos(const OrigemDump& dump, std::string& erro, int& erros) = 0;
    virtual NomesDump Nomes(const OrigemDump& dump, const std::string& banco) = 0;
    // How the lines name the database, for example PostgreSQL - "host:vendas".
    virtual std::string Identificacao(const OrigemDump& dump, const std::string& banco) = 0;
    virtual std::string LinhaCopiando(const OrigemDump& dump, const std::string& banco, size_t numero, size_t total);
    // The tool check, the dump and what follows, for one database; returns its errors.
    virtual int CopiaBanco(const OrigemDump& dump, const std::string& banco, const NomesDump& nomes) = 0;
};

// Steps 1 to 6 of a dump routine over one source row.
int ExecutaDumps(const OrigemDump& dump, MotorDump& motor);

// A phase line (five blanks, date and time, " - ", the text).
void LinhaDump(const OrigemDump& dump, const std::string& texto);
// Each line after 27 blanks.
void LinhasDetalhe(const OrigemDump& dump, const std::vector<std::string>& linhas);
// The tool line that ends a database: ", executável "path" não encontrado!" (or refused); false after it.
bool FerramentaPronta(const OrigemDump& dump, MotorDump& motor, const std::string& banco, const std::string& ferramenta,
                      std::string* resolvida = nullptr);
// Adds a dump file to the run archive under its work-tree path.
bool AdicionaDumpAoArquivo(const OrigemDump& dump, const std::string& arquivo);
// The words of the end of a dump.
struct TextosFimDump {
    std::string sucesso;       // the dump is in the run archive
    std::string falhaArquivo;  // the dump could not be added to it
    std::string falhaDump;     // the tool failed
};
// The end of a dump run by a tool: the size line; a good dump is added to the run archive, a bad one gives the tool's
// detail lines (or why the tool did not run when it printed none); the dump file is removed. Returns the errors.
int ConcluiDump(const OrigemDump& dump, const std::string& arquivo, bool bom, const std::vector<std::string>& argv,
                const SaidaFerramenta& saida, std::vector<std::string> detalhes, const TextosFimDump& textos);
// The exception message as a line's end.
std::string TextoExcecao(const std::exception& e);

}  // namespace zel
