// The report: the installation identifier, the payload built from a draft and its JSON texts.
#include "feedback/FeedbackSubmitter.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

#ifndef ORVANE_BUILD_NUMBER
#define ORVANE_BUILD_NUMBER ""
#endif

namespace orvane::FeedbackSubmitter {

namespace {

constexpr char kSchema[] = "orvane.feedback/1";
constexpr std::int64_t kLogBytes = 64000;

// The running kernel's release as "major.minor.patch": the leading numbers of e.g. "6.1.0-18-amd64", a
// missing one counting as 0.
std::string kernelVersion(std::string_view release)
{
    long parts[3] = {0, 0, 0};
    for (long& part : parts) {
        if (release.empty() || release.front() < '0' || release.front() > '9')
            break;
        while (!release.empty() && release.front() >= '0' && release.front() <= '9') {
            part = std::min(part * 10 + (release.front() - '0'), 999'999'999L);
            release.remove_prefix(1);
        }
        if (release.empty() || release.front() != '.')
            break;
        release.remove_prefix(1);
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

// The value of one os-release assignment: quoted in " or ' (a backslash escapes the next character in
// double quotes), or bare.
std::string osReleaseValue(std::string_view value)
{
    if (value.empty() || (value.front() != '"' && value.front() != '\''))
        return std::string(value);
    const char quote = value.front();
    std::string out;
    for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// The text of the system's os-release file (/etc/os-release, else /usr/lib/os-release), at most 64 KiB;
// empty when there is none. A system file: the usual link from /etc to /usr/lib is followed.
std::string osReleaseText()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::string text(64 * 1024, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    }
    return {};
}

struct SystemInfo {
    std::string osVersion = "0.0.0";
    std::string architecture;
};

SystemInfo systemInfo()
{
    SystemInfo info;
    struct utsname names {};
    const bool named = ::uname(&names) == 0;
    if (named)
        info.architecture = names.machine;
    info.osVersion = osVersion(osReleaseText(), named ? names.release : "");
    return info;
}

std::string orZero(std::string text)
{
    return text.empty() ? "0" : text;
}

} // namespace

std::string osVersion(std::string_view osRelease, std::string_view kernelRelease)
{
    while (!osRelease.empty()) {
        const std::size_t end = std::min(osRelease.find('\n'), osRelease.size());
        std::string_view line = osRelease.substr(0, end);
        osRelease.remove_prefix(std::min(end + 1, osRelease.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        constexpr std::string_view key = "PRETTY_NAME=";
        if (!line.starts_with(key))
            continue;
        std::string name = platform::Text::trim(platform::Text::repairUtf8(osReleaseValue(line.substr(key.size()))));
        if (!name.empty())
            return name;
    }
    return kernelVersion(kernelRelease);
}

std::string installID()
{
    if (auto stored = Prefs::installID())
        return *stored;
    std::string id = platform::newUUID();
    Prefs::setInstallID(id);
    return id;
}

FeedbackPayload payload(const FeedbackDraft& draft, std::string_view id, std::string_view createdAt)
{
    FeedbackPayload report;
    if (draft.includeSystemInfo) {
        const SystemInfo system = systemInfo();
        report.appVersion = orZero(platform::workspace().shortVersion());
        report.build = orZero(ORVANE_BUILD_NUMBER);
        report.osVersion = system.osVersion;
        report.architecture = orZero(system.architecture);
    }
    report.installID = installID();
    report.kind = std::string(caseName(draft.kind));
    report.message = platform::Text::trim(draft.message);
    if (!draft.email.empty())
        report.email = draft.email;
    if (draft.includeLogs)
        report.logs = Log::tail(kLogBytes);
    if (draft.includeTranscript)
        report.transcript = History::mostRecentText();
    report.schema = kSchema;
    report.id = std::string(id);
    report.createdAt = std::string(createdAt);
    return report;
}

std::string encoded(const FeedbackPayload& payload)
{
    return payload.prettyJSON();
}

std::string preview(const FeedbackDraft& draft, std::string_view id, std::string_view createdAt)
{
    return platform::Text::repairUtf8(encoded(payload(draft, id, createdAt)));
}

bool isUUIDShaped(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace orvane::FeedbackSubmitter
