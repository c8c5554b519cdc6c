// Writes pictures of the model browser as the settings window shows it, for each role in each theme,
// to the build folder, so that a person can look at what the user sees. The browser runs for real
// against a fake transcription server: one repository row downloading, one ready to activate, one
// failed with the server's text. The test checks only that every picture was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "BrowserTesting.h"
#include "FakeLocalServer.h"
#include "OffscreenApp.h"
#include "ScriptedSpeech.h"
#include "Waiting.h"
#include "dictation/DictationController.h"
#include "dictation/LocalServer.h"
#include "foundations/kit/CyberBackground.h"
#include "models/browser/ModelTableView.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;
namespace fs = std::filesystem;
using Reply = test::FakeLocalServer::Reply;

namespace {

const fs::path folder = ORVANE_MODEL_TABLE_SCREENSHOTS;

class ModelTableScreenshots : public test::ViewTest {
protected:
    ModelTableScreenshots()
    {
        platform.services().http = platform::makeCurlHttp();
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.apply();
        LocalServer::setPortForTesting("server-transcription", server.port());
        LocalServer::setPortForTesting("server-rewrite", server.port());
        LocalServer::forgetProbe("server-transcription");
        LocalServer::forgetProbe("server-rewrite");
        server.answer("/v1/models", test::browser::serving("pocketsphinx/en-us"));
        server.answer("/v1/install", Reply{200, R"({"state":"ready"})"});
        fs::create_directories(folder);
    }
    ~ModelTableScreenshots() override
    {
        for (const char* id : {"server-transcription", "server-rewrite"}) {
            LocalServer::setPortForTesting(id, std::nullopt);
            LocalServer::forgetProbe(id);
        }
    }

    void settle(ModelTableView& view) { test::browser::settle(platform.loop(), view.model().tasks()); }

    void write(QWidget& window, const std::string& name)
    {
        // As the event loop would: a layout request reaches one level of widgets per turn, and wrapped
        // texts ask again once they know their width.
        for (int pass = 0; pass < 3; ++pass) {
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QLayout* layout = window.layout();
            window.resize(640,
                          layout->hasHeightForWidth() ? layout->totalHeightForWidth(640) : window.sizeHint().height());
        }
        QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        window.render(&image);
        const fs::path file = folder / (name + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
        EXPECT_TRUE(fs::exists(file));
    }

    test::FakeLocalServer server;
};

TEST_F(ModelTableScreenshots, EachRoleInEachTheme)
{
    for (const Palette palette : allCases<Palette>()) {
        Neon::setPalette(palette);
        for (const EngineRole role : allCases<EngineRole>()) {
            std::string selected = role == EngineRole::dictation ? "apple-on-device" : "rules-only";
            CyberBackground window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(16, 16, 16, 16);
            auto* view = new ModelTableView(role, Binding<std::string>::to(selected), [](const std::string&) {});
            column->addWidget(view);
            window.show();
            settle(*view);
            if (role == EngineRole::dictation) {
                // Turbo ready to activate, Small EN failed with the server's text after its download.
                platform.loop().advanceBy(15);
                settle(*view);
                server.answer("/v1/install", Reply{200, R"({"state":"failed","error":"this server runs only )"
                                                        R"(pocketsphinx/en-us and cannot download it"})"});
                view->model().download("whisper-small-en");
                settle(*view);
                view->model().clickTitle(ModelTable::Column::wer);
                server.answer("/v1/install", Reply{200, R"({"state":"ready"})"});
            }
            write(window, std::string(caseName(role)) + "-" + std::string(caseName(palette)));
            window.hide();
        }
    }

    // A download under way and an activation waiting for the dictation, sorted by languages.
    std::string selected = "apple-on-device";
    CyberBackground window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    auto* view =
        new ModelTableView(EngineRole::dictation, Binding<std::string>::to(selected), [](const std::string&) {});
    column->addWidget(view);
    window.show();
    settle(*view);
    platform.loop().advanceBy(15);
    settle(*view);
    server.answer("/v1/install", Reply{200, R"({"state":"downloading","bytes":1140,"total":2710})"});
    view->model().download("whisper-small-en");
    settle(*view);
    DictationActivity::setInFlight(true);
    view->model().activate("whisper-large-v3-turbo");
    platform.loop().runUntilIdle();
    view->model().clickTitle(ModelTable::Column::languages);
    write(window, "dictation-busy");
    DictationActivity::setInFlight(false);
    window.hide();
    view->model().disappeared();
    platform.loop().advanceBy(0.4);
    settle(*view);
}

} // namespace
