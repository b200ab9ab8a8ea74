// The history of account changes as the report shows it: the lines read from the server when the
// report asks for them, newest first, narrowed by the same find as the other views. Plain code,
// no widgets.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "accounts/AccountHistory.h"
#include "data/TextFolding.h"
#include "report/Progress.h"

namespace orvanel::report {

class HistoryModel {
  public:
    // A line's fields as the view, the file and the pages show them: Quando, Operador, Máquina,
    // Conta, Ação, Módulo, Permissão, Antes, Depois.
    static constexpr std::size_t kFields = 9;
    static std::string_view FieldTitle(std::size_t field);  // UTF-8

    HistoryModel() = default;

    // The employees' names by their code, in the code page: a change of an account's employee
    // is shown with the names instead of the codes.
    void SetEmployeeNames(std::unordered_map<std::string, std::string> names);
    // The employee's name of a code as recorded, or the code when the list has none.
    std::string EmployeeShown(std::string_view code) const;
    std::array<std::string, kFields> Fields(std::size_t index) const;

    // The lines read, in the order read (newest first); the find is kept.
    void SetLines(std::vector<accounts::HistoryLine> lines);
    std::size_t LineCount() const { return lines_.size(); }
    const accounts::HistoryLine& Line(std::size_t index) const { return lines_[index]; }

    // Narrows to the lines whose login or operator contains the text, without regard to case or
    // accents; a text with nothing to look for shows every line. Text in the code page.
    void SetFind(std::string_view windows1252);

    // The lines shown, as indexes in the order read.
    const std::vector<std::uint32_t>& Shown() const { return shown_; }

  private:
    void Rebuild();

    data::TextFolding folding_;
    std::unordered_map<std::string, std::string> employeeNames_;  // by code without leading zeros
    std::vector<accounts::HistoryLine> lines_;
    std::vector<std::string> folded_;  // login and operator of each line, a zero byte between
    std::string find_;
    std::vector<std::uint32_t> shown_;
};

// A before or after value as the report shows it: the text as recorded, "" for none.
std::string_view ValueText(const std::optional<std::string>& value);

// The lines shown, as a spreadsheet file like the permissions' (UTF-8 with a byte-order mark,
// ";" between fields, CRLF): "Quando;Operador;Máquina;Conta;Login;Ação;Módulo;Permissão;Antes;
// Depois", the time as "DD/MM/AAAA HH:MM:SS"; an employee's change as "NAME (code)". Throws
// std::runtime_error when the stream fails; gives false when progress asked to stop.
bool WriteHistoryCsv(const HistoryModel& model, std::ostream& out, const Progress& progress = {});
// Written beside its final name and put in place only when complete (SaveFileWhole); gives
// false when progress asked to stop, and then no file is left.
bool SaveHistoryCsv(const HistoryModel& model, const std::filesystem::path& path,
                    const Progress& progress = {});

using accounts::BrazilianTime;

}  // namespace orvanel::report
