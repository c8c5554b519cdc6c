#include "foundations/InternetDate.h"

#include <charconv>
#include <cstdio>

namespace orvane::InternetDate {

namespace {

using namespace std::chrono;

// Civil date of a time point, without time-zone or locale look-ups (no libc calls on the hot path).
void civil(system_clock::time_point t, int& y, unsigned& mo, unsigned& d, long long& secondsOfDay, int& millis)
{
    const auto ms = floor<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    y = static_cast<int>(ymd.year());
    mo = static_cast<unsigned>(ymd.month());
    d = static_cast<unsigned>(ymd.day());
    const auto rest = ms - day;
    secondsOfDay = duration_cast<seconds>(rest).count();
    millis = static_cast<int>(rest.count() % 1000);
}

std::string build(system_clock::time_point t, bool withMillis)
{
    int y = 0, millis = 0;
    unsigned mo = 0, d = 0;
    long long s = 0;
    civil(t, y, mo, d, s, millis);
    char buf[40];
    int n;
    if (withMillis)
        n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03dZ", y, mo, d, s / 3600, s / 60 % 60,
                          s % 60, millis);
    else
        n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", y, mo, d, s / 3600, s / 60 % 60,
                          s % 60);
    return std::string(buf, static_cast<std::size_t>(n));
}

bool number(std::string_view text, std::size_t at, std::size_t width, int& out)
{
    if (at + width > text.size())
        return false;
    for (std::size_t i = at; i < at + width; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

} // namespace

std::string format(system_clock::time_point t)
{
    return build(t, false);
}
std::string formatWithMilliseconds(system_clock::time_point t)
{
    return build(t, true);
}

std::optional<system_clock::time_point> parse(std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (text.size() < 20 || !number(text, 0, 4, y) || text[4] != '-' || !number(text, 5, 2, mo) || text[7] != '-' ||
        !number(text, 8, 2, d) || text[10] != 'T' || !number(text, 11, 2, h) || text[13] != ':' ||
        !number(text, 14, 2, mi) || text[16] != ':' || !number(text, 17, 2, s))
        return std::nullopt;
    int offsetMinutes = 0;
    std::string_view zone = text.substr(19);
    if (zone != "Z") {
        int oh = 0, om = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !number(zone, 1, 2, oh) || zone[3] != ':' ||
            !number(zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    // In whole seconds every four-digit year fits; the clock's own resolution spans only some centuries
    // around 1970, and a moment outside them is not a date it can hold.
    const sys_seconds at = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - minutes{offsetMinutes};
    constexpr sys_seconds earliest = ceil<seconds>(system_clock::time_point::min());
    constexpr sys_seconds latest = floor<seconds>(system_clock::time_point::max());
    if (at < earliest || at > latest)
        return std::nullopt;
    return time_point_cast<system_clock::duration>(at);
}

} // namespace orvane::InternetDate
