#include "report/TypedDate.h"

#include <array>
#include <vector>

namespace orvanel::report {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '.' || c == '-'; }

int Number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

int DaysIn(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::optional<Day> Checked(int day, int month, std::string_view year, int currentYear) {
    int y = currentYear;
    if (year.size() == 2) {
        y = 2000 + Number(year);
    } else if (year.size() == 4) {
        y = Number(year);
    } else if (!year.empty()) {
        return std::nullopt;
    }
    if (y < 1900 || month < 1 || month > 12 || day < 1 || day > DaysIn(y, month)) {
        return std::nullopt;
    }
    return Day{y, month, day};
}

}  // namespace

std::optional<Day> ParseTypedDay(std::string_view text, int currentYear) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && IsDigit(text[i])) continue;
        if (i < text.size() && !IsSeparator(text[i])) return std::nullopt;
        parts.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    if (parts.size() == 1) {
        // Digits alone: two for the day, two for the month, then the year's two or four.
        const std::string_view digits = parts[0];
        if (digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
        return Checked(Number(digits.substr(0, 2)), Number(digits.substr(2, 2)), digits.substr(4),
                       currentYear);
    }
    if (parts.size() > 3) return std::nullopt;
    for (std::size_t i = 0; i < 2; ++i) {
        if (parts[i].empty() || parts[i].size() > 2) return std::nullopt;
    }
    const std::string_view year = parts.size() == 3 ? parts[2] : std::string_view();
    if (parts.size() == 3 && year.empty()) return std::nullopt;
    return Checked(Number(parts[0]), Number(parts[1]), year, currentYear);
}

}  // namespace orvanel::report
