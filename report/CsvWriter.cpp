#include "report/CsvWriter.h"

#include <stdexcept>

#include "data/CodePage.h"

namespace orvanel::report {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Error texts are in the code page, as every error the guard shows.
constexpr const char* kWriteFailed = "N\xE3o foi poss\xEDvel gravar a planilha.";

}  // namespace

void AppendCsvField(std::string_view utf8, std::string& out) {
    // Spreadsheets that trim blanks on import run " =1+2" as they run "=1+2".
    std::size_t first = 0;
    while (first < utf8.size()) {
        if (std::string_view(" \t\r\n").find(utf8[first]) != std::string_view::npos) {
            ++first;
        } else if (utf8.substr(first, kNoBreakSpace.size()) == kNoBreakSpace) {
            first += kNoBreakSpace.size();
        } else {
            break;
        }
    }
    const bool formula =
        first < utf8.size() && std::string_view("=+-@").find(utf8[first]) != std::string_view::npos;
    const bool quoted = utf8.find_first_of(";\"\r\n") != std::string_view::npos;
    if (quoted) out += '"';
    if (formula) out += '\'';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        // Line ends stay, inside the quotes; no other control character reaches a cell, NUL
        // and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F) included.
        if ((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F) {
            out += kReplacement;
            continue;
        }
        if (byte == 0xC2 && i + 1 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (c == '"') out += '"';
        out += c;
    }
    if (quoted) out += '"';
}

void AppendCodePageField(std::string_view windows1252, std::string& utf8, std::string& out) {
    utf8.clear();
    data::AppendUtf8(windows1252, utf8);
    AppendCsvField(utf8, out);
}

void WriteCsv(const ReportModel& model, std::ostream& out) {
    WriteCsv(model, model.Shown(), out, {});
}

bool WriteCsv(const ReportModel& model, std::span<const std::uint32_t> accounts, std::ostream& out,
              const Progress& progress) {
    std::string line(kByteOrderMark);
    line += "Login;Funcion\xC3\xA1rio;Setor";
    for (const Permission& permission : Permissions()) {
        line += ';';
        AppendCsvField(
            ModuleCaption(permission.Module()) + ": " + std::string(permission.Caption()), line);
    }
    line += kLineEnd;
    PutCsvLine(out, line);

    std::string utf8;
    std::size_t done = 0;
    for (const std::uint32_t index : accounts) {
        if (progress && done++ % 1024 == 0 && !progress(done - 1, accounts.size())) return false;
        const ReportAccount& account = model.Account(index);
        line.clear();
        AppendCodePageField(account.login, utf8, line);
        line += ';';
        AppendCodePageField(account.employee, utf8, line);
        line += ';';
        AppendCodePageField(account.sector, utf8, line);
        for (std::size_t k = 0; k < kPermissionCount; ++k) {
            line += account.granted.test(k) ? ";S" : ";N";
        }
        line += kLineEnd;
        PutCsvLine(out, line);
    }
    FinishCsv(out);
    return true;
}

void SaveCsv(const ReportModel& model, const std::filesystem::path& path) {
    SaveCsv(model, model.Shown(), path, {});
}

bool SaveCsv(const ReportModel& model, std::span<const std::uint32_t> accounts,
             const std::filesystem::path& path, const Progress& progress) {
    return SaveFileWhole(
        path, [&](std::ostream& out) { return WriteCsv(model, accounts, out, progress); });
}

void PutCsvLine(std::ostream& out, const std::string& line) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!out) throw std::runtime_error(kWriteFailed);
}

void FinishCsv(std::ostream& out) {
    out.flush();
    if (!out) throw std::runtime_error(kWriteFailed);
}

}  // namespace orvanel::report
