#pragma once
// What the vendor service receives, kept in its own SQLite file (no key).
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shared/database.h"

namespace zel {

// A path whose fields are stored: every field is required and becomes a TEXT column of the same name,
// besides "id" and "recebido_em" (UTC, ISO 8601).
struct RotaGravada {
    std::string caminho;
    std::string tabela;
    std::vector<std::string> campos;
};

const std::vector<RotaGravada>& RotasGravadas();

class BancoServico {
public:
    // Opens the file, creating it and its tables when missing.
    explicit BancoServico(const std::string& caminho);

    // Inserts one row into the route's table; safe from several threads.
    void Grava(const RotaGravada& rota, const std::map<std::string, std::string>& valores);

private:
    std::mutex mutex_;
    Conexao conexao_;
};

}  // namespace zel
