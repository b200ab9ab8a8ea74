// Reading INI files the way the suite's Windows programs read them (Admin.ini, Orvanel.ini).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::data {

// An INI file read once, when constructed. Section and key names match without regard to ASCII
// letter case; the first matching key of the first matching section wins; values lose the blanks
// around them and keep at most 2047 characters; lines beginning with ";" are comments. Quotes,
// commas and ";" inside a value are ordinary characters. A missing or unreadable file reads as
// empty, so every read gives its default.
class IniFile {
  public:
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    bool Exists() const { return exists_; }  // the file could be read
    bool HasSection(std::string_view section) const;

    // The key's value, or nullopt when the file, the section or the key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // A decimal integer with an optional sign; hexadecimal after "0x"/"0X" (when the value is
    // longer than two characters) or "$". Anything else, or a value outside the range of a 32-bit
    // integer, gives the default.
    long ReadInteger(std::string_view section, std::string_view key, long defaultValue) const;

  private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;

    std::string path_;
    bool exists_ = false;
    std::vector<Section> sections_;
};

// The integer rule of IniFile::ReadInteger on a value already read.
std::optional<long> ParseIniInteger(std::string_view value);

}  // namespace orvanel::data
