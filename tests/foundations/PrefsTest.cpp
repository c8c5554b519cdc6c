#include <functional>
#include <set>
#include <vector>

#include "FoundationsFixture.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"

using namespace orvane;
using nlohmann::json;

namespace {

class PrefsTest : public test::FoundationsTest {
protected:
    platform::Defaults& store() { return platform::defaults(); }

    // Counts posts of TriggerStore::changed.
    int changes = 0;
    platform::NotificationCenter::Observation observation =
        platform::notifications().observe(TriggerStore::changed, [this] { ++changes; });
};

} // namespace

TEST_F(PrefsTest, EveryAccessorHasItsDefault)
{
    EXPECT_EQ(Prefs::theme(), Palette::cyberpunk);
    EXPECT_EQ(Prefs::triggerMode(), TriggerMode::toggle);
    EXPECT_EQ(Prefs::hudStyle(), HUDPreference::full);
    EXPECT_EQ(Prefs::hudMaterial(), HUDMaterial::neon);
    EXPECT_EQ(Prefs::windowStyle(), WindowStyle::neon);
    EXPECT_EQ(Prefs::windowTextSize(), WindowTextSize::normal);
    EXPECT_EQ(Prefs::pillOutline(), PillOutline::tint());
    EXPECT_EQ(Prefs::insertMode(), InsertMode::paste);
    EXPECT_TRUE(Prefs::restoreClipboard());
    EXPECT_TRUE(Prefs::stripFillers());
    EXPECT_TRUE(Prefs::autoCapitalize());
    EXPECT_TRUE(Prefs::swallowEscapeWhileDictating());
    EXPECT_FALSE(Prefs::spokenPunctuation());
    EXPECT_FALSE(Prefs::trailingPeriod());
    EXPECT_FALSE(Prefs::launchAtLogin());
    EXPECT_EQ(Prefs::rewriteBudgetMS(), 400);
    EXPECT_EQ(Prefs::autoStopMinutes(), 0);
    EXPECT_EQ(Prefs::historyRetentionDays(), 0);
    EXPECT_FALSE(Prefs::hudOrigin());
    EXPECT_FALSE(Prefs::binding("customTriggerKey"));
}

TEST_F(PrefsTest, EveryKeyRoundTripsANonDefaultValue)
{
    Prefs::setTheme(Palette::midnight);
    Prefs::setHudStyle(HUDPreference::mini);
    Prefs::setHudMaterial(HUDMaterial::glass);
    Prefs::setWindowTextSize(WindowTextSize::extraLarge);
    Prefs::setPillOutline(PillOutline::customColor("#3cf"));
    Prefs::setInsertMode(InsertMode::copyOnly);
    Prefs::setRestoreClipboard(false);
    store().setString("triggerMode", "automatic");
    store().setString("windowStyle", "glass");
    store().setBool("stripFillers", false);
    store().setBool("autoCapitalize", false);
    store().setBool("swallowEscapeWhileDictating", false);
    store().setBool("spokenPunctuation", true);
    store().setBool("trailingPeriod", true);
    store().setBool("launchAtLogin", true);
    store().setInteger("rewriteBudgetMS", 800);
    store().setInteger("autoStopMinutes", 5);
    store().setInteger("historyRetentionDays", 30);
    store().setString("hudOrigin", "812.0,96.5");
    Prefs::setBinding(KeyBinding(49, ModifierFlag::option | ModifierFlag::command), "customTriggerKey");

    EXPECT_EQ(Prefs::theme(), Palette::midnight);
    EXPECT_EQ(Prefs::hudStyle(), HUDPreference::mini);
    EXPECT_EQ(Prefs::hudMaterial(), HUDMaterial::glass);
    EXPECT_EQ(Prefs::windowTextSize(), WindowTextSize::extraLarge);
    EXPECT_EQ(Prefs::pillOutline(), PillOutline::customColor("#3cf"));
    EXPECT_EQ(Prefs::insertMode(), InsertMode::copyOnly);
    EXPECT_FALSE(Prefs::restoreClipboard());
    EXPECT_EQ(Prefs::triggerMode(), TriggerMode::automatic);
    EXPECT_EQ(Prefs::windowStyle(), WindowStyle::glass);
    EXPECT_FALSE(Prefs::stripFillers());
    EXPECT_FALSE(Prefs::autoCapitalize());
    EXPECT_FALSE(Prefs::swallowEscapeWhileDictating());
    EXPECT_TRUE(Prefs::spokenPunctuation());
    EXPECT_TRUE(Prefs::trailingPeriod());
    EXPECT_TRUE(Prefs::launchAtLogin());
    EXPECT_EQ(Prefs::rewriteBudgetMS(), 800);
    EXPECT_EQ(Prefs::autoStopMinutes(), 5);
    EXPECT_EQ(Prefs::historyRetentionDays(), 30);
    EXPECT_EQ(Prefs::hudOrigin(), (Point{812.0, 96.5}));
    EXPECT_EQ(Prefs::binding("customTriggerKey"), KeyBinding(49, 0x180000));
    EXPECT_EQ(store().string("theme"), "midnight");
    EXPECT_EQ(store().string("pillOutline"), "#3cf");
    EXPECT_EQ(store().string("insertMode"), "copyOnly");
}

namespace {

// A memory store that counts its writes and keeps the names it holds.
class CountingDefaults final : public platform::MemoryDefaults {
public:
    int writes = 0;
    std::set<std::string> names;

private:
    void changed(const Values& values) override
    {
        ++writes;
        names.clear();
        for (const auto& [name, value] : values)
            names.insert(name);
    }
};

// One key: whether its test value differs from its default, whether the getter reads the default, the
// setter given the test value, and whether the getter reads the test value.
struct KeyTrip {
    const char* key;
    bool differs;
    std::function<bool()> readsDefault;
    std::function<void()> set;
    std::function<bool()> readsValue;
};

template <class T, class Get, class Set> KeyTrip trip(const char* key, Get get, Set set, T value, T fallback)
{
    return {key, !(value == fallback), [=] { return get() == fallback; }, [=] { set(value); },
            [=] { return get() == value; }};
}

template <CustomKey which> KeyTrip customTrip(const char* key, KeyBinding value)
{
    return trip<std::optional<KeyBinding>>(
        key, [] { return Prefs::customKey(which); },
        [](const std::optional<KeyBinding>& binding) { Prefs::setCustomKey(which, binding); }, value, std::nullopt);
}

} // namespace

// Every key that a window, the shell or the controller reads or writes (but "feedbackEndpoint", which only
// a person sets): the test value is not the default,
// an empty store reads the default, the setter stores the value under the key's name (the name files
// already hold) and the getter reads it back, the same value again writes nothing, and no key shares its
// name with another.
TEST_F(PrefsTest, EveryKeyRoundTripsThroughItsSetterUnderItsOwnName)
{
    auto counting = std::make_shared<CountingDefaults>();
    platform.services().defaults = counting;
    platform.apply();
    using std::string;
    namespace D = Prefs::Default;
    const KeyTrip trips[] = {
        trip("theme", Prefs::theme, Prefs::setTheme, Palette::midnight, D::theme),
        trip("trigger", Prefs::trigger, Prefs::setTrigger, Trigger::rightControl, D::trigger),
        trip("pasteShortcut", Prefs::pasteShortcut, Prefs::setPasteShortcut, PasteShortcut::disabled, D::pasteShortcut),
        trip("cancelKey", Prefs::cancelKey, Prefs::setCancelKey, CancelKey::controlSlash, D::cancelKey),
        trip("triggerMode", Prefs::triggerMode, Prefs::setTriggerMode, TriggerMode::hold, D::triggerMode),
        trip("hudStyle", Prefs::hudStyle, Prefs::setHudStyle, HUDPreference::mini, D::hudStyle),
        trip("hudMaterial", Prefs::hudMaterial, Prefs::setHudMaterial, HUDMaterial::glass, D::hudMaterial),
        trip("windowStyle", Prefs::windowStyle, Prefs::setWindowStyle, WindowStyle::glass, D::windowStyle),
        trip("windowTextSize", Prefs::windowTextSize, Prefs::setWindowTextSize, WindowTextSize::small,
             D::windowTextSize),
        trip("pillOutline", Prefs::pillOutline, Prefs::setPillOutline, PillOutline::customColor("#3cf"),
             PillOutline::tint()),
        trip("insertMode", Prefs::insertMode, Prefs::setInsertMode, InsertMode::copyOnly, D::insertMode),
        trip("restoreClipboard", Prefs::restoreClipboard, Prefs::setRestoreClipboard, false, D::restoreClipboard),
        trip("stripFillers", Prefs::stripFillers, Prefs::setStripFillers, false, D::stripFillers),
        trip("autoCapitalize", Prefs::autoCapitalize, Prefs::setAutoCapitalize, false, D::autoCapitalize),
        trip("swallowEscapeWhileDictating", Prefs::swallowEscapeWhileDictating, Prefs::setSwallowEscapeWhileDictating,
             false, D::swallowEscapeWhileDictating),
        trip("spokenPunctuation", Prefs::spokenPunctuation, Prefs::setSpokenPunctuation, true, D::spokenPunctuation),
        trip("trailingPeriod", Prefs::trailingPeriod, Prefs::setTrailingPeriod, true, D::trailingPeriod),
        trip("launchAtLogin", Prefs::launchAtLogin, Prefs::setLaunchAtLogin, true, D::launchAtLogin),
        trip("settingsExpanded", Prefs::settingsExpanded, Prefs::setSettingsExpanded, true, D::settingsExpanded),
        trip<std::int64_t>("rewriteBudgetMS", Prefs::rewriteBudgetMS, Prefs::setRewriteBudgetMS, 1500,
                           D::rewriteBudgetMS),
        trip<std::int64_t>("autoStopMinutes", Prefs::autoStopMinutes, Prefs::setAutoStopMinutes, 5, D::autoStopMinutes),
        trip<std::int64_t>("historyRetentionDays", Prefs::historyRetentionDays, Prefs::setHistoryRetentionDays, 30,
                           D::historyRetentionDays),
        trip<string>("dictationEngine", Prefs::dictationEngine, Prefs::setDictationEngine, "server-transcription",
                     D::dictationEngine),
        trip("dictationEngineChosen", Prefs::dictationEngineChosen, Prefs::setDictationEngineChosen, true,
             D::dictationEngineChosen),
        trip<string>("rewriteEngine", Prefs::rewriteEngine, Prefs::setRewriteEngine, "server-rewrite",
                     D::rewriteEngine),
        trip<string>("language", Prefs::language, Prefs::setLanguage, "de-DE", D::language),
        trip<string>("recognitionLanguage", Prefs::recognitionLanguage, Prefs::setRecognitionLanguage, "fr-FR",
                     D::recognitionLanguage),
        trip<string>("hudFont", Prefs::hudFont, Prefs::setHudFont, "DejaVu Sans Mono", D::hudFont),
        trip<std::optional<Point>>(
            "hudOrigin", Prefs::hudOrigin, [](const std::optional<Point>&) { Prefs::setHudOrigin("812.0,96.5"); },
            Point{812.0, 96.5}, std::nullopt),
        trip<std::optional<string>>(
            "installID", Prefs::installID, [](const std::optional<string>& id) { Prefs::setInstallID(*id); },
            "6F1C2D3E-0000-4000-8000-000000000001", std::nullopt),
        trip<std::optional<string>>(
            "signingRequirement", Prefs::signingRequirement,
            [](const std::optional<string>& requirement) { Prefs::setSigningRequirement(*requirement); },
            "identifier orvane", std::nullopt),
        customTrip<CustomKey::trigger>("customTriggerKey", KeyBinding(49, ModifierFlag::option)),
        customTrip<CustomKey::paste>("customPasteKey", KeyBinding(9, ModifierFlag::control)),
        customTrip<CustomKey::feedback>("customFeedbackKey", KeyBinding(3, ModifierFlag::command)),
    };
    for (const KeyTrip& t : trips) {
        SCOPED_TRACE(t.key);
        ASSERT_TRUE(t.differs) << "the test value must not be the default";
        EXPECT_TRUE(t.readsDefault());
        const int before = counting->writes;
        t.set();
        EXPECT_TRUE(t.readsValue());
        EXPECT_EQ(counting->writes, before + 1);
        EXPECT_TRUE(counting->names.count(t.key)) << "stored under another name";
        t.set();
        EXPECT_EQ(counting->writes, before + 1) << "the same value again is written";
    }
    EXPECT_EQ(counting->names.size(), std::size(trips)); // one name per key
    for (const KeyTrip& t : trips)
        EXPECT_TRUE(t.readsValue()) << t.key << " was overwritten by another key";
    Neon::setPalette(Palette::cyberpunk);
}

// A setter given what the getter already reads (the default of a key never stored) stores and announces
// nothing; given anything else it stores, and a look setter announces.
TEST_F(PrefsTest, SettersReturnAtOnceForTheValueAlreadyRead)
{
    Prefs::setHudStyle(Prefs::Default::hudStyle);
    Prefs::setCancelKey(Prefs::Default::cancelKey);
    Prefs::setCustomKey(CustomKey::paste, std::nullopt);
    Prefs::setRewriteBudgetMS(Prefs::Default::rewriteBudgetMS);
    EXPECT_FALSE(store().object("hudStyle"));
    EXPECT_FALSE(store().object("cancelKey"));
    EXPECT_FALSE(store().object("rewriteBudgetMS"));
    EXPECT_EQ(changes, 0);
    store().setString("rewriteBudgetMS", "fast"); // mistyped: reads as the default, so the default is kept
    Prefs::setRewriteBudgetMS(Prefs::Default::rewriteBudgetMS);
    EXPECT_EQ(store().string("rewriteBudgetMS"), "fast");
    Prefs::setCancelKey(CancelKey::controlPeriod);
    Prefs::setCustomKey(CustomKey::paste, KeyBinding(9, ModifierFlag::control));
    EXPECT_EQ(changes, 2);
}

TEST_F(PrefsTest, StoredValuesOfTheWrongShapeReadAsDefaults)
{
    struct Case {
        const char* key;
        json stored;
    };
    // Each of these must read as the accessor's default.
    const Case cases[] = {
        {"triggerMode", "Hold"},
        {"triggerMode", 1},
        {"theme", "Midnight"},
        {"restoreClipboard", "false"},
        {"restoreClipboard", 2},
        {"rewriteBudgetMS", 2.5},
        {"rewriteBudgetMS", "800"},
        {"rewriteBudgetMS", true},
        {"rewriteBudgetMS", 1e300},
        {"rewriteBudgetMS", 9223372036854775808.0},
        {"rewriteBudgetMS", json::binary({1})},
        {"windowTextSize", "huge"},
    };
    for (const auto& c : cases) {
        store().set(c.key, c.stored);
        EXPECT_EQ(Prefs::triggerMode(), TriggerMode::toggle) << c.key << c.stored;
        EXPECT_EQ(Prefs::theme(), Palette::cyberpunk) << c.key << c.stored;
        EXPECT_TRUE(Prefs::restoreClipboard()) << c.key << c.stored;
        EXPECT_EQ(Prefs::rewriteBudgetMS(), 400) << c.key << c.stored;
        EXPECT_EQ(Prefs::windowTextSize(), WindowTextSize::normal) << c.key << c.stored;
        store().remove(c.key);
    }
}

TEST_F(PrefsTest, NumbersThatCountAsBooleansAndIntegers)
{
    store().setInteger("restoreClipboard", 0);
    EXPECT_FALSE(Prefs::restoreClipboard());
    store().setDouble("restoreClipboard", 1.0);
    EXPECT_TRUE(Prefs::restoreClipboard());
    store().setDouble("rewriteBudgetMS", 800.0);
    EXPECT_EQ(Prefs::rewriteBudgetMS(), 800);
    store().setInteger("autoStopMinutes", -2);
    EXPECT_EQ(Prefs::autoStopMinutes(), -2);
}

TEST_F(PrefsTest, PillOutlineReadingRule)
{
    struct Case {
        const char* stored;
        PillOutline expected;
    };
    const Case cases[] = {
        {"NONE", PillOutline::none()},
        {"Black", PillOutline::black()},
        {"tint", PillOutline::tint()},
        {"", PillOutline::tint()},
        {"#F0A", PillOutline::customColor("#F0A")},
        {"#33CCFF", PillOutline::customColor("#33CCFF")},
        {"F0A", PillOutline::tint()},
        {"#12345", PillOutline::tint()},
        {"#ggg", PillOutline::tint()},
        {"##fff", PillOutline::tint()},
    };
    for (const auto& c : cases) {
        store().setString("pillOutline", c.stored);
        EXPECT_EQ(Prefs::pillOutline(), c.expected) << c.stored;
    }
}

TEST_F(PrefsTest, HexColours)
{
    EXPECT_EQ(Color::fromHex("#ff8000"), (Color{1.0, 128 / 255.0, 0.0, 1.0}));
    EXPECT_EQ(Color::fromHex("abc"), Color::fromHex("aabbcc"));
    EXPECT_EQ(Color::fromHex("#ABC"), Color::fromHex("#aabbcc"));
    for (const char* bad : {"#abcd", "", "#", "12345g", "#1234567", "\xC3\xA9\xC3\xA9\xC3\xA9", "+12345"})
        EXPECT_FALSE(Color::fromHex(bad)) << bad;
}

TEST_F(PrefsTest, HudOrigin)
{
    struct Case {
        const char* stored;
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {"812.0,96.5", Point{812.0, 96.5}},
        {"10,,20", Point{10, 20}},
        {"10,x,20", Point{10, 20}},
        {"-3.5,1e2", Point{-3.5, 100}},
        {"1,2,3", std::nullopt},
        {"5", std::nullopt},
        {"", std::nullopt},
        {"inf,3", std::nullopt},
        {"nan,3", std::nullopt},
        {"1e400,3", std::nullopt},
    };
    for (const auto& c : cases) {
        store().setString("hudOrigin", c.stored);
        EXPECT_EQ(Prefs::hudOrigin(), c.expected) << c.stored;
    }
}

TEST_F(PrefsTest, LookSettersAnnounceAfterStoringAndTextSizeDoesNot)
{
    Palette seen = Palette::cyberpunk;
    auto watcher = platform::notifications().observe(TriggerStore::changed, [&] { seen = Neon::palette(); });
    Prefs::setTheme(Palette::midnight);
    EXPECT_EQ(seen, Palette::midnight); // the palette is set before observers run
    Prefs::setHudStyle(HUDPreference::mini);
    Prefs::setHudMaterial(HUDMaterial::glass);
    Prefs::setPillOutline(PillOutline::black());
    EXPECT_EQ(changes, 4);
    Prefs::setWindowTextSize(WindowTextSize::large);
    Prefs::setInsertMode(InsertMode::copyOnly);
    Prefs::setRestoreClipboard(false);
    EXPECT_EQ(changes, 4);
    Neon::setPalette(Palette::cyberpunk);
}

TEST_F(PrefsTest, SetBindingStoresJsonDataOrRemovesAndAlwaysAnnounces)
{
    Prefs::setBinding(std::nullopt, "customPasteKey");
    EXPECT_EQ(changes, 1);
    Prefs::setBinding(KeyBinding(9, ModifierFlag::control), "customPasteKey");
    const auto data = store().data("customPasteKey");
    ASSERT_TRUE(data);
    EXPECT_EQ(json::parse(std::string(data->begin(), data->end())), json::parse(R"({"keyCode":9,"modifiers":262144})"));
    Prefs::setBinding(std::nullopt, "customPasteKey");
    EXPECT_FALSE(store().object("customPasteKey"));
    EXPECT_EQ(changes, 3);
}

TEST_F(PrefsTest, BindingsThatDoNotDecodeReadAsAbsent)
{
    auto storeText = [&](const std::string& text) {
        store().setData("customFeedbackKey", platform::Defaults::Data(text.begin(), text.end()));
    };
    for (const char* bad :
         {R"({"keyCode":49})", R"({"keyCode":49,"modifiers":-1})", R"({"keyCode":"49","modifiers":0})",
          R"({"keyCode":4.5,"modifiers":0})", "[49,0]", "garbage"}) {
        storeText(bad);
        EXPECT_FALSE(Prefs::binding("customFeedbackKey")) << bad;
    }
    storeText(R"({"modifiers":0,"keyCode":49,"extra":true})");
    EXPECT_EQ(Prefs::binding("customFeedbackKey"), KeyBinding(49, 0));
    store().setString("customFeedbackKey", R"({"keyCode":49,"modifiers":0})"); // text, not data
    EXPECT_FALSE(Prefs::binding("customFeedbackKey"));
}

TEST_F(PrefsTest, TextScaleIsComputedOnFirstReadThenOnlyAssigned)
{
    struct Case {
        std::optional<const char*> stored;
        double scale;
    };
    for (const auto& c : {Case{std::nullopt, 1.18}, Case{"huge", 1.18}, Case{"extraLarge", 1.55}, Case{"small", 1.0}}) {
        if (c.stored)
            store().setString("windowTextSize", *c.stored);
        Type::forget();
        EXPECT_EQ(Type::scale(), c.scale);
        store().setString("windowTextSize", "large");
        EXPECT_EQ(Type::scale(), c.scale); // not read again
    }
    Type::setScale(1.36);
    EXPECT_EQ(Type::scale(), 1.36);
    Type::forget();
}
