// Writes pictures of the settings window, collapsed and expanded, at each text size, to the build folder,
// so that a person can look at what the user sees. Each picture is also checked for what marks a
// selection: the accent bar of the active rail row, and the accent on the selected chip of each picker
// wholly in view.
#include <filesystem>

#include <QScrollArea>

#include "PictureProbe.h"
#include "SettingsFixture.h"
#include "foundations/History.h"
#include "foundations/kit/CyberCard.h"
#include "settings/frame/SettingsRail.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_SETTINGS_SCREENSHOTS;

class SettingsScreenshots : public test::SettingsTest {
protected:
    static QImage picture(SettingsView& view)
    {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        view.render(&image);
        return image;
    }
    static bool save(const QImage& image, const std::string& name)
    {
        return image.save(QString::fromStdString((folder / (name + ".png")).string()));
    }
    // The active row's bar over its leading edge, 2 points wide, in the accent itself.
    static void expectActiveRailRow(const QImage& image, SettingsView& view, const std::string& name)
    {
        auto* rail = dynamic_cast<SettingsRail*>(view.findChild<QWidget*>(QStringLiteral("settingsRail")));
        ASSERT_NE(rail, nullptr) << name;
        int active = 0;
        for (RailRow* row : rail->rows()) {
            const QColor bar = test::pixelOf(image, view, *row, QPointF(1, row->height() / 2.0));
            EXPECT_EQ(test::sameColor(bar, test::accentColor()), row->isActive())
                << name << ": " << row->text().toStdString() << " " << bar.name().toStdString();
            active += row->isActive();
        }
        EXPECT_EQ(active, 1) << name;
    }
};

TEST_F(SettingsScreenshots, CollapsedAndExpandedAtEveryTextSize)
{
    fs::create_directories(folder);
    for (double latency : {0.42, 0.84, 1.3})
        History::append("a dictation", 2, latency, "apple-on-device");
    keyboard->trusted = false; // one permission missing: the permission card shows
    audio->setInputName("Built-in Audio Analog Stereo");
    for (WindowTextSize size : allCases<WindowTextSize>()) {
        for (bool expanded : {false, true}) {
            platform.services().defaults->setString("windowTextSize", std::string(caseName(size)));
            platform.services().defaults->setBool("settingsExpanded", expanded);
            SettingsView& view = open();
            if (expanded)
                view.card("permissions")->header()->click();
            finishAnimations(view);
            settle();
            const std::string name =
                std::string("settings-") + std::string(caseName(size)) + (expanded ? "-expanded" : "-collapsed");
            const QImage image = picture(view);
            EXPECT_TRUE(save(image, name)) << name;
            expectActiveRailRow(image, view, name);
            if (const auto pickers = test::shownSelections(view, true); !pickers.empty()) {
                EXPECT_TRUE(test::selectionsShowTheAccent(image, view, pickers, name));
            }
            SettingsWindow::discard();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(SettingsScreenshots, ThePermissionCardInEveryState)
{
    fs::create_directories(folder);
    audio->setMicrophoneAuthorization(platform::Authorization::notDetermined);
    speech->setAuthorization(platform::Authorization::restricted);
    keyboard->trusted = false;
    SettingsView& view = open();
    CyberCard* card = view.card("permissions");
    card->header()->click();
    finishAnimations(view);
    settle();
    const auto picture = [&](const std::string& name) {
        QImage image(card->size() * 3, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(3);
        image.fill(QColor(8, 10, 18));
        card->render(&image);
        return image.save(QString::fromStdString((folder / (name + ".png")).string()));
    };
    EXPECT_TRUE(picture("permissions-undecided-restricted-denied"));
    view.state().microphone.set(PermissionState::unknown);
    view.state().speechRecognition.set(PermissionState::granted);
    view.state().accessibility.set(PermissionState::unknown);
    view.state().settle();
    settle();
    EXPECT_TRUE(picture("permissions-unknown-granted-unknown"));
}

} // namespace
