// Reading INI files the way the suite's Windows programs read them (Admin.ini, Orvanel.ini).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::data {

// An INI file read once, when constructed. Section and key names match without regard to ASCII
// letter case; the first matching key of the first matching section wins; values lose the blanks
// around them and a pair of double or single quotes around them, and keep at most 2047
// characters; lines beginning with ";" are comments; a NUL byte ends a line's text. Commas and
// ";" inside a value are ordinary characters. A file that starts with a UTF-16 byte-order mark
// is read as UTF-16 and one with a UTF-8 byte-order mark as UTF-8, both turned into the code
// page. A missing or unreadable file reads as empty, so every read gives its default; so does a
// file larger than kMaxFileSize, which TooLarge() tells.
class IniFile {
  public:
    static constexpr std::size_t kMaxValueLength = 2047;
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;

    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    bool Exists() const { return exists_; }      // the file could be read
    bool TooLarge() const { return tooLarge_; }  // larger than kMaxFileSize: not read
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
    bool tooLarge_ = false;
    std::vector<Section> sections_;
};

// The text of a file's bytes as the reader sees it: a UTF-16 (either byte order) or UTF-8 file
// with a byte-order mark turned into the code page, anything else as it is.
std::string IniText(std::string bytes);

// Why a file larger than IniFile::kMaxFileSize was not read, naming the file (UTF-8).
std::string IniTooLargeMessage(const std::string& path);

// The integer rule of IniFile::ReadInteger on a value already read.
std::optional<long> ParseIniInteger(std::string_view value);

}  // namespace orvanel::data
