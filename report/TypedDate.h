// A day typed as a Brazilian types it: "19/12/2026", "19122026", "19/12/26", "191226", "19/12"
// or "1912" (this year), "1/2/2026"; dots or dashes may stand for the slashes. Plain code.
#pragma once

#include <optional>
#include <string_view>

namespace orvanel::report {

struct Day {
    int year;
    int month;
    int day;
    bool operator==(const Day&) const = default;
};

// The day typed, or none when the text is not a day of the calendar (31/02, 13th month, letters,
// a wrong count of digits). A year of two digits is of this century; none means currentYear.
// Blank text is none too: callers tell it apart.
std::optional<Day> ParseTypedDay(std::string_view text, int currentYear);

}  // namespace orvanel::report
