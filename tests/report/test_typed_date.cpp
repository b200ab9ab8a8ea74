// Days typed as a Brazilian types them, and what is not a day.
#include <gtest/gtest.h>

#include <optional>

#include "report/TypedDate.h"

using orvanel::report::Day;
using orvanel::report::ParseTypedDay;

TEST(TypedDay, AsABrazilianTypesIt) {
    struct Case {
        const char* typed;
        std::optional<Day> day;
    } cases[] = {
        {"19/12/2026", Day{2026, 12, 19}},
        {"19122026", Day{2026, 12, 19}},  // the slashes left out
        {"19/12/26", Day{2026, 12, 19}},
        {"191226", Day{2026, 12, 19}},
        {"19/12", Day{2025, 12, 19}},  // this year
        {"1912", Day{2025, 12, 19}},
        {"1/2/2026", Day{2026, 2, 1}},
        {"01.02.2026", Day{2026, 2, 1}},
        {"01-02-2026", Day{2026, 2, 1}},
        {" 29/02/2024 ", Day{2024, 2, 29}},  // a leap year
        {"29/02/2026", std::nullopt},
        {"31/04/2026", std::nullopt},
        {"00/01/2026", std::nullopt},
        {"10/13/2026", std::nullopt},
        {"19122", std::nullopt},      // five digits: no way to tell
        {"1912202", std::nullopt},    // seven
        {"19/12/202", std::nullopt},  // a year of three digits
        {"19/12/", std::nullopt},
        {"/12/2026", std::nullopt},
        {"19/12/2026/1", std::nullopt},
        {"123/1/2026", std::nullopt},
        {"ontem", std::nullopt},
        {"19/12/2026x", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"01/01/1899", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ParseTypedDay(c.typed, 2025), c.day);
    }
}
