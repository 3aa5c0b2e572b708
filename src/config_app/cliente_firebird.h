#pragma once
// The Firebird connection test of the task editor: the Firebird client library loaded at run time, one database
// attached and detached, the user and password only in the attach parameters.
#include <string>

namespace zel {

// The client library to load: libfbclient.so.2 of the program folder, else the one beside the chosen gbak, each
// only when it passes the tool rule (ArquivoConfiavel); else the system's, by its name.
std::string BibliotecaFirebird(const std::string& pastaPrograma, const std::string& gbak);

struct ResultadoFirebird {
    bool carregou = false;  // the library and its entry points were found
    bool conectou = false;
    std::string erro;  // the loader's or the server's text when not
};

// Attaches host/porta:banco as usuario and detaches again.
ResultadoFirebird ConectaFirebird(const std::string& biblioteca, const std::string& host, int porta,
                                  const std::string& usuario, const std::string& senha, const std::string& banco);

}  // namespace zel
