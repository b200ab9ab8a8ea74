// The installation's own settings (Orvanel.ini) and where the configuration files are looked for.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/Connection.h"
#include "rights/Scrambler.h"

namespace orvanel::data {

// What an installation configures besides Admin.ini: the database account, the launch token and
// the scrambler's keys. A value handed to whoever needs it; never printed, logged or shown.
struct InstallationSettings {
    std::string dbUser = "root";
    std::string dbPassword;
    std::string launchToken;
    rights::Keys keys;
    // MARGEM_ATUALIZACAO: seconds below the newest stamp held that a quick refresh reads again.
    unsigned refreshMargin = 5;
    unsigned timeout = 15;  // seconds a statement may wait for a lock or for the server
    // HISTORICO=S: every change of an account is recorded with who made it and when.
    bool keepHistory = false;
    // NOS_CLUSTER: further nodes of a cluster, tried in order after Admin.ini's server.
    std::vector<ServerAddress> otherNodes{};
    // TLS_MODO=EXIGIDO: the link to the server is encrypted and its certificate checked against
    // the authority in TLS_CA (a path, relative ones from the configuration directory).
    bool tlsRequired = false;
    std::string tlsCaFile{};
    // How long work runs before its progress and "Cancelar" show; not read from the file, tests
    // shorten it.
    std::chrono::milliseconds progressDelay{500};
};

// Seconds connecting may take: kConnectTimeout, or the installation's TEMPO_LIMITE where that is
// longer. With other nodes, or once the program works, the connection waits no longer than a
// statement may.
unsigned ConnectTimeout(const InstallationSettings& settings);

// A setting that is missing or malformed. The message, Portuguese in the code page, names the
// file, the key and the fault and never holds a setting's value.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// $ORVANEL_CONFIG_DIR when set and not empty, else executableDir; always ends with '/'.
std::string ConfigDirectory(std::string_view executableDir);

// Reads and checks <configDir>Orvanel.ini, section [ORVANEL]: DB_USUARIO (default "root"),
// DB_SENHA, TOKEN, CHAVE_GLOBAL and CHAVE_FLAG (one character, or "#" and its decimal byte code),
// and the optional MARGEM_ATUALIZACAO (whole seconds, 0 to 3600, default 5), TEMPO_LIMITE
// (whole seconds, 2 to 3600, default 15), HISTORICO ("S" or "N", default "N") and NOS_CLUSTER
// (host:port of further cluster nodes, separated by commas; without a port, 3306).
// Throws SettingsError listing every fault found.
InstallationSettings LoadSettings(const std::string& configDir);

// The nodes of a NOS_CLUSTER value; nullopt when one of them is malformed.
std::optional<std::vector<ServerAddress>> ParseNodeList(std::string_view text);

// The flag key written as one character or as "#" and a decimal code 1..255; nullopt when the
// text is neither.
std::optional<std::string> ParseFlagKey(std::string_view text);

}  // namespace orvanel::data
