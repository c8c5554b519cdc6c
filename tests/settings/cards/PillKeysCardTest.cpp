// The pill outline row with its two values, the warning about other dictation applications, and a window
// that opens over hand-edited preferences without writing any of them.
#include <QAbstractButton>

#include "CardsFixture.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"
#include "settings/cards/PillKeysCard.h"
#include "settings/cards/PillOutlineRow.h"
#include "settings/cards/RewriteCard.h"
#include "settings/cards/StoredTranscriptsCard.h"
#include "settings/controls/CheckSwitch.h"
#include "settings/controls/MenuPicker.h"
#include "settings/controls/TextField.h"

using namespace orvane;

namespace {

class PillKeysCardTest : public test::CardsTest {
protected:
    PillOutlineRow* row(SettingsView& view) { return body<PillKeysCard>(view)->outline(); }

    // Types the text into the outline field as the user would: the field's text changes, then it settles.
    void type(PillOutlineRow* row, const char* text)
    {
        row->field()->setText(text);
        emit row->field()->textEdited(text);
        settle();
    }

    static std::string chip(PillOutlineRow* row) { return row->customChip()->text().toStdString(); }
    static bool fieldShown(PillOutlineRow* row) { return !row->customRow()->isHidden(); }
};

TEST_F(PillKeysCardTest, TheStoredTintShowsAutoAndTheColourChipWithoutAField)
{
    PillOutlineRow* outline = row(openExpanded());
    EXPECT_EQ(outline->picker()->selectedIndex(), 0);
    EXPECT_EQ(chip(outline), "Colour");
    EXPECT_FALSE(fieldShown(outline));
}

// Choosing the custom chip from None changes both values at once; each reaction logs, and the first one
// stores (the second finds the colour already stored).
TEST_F(PillKeysCardTest, TheCustomChipFromNoneStartsFromTheDefaultColourAndBothValuesReact)
{
    defaults->setString("pillOutline", "none");
    SettingsView& view = openExpanded();
    PillOutlineRow* outline = row(view);
    test::LogSince log("custom chip");
    outline->customChip()->click();
    settle();
    EXPECT_EQ(defaults->writes, (std::vector<std::string>{"pillOutline"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"pill outline #FF3B30", "pill outline #FF3B30"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.state().pillOutline(), PillOutline::customColor("#FF3B30"));
    EXPECT_EQ(view.state().outlineHex(), "#FF3B30");
    EXPECT_EQ(chip(outline), "#FF3B30");
    EXPECT_TRUE(fieldShown(outline));
    EXPECT_EQ(outline->field()->text(), "#FF3B30");
    EXPECT_EQ(outline->picker()->selectedIndex(), 0); // "Auto" beside a custom colour
}

TEST_F(PillKeysCardTest, TheFieldStoresEveryColourTypedAndNothingElse)
{
    defaults->setString("pillOutline", "#FF3B30");
    SettingsView& view = openExpanded();
    PillOutlineRow* outline = row(view);
    struct Step {
        const char* typed;
        std::string chip;
        std::optional<std::string> stored; // what a write stores; nothing: no write
    };
    const Step steps[] = {
        {"#00ff8", "Bad hex", std::nullopt},
        {"#00ff88", "#00FF88", "#00ff88"},
        {"#0f8", "#0F8", "#0f8"}, // three digits, each doubled
        {"#0f8g", "Bad hex", std::nullopt},
        // Without its "#" the colour is stored with it, so that the preference reads back as that colour;
        // the chip shows it as stored.
        {"3cf", "#3CF", "#3cf"},
        {"123456", "#123456", "#123456"},
        {"", "Bad hex", std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        defaults->writes.clear();
        changes = 0;
        test::LogSince log(step.typed);
        type(outline, step.typed);
        EXPECT_EQ(chip(outline), step.chip);
        if (step.stored) {
            EXPECT_EQ(defaults->writes, std::vector<std::string>{"pillOutline"});
            EXPECT_EQ(defaults->string("pillOutline"), step.stored);
            EXPECT_EQ(Prefs::pillOutline(), PillOutline::customColor(*step.stored));
            EXPECT_EQ(log.lines(), std::vector<std::string>{"pill outline " + *step.stored});
            EXPECT_EQ(changes, 1);
        } else {
            EXPECT_TRUE(defaults->writes.empty());
            EXPECT_TRUE(log.lines().empty());
        }
    }
    // The outline value keeps the colour it was set to; the custom chip takes the edited one.
    EXPECT_EQ(view.state().pillOutline(), PillOutline::customColor("#FF3B30"));
    type(outline, "3cf");
    outline->customChip()->click();
    settle();
    EXPECT_EQ(view.state().pillOutline(), PillOutline::customColor("#3cf"));
    EXPECT_EQ(view.state().outlineHex(), "#3cf");
}

TEST_F(PillKeysCardTest, ABlackOutlineDropsTheFieldAndTheCustomChipStartsAgainFromTheDefault)
{
    defaults->setString("pillOutline", "#00ff88");
    SettingsView& view = openExpanded();
    PillOutlineRow* outline = row(view);
    outline->picker()->chip(2)->click();
    settle();
    EXPECT_EQ(view.state().pillOutline(), PillOutline::black());
    EXPECT_EQ(view.state().outlineHex(), "black");
    EXPECT_FALSE(fieldShown(outline));
    EXPECT_EQ(chip(outline), "Colour");
    outline->customChip()->click();
    settle();
    EXPECT_EQ(defaults->string("pillOutline"), "#FF3B30");
}

TEST_F(PillKeysCardTest, AnotherDictationApplicationRunningIsNamedInTheOrangeNote)
{
    const auto note = [this](SettingsView& view) {
        Note* shown = body<PillKeysCard>(view)->conflictNote();
        return shown->isHidden() ? std::string("<hidden>") : shown->text().toStdString();
    };
    SettingsView& view = openExpanded();
    EXPECT_EQ(note(view), "<hidden>");
    const std::string rest =
        " is running and also listens for a keyboard hold. Pick a different trigger, or quit that app while testing.";
    platform.workspace().running = {{10, "ai.wispr.WisprFlow", "Wispr Flow"}};
    platform.loop().advanceBy(1.5);
    settle();
    EXPECT_EQ(note(view), "Wispr Flow" + rest);
    platform.workspace().running.push_back({11, "io.scribe.Scribe", "Scribe"});
    platform.loop().advanceBy(1.5);
    settle();
    EXPECT_EQ(note(view), "Scribe, Wispr Flow" + rest);
    platform.workspace().running.clear();
    platform.loop().advanceBy(1.5);
    settle();
    EXPECT_EQ(note(view), "<hidden>");
}

// Values that are none of the choices are shown as they are and written only when the user picks another.
TEST_F(PillKeysCardTest, OpeningTheWindowWritesNothing)
{
    defaults->setInteger("rewriteBudgetMS", 1000);
    defaults->setInteger("historyRetentionDays", 14);
    defaults->setInteger("autoStopMinutes", 7);
    defaults->setString("pillOutline", "#abc");
    defaults->setBool("settingsExpanded", true);
    platform.loginService().registered = true; // while "launchAtLogin" says otherwise
    defaults->setBool("launchAtLogin", false);
    defaults->writes.clear();
    test::LogSince log("open");
    SettingsView& view = open();
    for (CyberCard* card : view.cards())
        card->header()->click();
    finishAnimations(view);
    settle();
    EXPECT_TRUE(defaults->writes.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(body<PillKeysCard>(view)->loginSwitch()->isChecked());
    EXPECT_EQ(body<PillKeysCard>(view)->autoStop()->picker()->selectedIndex(), -1);
    EXPECT_EQ(body<RewriteCard>(view)->deadline()->currentText(), "1000 ms");
    EXPECT_EQ(body<StoredTranscriptsCard>(view)->retention()->currentText(), "14 days");
    EXPECT_EQ(chip(row(view)), "#ABC");
}

} // namespace
