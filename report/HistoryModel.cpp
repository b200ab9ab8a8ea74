#include "report/HistoryModel.h"

#include "report/CsvWriter.h"

namespace orvanel::report {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEmployeeItem = "Funcion\xE1rio";  // the account's own "Conta" module

// "007", " 7 " and "7" are the same employee.
std::string CodeKey(std::string_view code) {
    while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    while (code.size() > 1 && code.front() == '0') code.remove_prefix(1);
    return std::string(code);
}

bool IsEmployeeItem(const accounts::HistoryItem& item) {
    return item.module == "Conta" && item.permission == kEmployeeItem;
}

}  // namespace

std::string_view HistoryModel::FieldTitle(std::size_t field) {
    static constexpr std::array<std::string_view, kFields> kTitles = {"Quando",
                                                                      "Operador",
                                                                      "M\xC3\xA1quina",
                                                                      "Conta",
                                                                      "A\xC3\xA7\xC3\xA3o",
                                                                      "M\xC3\xB3"
                                                                      "dulo",
                                                                      "Permiss\xC3\xA3o",
                                                                      "Antes",
                                                                      "Depois"};
    return kTitles[field];
}

void HistoryModel::SetEmployeeNames(std::unordered_map<std::string, std::string> names) {
    employeeNames_.clear();
    for (auto& [code, name] : names) employeeNames_.emplace(CodeKey(code), std::move(name));
}

std::string HistoryModel::EmployeeShown(std::string_view code) const {
    const auto found = employeeNames_.find(CodeKey(code));
    return found == employeeNames_.end() ? std::string(code) : found->second;
}

std::array<std::string, HistoryModel::kFields> HistoryModel::Fields(std::size_t index) const {
    const accounts::HistoryLine& line = lines_[index];
    const accounts::HistoryItem none;
    const accounts::HistoryItem& item = line.item ? *line.item : none;
    const auto value = [&](const std::optional<std::string>& v) {
        return v && IsEmployeeItem(item) ? EmployeeShown(*v) : std::string(ValueText(v));
    };
    return {BrazilianTime(line.when),
            line.operatorName,
            line.machine,
            line.login,
            line.action,
            item.module,
            item.permission,
            value(item.before),
            value(item.after)};
}

void HistoryModel::SetLines(std::vector<accounts::HistoryLine> lines) {
    lines_ = std::move(lines);
    folded_.clear();
    folded_.reserve(lines_.size());
    for (const accounts::HistoryLine& line : lines_) {
        std::string folded;
        folding_.Append(line.login, folded);
        folded += '\0';
        folding_.Append(line.operatorName, folded);
        folded_.push_back(std::move(folded));
    }
    Rebuild();
}

void HistoryModel::SetFind(std::string_view windows1252) {
    find_ = std::string(windows1252);
    Rebuild();
}

void HistoryModel::Rebuild() {
    const std::string needle = folding_.Fold(find_);
    shown_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (needle.empty() || folded_[i].find(needle) != std::string::npos) {
            shown_.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

std::string_view ValueText(const std::optional<std::string>& value) {
    return value ? std::string_view(*value) : std::string_view();
}

bool WriteHistoryCsv(const HistoryModel& model, std::ostream& out, const Progress& progress) {
    std::string line = "\xEF\xBB\xBF";
    line +=
        "Quando;Operador;M\xC3\xA1quina;Conta;Login;A\xC3\xA7\xC3\xA3o;M\xC3\xB3"
        "dulo;"
        "Permiss\xC3\xA3o;Antes;Depois";
    line += kLineEnd;
    PutCsvLine(out, line);
    std::string utf8;
    const std::vector<std::uint32_t>& shown = model.Shown();
    for (std::size_t done = 0; done < shown.size(); ++done) {
        if (progress && done % kProgressEvery == 0 && !progress(done, shown.size())) return false;
        const accounts::HistoryLine& history = model.Line(shown[done]);
        line.clear();
        const accounts::HistoryItem none;
        const accounts::HistoryItem& item = history.item ? *history.item : none;
        const std::string when = BrazilianTime(history.when);
        // The name for the reader, the code for whoever checks it against the tables.
        const auto employee = [&](const std::optional<std::string>& value) {
            if (!value || !IsEmployeeItem(item)) return std::string(ValueText(value));
            const std::string name = model.EmployeeShown(*value);
            return name == *value ? name : name + " (" + *value + ")";
        };
        const std::string before = employee(item.before);
        const std::string after = employee(item.after);
        const std::string_view fields[] = {when,
                                           history.operatorName,
                                           history.machine,
                                           ValueText(history.account),
                                           history.login,
                                           history.action,
                                           item.module,
                                           item.permission,
                                           before,
                                           after};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0) line += ';';
            AppendCodePageField(fields[i], utf8, line);
        }
        line += kLineEnd;
        PutCsvLine(out, line);
    }
    FinishCsv(out);
    return true;
}

bool SaveHistoryCsv(const HistoryModel& model, const std::filesystem::path& path,
                    const Progress& progress) {
    return SaveFileWhole(path,
                         [&](std::ostream& out) { return WriteHistoryCsv(model, out, progress); });
}

}  // namespace orvanel::report
