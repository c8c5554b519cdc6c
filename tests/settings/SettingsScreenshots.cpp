// Writes pictures of the settings window, collapsed and expanded, at each text size, to the build folder,
// so that a person can look at what the user sees. The test checks only that every picture was written.
#include <filesystem>

#include <QScrollArea>

#include "SettingsFixture.h"
#include "foundations/History.h"
#include "foundations/kit/CyberCard.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_SETTINGS_SCREENSHOTS;

class SettingsScreenshots : public test::SettingsTest {
protected:
    bool save(SettingsView& view, const std::string& name)
    {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        view.render(&image);
        return image.save(QString::fromStdString((folder / (name + ".png")).string()));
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
            EXPECT_TRUE(save(view, name)) << name;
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
