#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "foundations/InternetDate.h"

using namespace orvane;
using namespace std::chrono;

// Stamps come from files anyone may edit: every field is checked, and a moment that the clock cannot hold
// is not a date (it used to overflow the clock's count).
TEST(InternetDate, ParsesStampsAndRefusesWhatIsNoDate)
{
    const struct {
        const char* text;
        std::optional<sys_seconds> moment;
    } cases[] = {
        {"2026-03-05T09:14:07Z", sys_days{2026y / 3 / 5} + 9h + 14min + 7s},
        {"2026-03-05T10:14:07+01:00", sys_days{2026y / 3 / 5} + 9h + 14min + 7s},
        {"2026-03-04T23:00:00-10:30", sys_days{2026y / 3 / 5} + 9h + 30min},
        {"1970-01-01T00:00:00Z", sys_days{1970y / 1 / 1}},
        {"2262-04-11T23:47:16Z", sys_days{2262y / 4 / 11} + 23h + 47min + 16s}, // the clock's last second
        {"2262-04-11T23:47:17Z", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"1677-09-21T00:12:44Z", sys_days{1677y / 9 / 21} + 12min + 44s}, // its first whole second
        {"1677-09-21T00:12:43Z", std::nullopt},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2026-03-05T24:00:00Z", std::nullopt},
        {"2026-03-05T09:14:07", std::nullopt},
        {"2026-03-05T09:14:07+24:00", std::nullopt},
        {"2026-03-05 09:14:07Z", std::nullopt},
        {"+026-03-05T09:14:07Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = InternetDate::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.moment.has_value());
        if (parsed) {
            EXPECT_EQ(time_point_cast<seconds>(*parsed), *c.moment);
        }
    }
    EXPECT_EQ(InternetDate::format(*InternetDate::parse("2026-03-05T09:14:07Z")), "2026-03-05T09:14:07Z");
}
