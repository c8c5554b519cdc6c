// Writes pictures of the feedback form in each theme to the build folder, so that a person can look at
// what the user sees: the form as it opens, and with a message, the preview open and a failed send. The
// pictures are for eyes; the test also checks in each that the chosen kind of report is drawn in the accent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "OffscreenApp.h"
#include "PictureProbe.h"
#include "ScriptedHttp.h"
#include "feedback/FeedbackSubmitter.h"
#include "feedback/FeedbackView.h"
#include "feedback/FeedbackWindowController.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_FEEDBACK_SCREENSHOTS;

QWidget* feedbackWindow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == QStringLiteral("Send Feedback"))
            return window;
    return nullptr;
}

void save(QWidget& window, const std::string& name)
{
    for (int round = 0; round < 4; ++round) // the layout requests the event loop would run first
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    window.render(&image);
    const fs::path file = folder / (name + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
    // The chosen kind of report is marked in the accent.
    EXPECT_TRUE(test::selectionsShowTheAccent(image, window, test::shownSelections(window, false), name));
}

class FeedbackScreenshots : public test::ViewTest {};

TEST_F(FeedbackScreenshots, TheFormInEveryTheme)
{
    fs::create_directories(folder);
    auto http = std::make_shared<test::ScriptedHttp>();
    platform.services().http = http;
    platform.apply();
    FeedbackSubmitter::setEndpoints(
        FeedbackSubmitter::Endpoints{"https://127.0.0.1:8443/v1/feedback", "https://127.0.0.2:8443/v1/feedback"});
    for (int i = 0; i < 40; ++i)
        Log::write("dictation committed chars=42 reason=final engine=apple-on-device n=" + std::to_string(i));

    for (Palette palette : allCases<Palette>()) {
        Neon::setPalette(palette);
        const std::string theme(caseName(palette));
        FeedbackWindowController::show(std::string());
        QWidget* window = feedbackWindow();
        ASSERT_NE(window, nullptr);
        save(*window, "feedback-" + theme + "-opened");

        auto* view = window->findChild<FeedbackView*>();
        view->findChild<QPlainTextEdit*>(QStringLiteral("message"))
            ->setPlainText(QStringLiteral("The pill stayed on screen after I pressed Right Alt a second time, and "
                                          "nothing was pasted into the terminal."));
        view->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("me@example.org"));
        view->findChild<QAbstractButton*>(QStringLiteral("showPreview"))->click();
        http->respondNext(platform::HttpResponse{500, {}, ""});
        view->findChild<QPushButton*>(QStringLiteral("send"))->click();
        platform.loop().runUntilIdle();
        save(*window, "feedback-" + theme + "-preview-failed");
        view->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    }
    Neon::setPalette(Palette::cyberpunk);
    platform.services().defaults->setString("windowStyle", "glass");
    FeedbackWindowController::show(std::nullopt);
    save(*feedbackWindow(), "feedback-cyberpunk-glass");
    feedbackWindow()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FeedbackSubmitter::setEndpoints(std::nullopt);
}

} // namespace
