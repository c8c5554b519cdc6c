#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "LogSince.h"
#include "MemoryPasteboard.h"
#include "OffscreenApp.h"
#include "TestFiles.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "foundations/kit/Binding.h"
#include "platform/Platform.h"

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

// The fakes of one case of a card test: a fresh platform with recording preferences and a clipboard in
// memory, and a count of TriggerStore::changed.
class CardsPlatform {
public:
    CardsPlatform()
    {
        platform.services().defaults = defaults;
        platform.services().pasteboard = pasteboard;
        platform.apply();
        m_changed = platform::notifications().observe(TriggerStore::changed, [this] { ++changes; });
    }

    // Forgets what was written and announced so far (the set-up's own writes).
    void forget()
    {
        defaults->writes.clear();
        changes = 0;
    }

    TestPlatform platform;
    std::shared_ptr<RecordingDefaults> defaults = std::make_shared<RecordingDefaults>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    int changes = 0;

private:
    platform::NotificationCenter::Observation m_changed;
};

// A card test: the offscreen application, the fakes of the case (renew() starts the next case of a table
// on fresh ones) and a shown window to hold the card under test.
class CardsTest : public ViewTest {
protected:
    ~CardsTest() override
    {
        m_window.reset();
        Type::forget();
        Neon::setPalette(Palette::cyberpunk);
    }

    void renew()
    {
        m_window.reset();
        fakes.reset();
        fakes = std::make_unique<CardsPlatform>();
        Type::forget();
        Neon::setPalette(Palette::cyberpunk);
    }

    // Shows the widget alone in a window of the given width, laid out.
    template <class W> W* shown(W* widget, int width = 640)
    {
        m_window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_window.get());
        column->addWidget(widget);
        column->addStretch(1);
        m_window->resize(width, 1400);
        m_window->show();
        QApplication::processEvents();
        return widget;
    }

    std::unique_ptr<CardsPlatform> fakes = std::make_unique<CardsPlatform>();

private:
    std::unique_ptr<QWidget> m_window;
};

} // namespace orvane::test
