#include "settings/cards/CardActions.h"

#include <filesystem>

#include "dictation/Dictionary.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"
#include "settings/SettingsHooks.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

std::string yesNo(bool value)
{
    return value ? "true" : "false";
}

// Whether anything at all is at the path: a file, a folder, a link (dangling or not).
bool somethingAt(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // An error other than "not found" (a folder that cannot be searched) counts as something there:
    // nothing is written over what cannot be seen.
    return status.type() != fs::file_type::not_found;
}

// The desktop's opener gets the path as its one argument; nothing is run through a shell.
void open(const fs::path& path)
{
    platform::workspace().open(path.string());
}

} // namespace

namespace CardActions {

void hudStyleChanged(HUDPreference style)
{
    Prefs::setHudStyle(style);
    Log::write("hud style changed to " + std::string(caseName(style)));
}

bool launchAtLoginChanged(bool requested)
{
    Prefs::setLaunchAtLogin(requested);
    const bool registered = SettingsHooks::setLoginItem(requested);
    Log::write("launch at login " + yesNo(registered));
    return registered;
}

void autoStopChanged(std::int64_t minutes)
{
    Prefs::setAutoStopMinutes(minutes);
    Log::write("auto-stop set to " + std::to_string(minutes) + " minutes");
}

void hudMaterialChanged(HUDMaterial material)
{
    Prefs::setHudMaterial(material);
    Log::write("hud material changed to " + std::string(caseName(material)));
}

void pillOutlineChanged(const PillOutline& outline)
{
    Prefs::setPillOutline(outline);
    Log::write("pill outline " + outline.stored());
}

void outlineHexChanged(const std::string& text, const PillOutline& outline)
{
    if (outline.kind != PillOutline::Kind::custom)
        return;
    const auto stored = outlineText(text);
    if (!stored)
        return;
    Prefs::setPillOutline(PillOutline::customColor(*stored));
    Log::write("pill outline " + *stored);
}

void themeChanged(Palette palette)
{
    Prefs::setTheme(palette);
    Log::write("theme changed to " + std::string(caseName(palette)));
}

void feedbackKeyCaptured(const std::optional<KeyBinding>& key)
{
    Prefs::setCustomKey(CustomKey::feedback, key);
    Log::write("feedback key " + (key ? key->describe() : std::string("cleared")));
}

void swallowEscapeChanged(bool swallow)
{
    Prefs::setSwallowEscapeWhileDictating(swallow);
    Log::write("swallow escape " + yesNo(swallow));
}

std::optional<std::string> outlineText(std::string_view text)
{
    if (!Color::fromHex(text))
        return std::nullopt;
    if (!text.empty() && text.front() == '#')
        return std::string(text);
    return "#" + std::string(text);
}

std::optional<std::string> conflictNote(const std::vector<std::string>& running)
{
    if (running.empty())
        return std::nullopt;
    std::string names;
    for (const auto& name : running)
        names += (names.empty() ? "" : ", ") + name;
    return names + " is running and also listens for a keyboard hold. Pick a different trigger, or quit that app "
                   "while testing.";
}

void textSizeChanged(WindowTextSize size)
{
    Type::setScale(scaleFactor(size));
    Prefs::setWindowTextSize(size);
    Log::write("text size changed to " + std::string(caseName(size)));
}

void insertModeChanged(InsertMode mode)
{
    Prefs::setInsertMode(mode);
    Log::write("insert mode changed to " + std::string(caseName(mode)));
}

void restoreClipboardChanged(bool restore)
{
    Prefs::setRestoreClipboard(restore);
}

void rewriteEngineSelected(const std::string& id)
{
    Prefs::setRewriteEngine(id);
    Log::write("rewrite engine selected: " + id);
}

void budgetChanged(std::int64_t milliseconds)
{
    Prefs::setRewriteBudgetMS(milliseconds);
}

void stripFillersChanged(bool on)
{
    Prefs::setStripFillers(on);
}

void spokenPunctuationChanged(bool on)
{
    Prefs::setSpokenPunctuation(on);
}

void autoCapitalizeChanged(bool on)
{
    Prefs::setAutoCapitalize(on);
}

void trailingPeriodChanged(bool on)
{
    Prefs::setTrailingPeriod(on);
}

void openDictionaryFile()
{
    const fs::path file = DictionaryStore::fileURL();
    if (!somethingAt(file))
        DictionaryStore::save({DictionaryRule("example phrase", "Example Phrase", false)});
    open(file);
}

void retentionChanged(std::int64_t days)
{
    Prefs::setHistoryRetentionDays(days);
    History::purge(days);
    Log::write("history retention set to " + std::to_string(days) + " days");
}

void openHistoryFolder()
{
    open(History::directory());
}

void openLog()
{
    const fs::path file = Log::directory() / "orvane.log";
    // The log file itself, as its writer keeps it: a link planted at the path is neither followed nor
    // handed to the opener, which would show what it leads to.
    if (const auto problem = platform::ensureOwnRegularFile(file)) {
        Log::write("log not opened: " + *problem);
        return;
    }
    open(file);
}

} // namespace CardActions

} // namespace orvane
