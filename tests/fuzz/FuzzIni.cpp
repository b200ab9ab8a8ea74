// Fuzz target: the INI reader and the installation settings read from it. Any bytes are an
// INI file; the reader must hold its rules and the settings must be either sound or refused
// with a message that shows no setting's value.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Ini.h"
#include "data/Settings.h"
#include "rights/Scrambler.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using orvanel::data::IniFile;

constexpr std::array<std::string_view, 12> kSettingKeys = {
    "DB_USUARIO",         "DB_SENHA",     "TOKEN",       "CHAVE_GLOBAL",
    "CHAVE_FLAG",         "TEMPO_LIMITE", "TLS_MODO",    "TLS_CA",
    "MARGEM_ATUALIZACAO", "HISTORICO",    "NOS_CLUSTER", "PORTA"};

// A directory of the process's own for the file under test, removed when the process ends.
class WorkDirectory {
  public:
    WorkDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvanel-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern + "/";
    }
    ~WorkDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
    if (IsDecimal(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The documented integer rule, written again without the reader's code: decimal with an
// optional sign, hexadecimal after "0x"/"0X" (value longer than two characters) or "$", within a
// 32-bit integer; anything else is no number.
std::optional<long> ExpectedInteger(std::string_view value) {
    constexpr std::int64_t kLargest = 2147483647;
    std::string_view digits = value;
    int base = 10;
    bool negative = false;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        digits = value.substr(2);
        base = 16;
    } else if (!value.empty() && value[0] == '$') {
        digits = value.substr(1);
        base = 16;
    } else if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        negative = value[0] == '-';
        digits = value.substr(1);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t number = 0;
    for (const char c : digits) {
        const int digit = base == 16 ? HexValue(c) : (IsDecimal(c) ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        number = number * base + digit;
        if (number > kLargest + 1) return std::nullopt;
    }
    if (number > kLargest + (negative ? 1 : 0)) return std::nullopt;
    return static_cast<long>(negative ? -number : number);
}

// The documented flag key rule: one character, or "#" and a decimal code from 1 to 255.
std::optional<std::string> ExpectedFlagKey(std::string_view text) {
    if (text.size() == 1) return std::string(text);
    if (text.size() < 2 || text.size() > 4 || text[0] != '#') return std::nullopt;
    int code = 0;
    for (const char c : text.substr(1)) {
        if (!IsDecimal(c)) return std::nullopt;
        code = code * 10 + (c - '0');
    }
    if (code < 1 || code > 255) return std::nullopt;
    return std::string(1, static_cast<char>(code));
}

// Bytes that no message of the program holds: a value with one of them shown in a message
// would be a value leaked.
bool HasControlByte(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x01 && byte <= 0x08) || (byte >= 0x0E && byte <= 0x1F) || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

void CheckReader(const IniFile& ini) {
    for (const std::string_view section : {"ORVANEL", "LOCAL"}) {
        for (const std::string_view key : kSettingKeys) {
            const auto value = ini.Find(section, key);
            if (!value) continue;
            FUZZ_CHECK(value->size() <= IniFile::kMaxValueLength, "a value longer than 2047");
            FUZZ_CHECK(value->find('\0') == std::string::npos, "a NUL byte in a value");
            FUZZ_CHECK(ini.ReadString(section, key, "<default>") == *value,
                       "ReadString differs from Find");
            const auto expected = ExpectedInteger(*value);
            FUZZ_CHECK(orvanel::data::ParseIniInteger(*value) == expected,
                       "an integer read against the documented rule");
            FUZZ_CHECK(ini.ReadInteger(section, key, -7) == expected.value_or(-7),
                       "ReadInteger without its default");
            FUZZ_CHECK(orvanel::data::ParseFlagKey(*value) == ExpectedFlagKey(*value),
                       "a flag key read against the documented rule");
        }
    }
}

using Values = std::vector<std::optional<std::string>>;

Values ValuesOf(const IniFile& ini) {
    Values values;
    for (const std::string_view section : {"ORVANEL", "LOCAL"}) {
        for (const std::string_view key : kSettingKeys) values.push_back(ini.Find(section, key));
    }
    return values;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A key line whose value can be put in quotes: no quote and no NUL anywhere in it.
bool Quotable(std::string_view line) {
    const std::string_view trimmed = Trimmed(line);
    return !trimmed.empty() && trimmed.front() != '[' && trimmed.front() != ';' &&
           line.find('=') != std::string_view::npos &&
           line.find_first_of(std::string_view("\"'\0", 3)) == std::string_view::npos;
}

// The same settings written another way must read the same: lines ended by LF alone, a blank and
// a NUL with text after it at each line's end, each plain value in double quotes, and the whole
// file as UTF-16 (both byte orders) or with a UTF-8 mark. Only for ASCII files without a mark,
// whose other forms mean the same.
void CheckOtherForms(std::string_view text, const Values& expected, const std::string& path) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return;
    }
    std::string lf, nul, quoted;
    for (const std::string_view line : Lines(text)) {
        lf.append(line).append("\n");
        nul.append(line).append(std::string_view(" \t\0z\n", 5));
        if (Quotable(line)) {
            const auto equals = line.find('=');
            quoted.append(line.substr(0, equals + 1))
                .append("\"")
                .append(Trimmed(line.substr(equals + 1)))
                .append("\"\n");
        } else {
            quoted.append(line).append("\n");
        }
    }
    std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    for (const char c : text) {
        utf16le.append({c, '\0'});
        utf16be.append({'\0', c});
    }
    const std::pair<const char*, std::string> forms[] = {
        {"LF line ends", lf},         {"a blank and a NUL at line ends", nul},
        {"values in quotes", quoted}, {"UTF-16LE", utf16le},
        {"UTF-16BE", utf16be},        {"UTF-8 mark", "\xEF\xBB\xBF" + std::string(text)}};
    for (const auto& [name, bytes] : forms) {
        if (bytes.size() > IniFile::kMaxFileSize) continue;
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        FUZZ_CHECK(ValuesOf(IniFile(path)) == expected, name);
    }
}

void CheckSettings(const IniFile& ini, const std::string& directory) {
    try {
        const auto settings = orvanel::data::LoadSettings(directory);
        FUZZ_CHECK(!settings.dbUser.empty(), "an empty database user");
        FUZZ_CHECK(!settings.launchToken.empty(), "an empty launch token accepted");
        FUZZ_CHECK(!orvanel::rights::KeysProblem(settings.keys), "keys accepted with a fault");
        FUZZ_CHECK(settings.timeout >= 2 && settings.timeout <= 3600, "a time limit out of range");
        FUZZ_CHECK(!settings.tlsRequired || !settings.tlsCaFile.empty(), "TLS without authority");
    } catch (const orvanel::data::SettingsError& error) {
        const std::string message = error.what();
        FUZZ_CHECK(message.find(ini.Path()) != std::string::npos, "a message without its file");
        for (const std::string_view key : kSettingKeys) {
            const auto value = ini.Find("ORVANEL", key);
            if (value && HasControlByte(*value)) {
                FUZZ_CHECK(message.find(*value) == std::string::npos, "a value in a message");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const WorkDirectory directory;
    const std::string path = directory.Path() + "Orvanel.ini";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const IniFile ini(path);
    FUZZ_CHECK(ini.Exists(), "a written file read as missing");
    CheckReader(ini);
    CheckSettings(ini, directory.Path());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text.starts_with("\xEF\xBB\xBF") && !text.starts_with("\xFF\xFE") &&
        !text.starts_with("\xFE\xFF")) {
        CheckOtherForms(text, ValuesOf(ini), path);
    }
    return 0;
}
