#include "report/CsvWriter.h"

#include <stdexcept>

#include "data/CodePage.h"

namespace orvanel::report {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Error texts are in the code page, as every error the guard shows.
constexpr const char* kWriteFailed = "N\xE3o foi poss\xEDvel gravar a planilha.";

}  // namespace

void AppendCsvField(std::string_view utf8, std::string& out) {
    const bool formula =
        !utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
    const bool quoted = utf8.find_first_of(";\"\r\n") != std::string_view::npos;
    if (quoted) out += '"';
    if (formula) out += '\'';
    for (const char c : utf8) {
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
