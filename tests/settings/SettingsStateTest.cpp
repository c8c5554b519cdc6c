#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogSince.h"
#include "TestPlatform.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"
#include "settings/SettingsState.h"
#include "settings/cards/SettingsHelpers.h"
#include "settings/frame/RailSections.h"

using namespace orvane;

namespace {

class SettingsStateTest : public ::testing::Test {
protected:
    SettingsStateTest()
    {
        state.setObserver([this](const SettingsState::Changes& changes) {
            std::vector<std::string> names;
            for (const auto* value : changes.values)
                names.emplace_back(value->name());
            notices.push_back(names);
        });
    }
    ~SettingsStateTest() override
    {
        Log::queue().sync([] {});
    }

    test::TestPlatform platform;
    SettingsState state;
    std::vector<std::string> reactions;
    std::vector<std::vector<std::string>> notices;
};

// A state not yet read holds what the preferences read from an empty store.
TEST_F(SettingsStateTest, TheStartingValuesAreThePreferencesDefaults)
{
    EXPECT_EQ(state.trigger(), Prefs::trigger());
    EXPECT_EQ(state.pasteShortcut(), Prefs::pasteShortcut());
    EXPECT_EQ(state.cancelKey(), Prefs::cancelKey());
    EXPECT_EQ(state.triggerMode(), Prefs::triggerMode());
    EXPECT_EQ(state.hudStyle(), Prefs::hudStyle());
    EXPECT_EQ(state.theme(), Prefs::theme());
    EXPECT_EQ(state.pillOutline(), Prefs::pillOutline());
    EXPECT_EQ(state.outlineHex(), Prefs::pillOutline().stored());
    EXPECT_EQ(state.textSize(), Prefs::windowTextSize());
    EXPECT_EQ(state.language(), Prefs::language());
    EXPECT_EQ(state.insertMode(), Prefs::insertMode());
    EXPECT_EQ(state.restoreClipboard(), Prefs::restoreClipboard());
    EXPECT_EQ(state.retention(), Prefs::historyRetentionDays());
    EXPECT_EQ(state.dictationEngine(), Prefs::dictationEngine());
    EXPECT_EQ(state.rewriteEngine(), Prefs::rewriteEngine());
    EXPECT_EQ(state.budget(), Prefs::rewriteBudgetMS());
    EXPECT_EQ(state.stripFillers(), Prefs::stripFillers());
    EXPECT_EQ(state.spokenPunctuation(), Prefs::spokenPunctuation());
    EXPECT_EQ(state.autoCapitalize(), Prefs::autoCapitalize());
    EXPECT_EQ(state.trailingPeriod(), Prefs::trailingPeriod());
    EXPECT_EQ(state.showMore(), Prefs::settingsExpanded());
    EXPECT_EQ(state.hudMaterial(), Prefs::hudMaterial());
    EXPECT_EQ(state.customTrigger(), Prefs::customKey(CustomKey::trigger));
    EXPECT_EQ(state.customPaste(), Prefs::customKey(CustomKey::paste));
    EXPECT_EQ(state.customFeedback(), Prefs::customKey(CustomKey::feedback));
    EXPECT_EQ(state.autoStop(), Prefs::autoStopMinutes());
    EXPECT_EQ(state.windowStyle(), Prefs::windowStyle());
    EXPECT_EQ(state.swallowEscape(), Prefs::swallowEscapeWhileDictating());
    EXPECT_EQ(state.launchAtLogin(), Prefs::launchAtLogin());
    EXPECT_EQ(state.autoLanguage(), Prefs::recognitionLanguage().empty());
}

TEST_F(SettingsStateTest, NothingReactsToTheStartingValuesOrToAValueSetBackWithinOneAction)
{
    state.retention.react(
        [this](const std::int64_t& days) { reactions.push_back("retention " + std::to_string(days)); });
    state.retention.reset(30);
    platform.loop().runUntilIdle();
    EXPECT_TRUE(reactions.empty());
    EXPECT_TRUE(notices.empty());

    // 30 -> 7 -> 30 in one turn: no reaction; the observer still hears that the value was touched.
    state.retention.set(7);
    state.retention.set(30);
    platform.loop().runUntilIdle();
    EXPECT_TRUE(reactions.empty());
    EXPECT_EQ(notices, (std::vector<std::vector<std::string>>{{"retention"}}));

    // Setting the value it holds is no change at all.
    state.retention.set(30);
    platform.loop().runUntilIdle();
    EXPECT_EQ(notices.size(), 1u);

    state.retention.set(90);
    platform.loop().runUntilIdle();
    EXPECT_EQ(reactions, (std::vector<std::string>{"retention 90"}));
}

TEST_F(SettingsStateTest, TwoValuesChangedByOneActionEachReactOnceSeeingTheOthersFinalValue)
{
    // As the outline row's custom chip does: the text first, then the outline.
    state.pillOutline.react([this](const PillOutline& outline) { reactions.push_back("outline " + outline.stored()); });
    state.outlineHex.react([this](const std::string& hex) {
        reactions.push_back(std::string("hex ") + hex +
                            (state.pillOutline().kind == PillOutline::Kind::custom ? " while custom" : " while fixed"));
    });
    state.outlineHex.set("#FF3B30");
    state.pillOutline.set(PillOutline::customColor("#FF3B30"));
    EXPECT_TRUE(reactions.empty()); // nothing before the turn ends
    platform.loop().runUntilIdle();
    EXPECT_EQ(reactions, (std::vector<std::string>{"outline #FF3B30", "hex #FF3B30 while custom"}));
    EXPECT_EQ(notices, (std::vector<std::vector<std::string>>{{"outlineHex", "pillOutline"}}));
}

TEST_F(SettingsStateTest, AReactionThatSetsItsOwnValueAgainRunsOnceMoreInTheSameSettle)
{
    // The login switch: the switch takes what the login item reports, here a failed registration.
    state.launchAtLogin.react([this](const bool& requested) {
        reactions.push_back(requested ? "asked true" : "asked false");
        state.launchAtLogin.set(false);
    });
    state.launchAtLogin.set(true);
    state.settle();
    EXPECT_EQ(reactions, (std::vector<std::string>{"asked true", "asked false"}));
    EXPECT_FALSE(state.launchAtLogin());
    ASSERT_EQ(notices.size(), 1u);
    platform.loop().runUntilIdle(); // the settle posted for the change has nothing left to do
    EXPECT_EQ(reactions.size(), 2u);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SettingsStateTest, ReactionsThatNeverSettleStopAfterTheLastPassWithALogLine)
{
    test::LogSince log("endless");
    int runs = 0;
    state.budget.react([&](const std::int64_t& ms) {
        ++runs;
        state.budget.set(ms + 1);
    });
    state.budget.set(1);
    state.settle();
    EXPECT_EQ(runs, SettingsState::maximumPasses);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"settings reactions did not settle: budget"}));
    state.settle();
    EXPECT_EQ(runs, SettingsState::maximumPasses); // the last value counts as seen
}

TEST_F(SettingsStateTest, AStateGoneBeforeItsTurnSettlesNothing)
{
    auto doomed = std::make_unique<SettingsState>();
    int runs = 0;
    doomed->showMore.react([&](const bool&) { ++runs; });
    doomed->showMore.set(true);
    doomed.reset();
    platform.loop().runUntilIdle();
    EXPECT_EQ(runs, 0);
}

TEST(SettingsRailTest, VisibleSectionsFollowTheExpansionAndThePermissions)
{
    struct Case {
        bool expanded, complete;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {false, true, {"DICTATION", "MODELS"}},
        {false, false, {"DICTATION", "MODELS", "PERMITS"}},
        {true, true, {"DICTATION", "WINDOW", "MODELS", "PILL", "REWRITE", "WORDS", "STORED", "INSERT", "LOG"}},
        {true,
         false,
         {"DICTATION", "WINDOW", "MODELS", "PILL", "REWRITE", "WORDS", "STORED", "INSERT", "PERMITS", "LOG"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (const RailSection& section : SettingsRailIndex::visible(c.expanded, c.complete))
            labels.emplace_back(section.label);
        EXPECT_EQ(labels, c.labels) << "expanded " << c.expanded << " complete " << c.complete;
    }
}

TEST(SettingsRailTest, TheActiveSectionIsTheCardClosestAboveTheLine)
{
    struct Case {
        const char* name;
        SectionOffsetKey::Value offsets;
        std::optional<std::string> active;
    };
    const std::vector<Case> cases = {
        {"at the top nothing has reached the line", {{"dictation", 150}, {"engine", 200}}, std::nullopt},
        {"exactly 24 counts", {{"dictation", 24}, {"engine", 74}}, "dictation"},
        {"24.5 does not", {{"dictation", 24.5}}, std::nullopt},
        {"the card just under the top", {{"dictation", -300}, {"engine", -20}, {"permissions", 40}}, "engine"},
        {"the last one scrolled past", {{"dictation", -900}, {"engine", -400}}, "engine"},
        {"nothing reported", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailSelection::active(c.offsets, RailSelection::threshold), c.active) << c.name;
}

TEST(SettingsHelpersTest, RetentionLabels)
{
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "FOREVER"}, {7, "7 DAYS"}, {30, "30 DAYS"}, {90, "90 DAYS"}, {1, "1 DAYS"}};
    for (const auto& [days, label] : cases)
        EXPECT_EQ(SettingsHelpers::retentionLabel(days), label) << days;
}

} // namespace
