// The report as a spreadsheet file that a Brazilian spreadsheet opens as it is: UTF-8 with a
// byte-order mark, ";" between fields, CRLF line ends, one row per account shown.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "report/ReportModel.h"
#include "report/SaveFile.h"

namespace orvanel::report {

// One field as it is written: quoted when it holds ";", a quote or a line end, quotes doubled.
// A text that a spreadsheet would run as a formula ("=", "+", "-" or "@" as its first character
// after any blanks) is written with a leading apostrophe, so that it is shown as the text it
// is. Every control character but the line ends (NUL, tab, the C1 controls) is written as
// U+FFFD, so that no cell holds a byte a spreadsheet could take for something else.
void AppendCsvField(std::string_view utf8, std::string& out);
// The same for a text in the code page; utf8 is scratch space, kept between calls.
void AppendCodePageField(std::string_view windows1252, std::string& utf8, std::string& out);

// Header "Login;Funcionário;Setor;Clientes: Acesso;…", then a row per account shown by the model
// with "S" or "N" for each permission. Writes a row at a time; throws std::runtime_error when
// the stream fails.
void WriteCsv(const ReportModel& model, std::ostream& out);
// The same for the accounts given (indexes of the model), in their order; gives false when
// progress asked to stop.
bool WriteCsv(const ReportModel& model, std::span<const std::uint32_t> accounts, std::ostream& out,
              const Progress& progress);

// Writes the file beside its final name and puts it in place only when complete (SaveFileWhole);
// the accounts shown, or those given in their order. Gives false when progress asked to stop.
void SaveCsv(const ReportModel& model, const std::filesystem::path& path);
bool SaveCsv(const ReportModel& model, std::span<const std::uint32_t> accounts,
             const std::filesystem::path& path, const Progress& progress);

// What every spreadsheet file of the report shares: a line written and the end of the writing
// checked; both throw std::runtime_error when the stream fails.
void PutCsvLine(std::ostream& out, const std::string& line);
void FinishCsv(std::ostream& out);

}  // namespace orvanel::report
