#include "data/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "data/CodePage.h"
#include "data/Connection.h"
#include "data/Ini.h"
#include "data/Text.h"

namespace orvanel::data {
namespace {

constexpr std::string_view kFileName = "Orvanel.ini";
constexpr std::string_view kSection = "ORVANEL";

std::string WithSeparator(std::string directory) {
    if (directory.empty()) return "./";
    if (directory.back() != '/') directory += '/';
    return directory;
}

class FaultList {
  public:
    void Add(std::string fault) { faults_.push_back(std::move(fault)); }
    bool Empty() const { return faults_.empty(); }
    [[noreturn]] void Throw(const std::string& path) const {
        std::string message = "O arquivo de configuração " + path + " não pode ser usado:";
        for (const auto& fault : faults_) message += "\n- " + fault;
        throw SettingsError(CodePageMessage(message));
    }

  private:
    std::vector<std::string> faults_;
};

std::optional<std::string> Required(const IniFile& ini, std::string_view key, std::string_view what,
                                    FaultList& faults) {
    auto value = ini.Find(kSection, key);
    if (!value) {
        faults.Add("falta " + std::string(key) + " (" + std::string(what) +
                   ") na seção [ORVANEL].");
    }
    return value;
}

constexpr unsigned kLongestRefreshMargin = 3600;

// A number written in decimal digits only, at most `highest`.
std::optional<unsigned> DecimalUpTo(std::string_view text, unsigned highest) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (value > highest) return std::nullopt;
    return value;
}

void ReadRefreshMargin(const IniFile& ini, InstallationSettings& settings, FaultList& faults) {
    const auto text = ini.Find(kSection, "MARGEM_ATUALIZACAO");
    if (!text) return;
    if (const auto seconds = DecimalUpTo(*text, kLongestRefreshMargin)) {
        settings.refreshMargin = *seconds;
        return;
    }
    faults.Add(
        "MARGEM_ATUALIZACAO (a margem da atualização rápida) deve ser um número inteiro de "
        "segundos, de 0 a 3600.");
}

void ReadTimeout(const IniFile& ini, InstallationSettings& settings, FaultList& faults) {
    const auto text = ini.Find(kSection, "TEMPO_LIMITE");
    if (!text || text->empty()) return;
    const auto seconds = DecimalUpTo(*text, kMaximumTimeout);
    if (seconds && *seconds >= kMinimumTimeout) {
        settings.timeout = *seconds;
        return;
    }
    faults.Add(
        "TEMPO_LIMITE (o tempo limite de cada espera pelo servidor) deve ser um número "
        "inteiro de segundos, de " +
        std::to_string(kMinimumTimeout) + " a " + std::to_string(kMaximumTimeout) + ".");
}

void ReadHistory(const IniFile& ini, InstallationSettings& settings, FaultList& faults) {
    const auto text = ini.Find(kSection, "HISTORICO");
    if (!text || text->empty() || *text == "N" || *text == "n") return;
    if (*text == "S" || *text == "s") {
        settings.keepHistory = true;
        return;
    }
    faults.Add("HISTORICO (o histórico das alterações de contas) deve ser S ou N.");
}

bool SameText(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

// TLS_MODO DESLIGADO (or missing) keeps today's plain link; EXIGIDO needs TLS_CA, a readable
// file. The path is a setting's value, so no message names it.
void ReadTls(const IniFile& ini, const std::string& configDir, InstallationSettings& settings,
             FaultList& faults) {
    const auto mode = ini.Find(kSection, "TLS_MODO");
    if (!mode || mode->empty() || SameText(*mode, "DESLIGADO")) return;
    if (!SameText(*mode, "EXIGIDO")) {
        faults.Add("TLS_MODO (a conexão criptografada) deve ser DESLIGADO ou EXIGIDO.");
        return;
    }
    settings.tlsRequired = true;
    const auto ca = ini.Find(kSection, "TLS_CA");
    if (!ca || ca->empty()) {
        faults.Add(
            "falta TLS_CA (o certificado da autoridade que assina o do servidor), que "
            "TLS_MODO=EXIGIDO pede.");
        return;
    }
    settings.tlsCaFile = ca->front() == '/' ? *ca : configDir + *ca;
    if (std::FILE* file = std::fopen(settings.tlsCaFile.c_str(), "rb")) {
        std::fclose(file);
        return;
    }
    faults.Add("TLS_CA (o certificado da autoridade) não existe ou não pode ser lido.");
}

std::optional<ServerAddress> ParseNode(std::string_view text) {
    const auto colon = text.rfind(':');
    ServerAddress node{std::string(text.substr(0, colon)), kDefaultPort};
    if (colon != std::string_view::npos) {
        const auto port = DecimalUpTo(text.substr(colon + 1), kHighestPort);
        if (!port || *port == 0) return std::nullopt;
        node.port = *port;
    }
    // A host name or an IPv4 address.
    const bool hostName = std::all_of(node.host.begin(), node.host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
    if (node.host.empty() || !hostName) return std::nullopt;
    return node;
}

void ReadOtherNodes(const IniFile& ini, InstallationSettings& settings, FaultList& faults) {
    const auto text = ini.Find(kSection, "NOS_CLUSTER");
    if (!text || Trim(*text).empty()) return;
    if (auto nodes = ParseNodeList(*text)) {
        settings.otherNodes = std::move(*nodes);
        return;
    }
    faults.Add(
        "NOS_CLUSTER (os outros nós do cluster) deve ser uma lista de servidor:porta separados "
        "por vírgulas.");
}

}  // namespace

std::optional<std::vector<ServerAddress>> ParseNodeList(std::string_view text) {
    std::vector<ServerAddress> nodes;
    for (;;) {
        const auto comma = text.find(',');
        const auto node = ParseNode(Trim(text.substr(0, comma)));
        if (!node) return std::nullopt;
        nodes.push_back(*node);
        if (comma == std::string_view::npos) return nodes;
        text.remove_prefix(comma + 1);
    }
}

// An installation that lets every statement wait longer than connecting would lets connecting
// wait as long.
unsigned ConnectTimeout(const InstallationSettings& settings) {
    return std::max(kConnectTimeout, settings.timeout);
}

std::string ConfigDirectory(std::string_view executableDir) {
    const char* fromEnvironment = std::getenv("ORVANEL_CONFIG_DIR");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return WithSeparator(fromEnvironment);
    }
    return WithSeparator(std::string(executableDir));
}

std::optional<std::string> ParseFlagKey(std::string_view text) {
    if (text.size() == 1) return std::string(text);
    if (text.size() < 2 || text.size() > 4 || text.front() != '#') return std::nullopt;
    const std::string_view digits = text.substr(1);
    unsigned code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (code < 1 || code > 255) return std::nullopt;
    return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

InstallationSettings LoadSettings(const std::string& configDir) {
    const std::string path = WithSeparator(configDir) + std::string(kFileName);
    const IniFile ini(path);
    FaultList faults;
    if (ini.TooLarge()) {
        faults.Add("o arquivo tem mais de 1 MiB e não foi lido.");
        faults.Throw(path);
    }
    if (!ini.Exists()) {
        faults.Add("o arquivo não existe ou não pode ser lido.");
        faults.Throw(path);
    }
    if (!ini.HasSection(kSection)) {
        faults.Add("falta a seção [ORVANEL].");
        faults.Throw(path);
    }

    InstallationSettings settings;
    if (auto user = ini.Find(kSection, "DB_USUARIO"); user && !user->empty()) {
        settings.dbUser = std::move(*user);
    }
    if (auto password = Required(ini, "DB_SENHA", "a senha do banco de dados", faults)) {
        settings.dbPassword = std::move(*password);
    }
    if (auto token = Required(ini, "TOKEN", "o token de inicialização", faults)) {
        if (token->empty()) faults.Add("TOKEN (o token de inicialização) está vazio.");
        settings.launchToken = std::move(*token);
    }
    auto globalKey = Required(ini, "CHAVE_GLOBAL", "a chave global de codificação", faults);
    auto flagText = Required(ini, "CHAVE_FLAG", "a chave de codificação das permissões", faults);
    std::optional<std::string> flagKey;
    if (flagText) {
        flagKey = ParseFlagKey(*flagText);
        if (!flagKey) {
            faults.Add(
                "CHAVE_FLAG deve ser um caractere, ou \"#\" seguido do código decimal de um "
                "byte, de 1 a 255.");
        }
    }
    if (globalKey && flagKey) {
        settings.keys = rights::Keys{std::move(*globalKey), std::move(*flagKey)};
        if (auto problem = rights::KeysProblem(settings.keys)) faults.Add(*problem);
    }
    ReadRefreshMargin(ini, settings, faults);
    ReadTimeout(ini, settings, faults);
    ReadHistory(ini, settings, faults);
    ReadOtherNodes(ini, settings, faults);
    ReadTls(ini, WithSeparator(configDir), settings, faults);
    if (!faults.Empty()) faults.Throw(path);
    return settings;
}

}  // namespace orvanel::data
