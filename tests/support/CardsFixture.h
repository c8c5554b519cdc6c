#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "MemoryPasteboard.h"
#include "SettingsFixture.h"
#include "TestFiles.h"
#include "foundations/Trigger.h"
#include "foundations/kit/CyberCard.h"

namespace orvane::test {

// Preferences in memory that keep a record of every key written or removed, in order.
class RecordingDefaults final : public platform::Defaults {
public:
    std::vector<std::string> writes;

    std::optional<Value> object(std::string_view key) const override { return m_store->object(key); }
    void set(std::string_view key, Value value) override
    {
        writes.emplace_back(key);
        m_store->set(key, std::move(value));
    }
    void remove(std::string_view key) override
    {
        writes.emplace_back(key);
        m_store->remove(key);
    }

private:
    std::shared_ptr<platform::Defaults> m_store = platform::makeMemoryDefaults();
};

// A test of the settings cards in the window: the settings window's fakes with recording preferences and
// a clipboard in memory, a count of TriggerStore::changed, and the window opened with more settings shown.
class CardsTest : public SettingsTest {
protected:
    CardsTest()
    {
        platform.services().defaults = defaults;
        platform.services().pasteboard = pasteboard;
        platform.apply();
        m_changed = platform::notifications().observe(TriggerStore::changed, [this] { ++changes; });
    }

    // The window with every card, each open; what opening wrote is forgotten.
    SettingsView& openExpanded()
    {
        defaults->setBool("settingsExpanded", true);
        SettingsView& view = open();
        for (CyberCard* card : view.cards())
            if (!card->expanded())
                card->header()->click();
        finishAnimations(view);
        settle();
        defaults->writes.clear();
        changes = 0;
        return view;
    }

    // The first view of its type in the window (the card bodies have no meta-object of their own, so
    // findChild cannot tell them apart).
    template <class Body> static Body* body(QWidget& root)
    {
        for (QWidget* child : root.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Body*>(child))
                return found;
        ADD_FAILURE() << "no such view";
        return nullptr;
    }

    std::shared_ptr<RecordingDefaults> defaults = std::make_shared<RecordingDefaults>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    int changes = 0;

private:
    platform::NotificationCenter::Observation m_changed;
};

} // namespace orvane::test
