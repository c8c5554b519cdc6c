// Writes pictures of the model browser as the settings window shows it, for each role in each theme,
// to the build folder, so that a person can look at what the user sees. The browser runs for real
// against a fake transcription server: one repository row downloading, one ready to activate, one
// failed with the server's text. Each picture is also checked for the accent where a selection is drawn,
// and for the status texts inside their slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "BrowserTesting.h"
#include "FakeLocalServer.h"
#include "OffscreenApp.h"
#include "PictureProbe.h"
#include "ScriptedSpeech.h"
#include "Waiting.h"
#include "dictation/DictationController.h"
#include "dictation/LocalServer.h"
#include "foundations/kit/CyberBackground.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "models/browser/ColumnTitle.h"
#include "models/browser/FilterChip.h"
#include "models/browser/ModelRow.h"
#include "models/browser/ModelTableLayout.h"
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
        expectSelectionsInTheAccent(image, window, name);
        expectStatusTextsInTheirSlot(image, window, name);
    }

    // Nothing lit stands in the gap between a row's LANGS figure and its status slot: the figure and the
    // chip, button or mark of the slot each stay within their column. Rows that show an error text are
    // left out, since the text lies under that gap.
    static void expectStatusTextsInTheirSlot(const QImage& image, QWidget& window, const std::string& name)
    {
        int rows = 0;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            auto* row = dynamic_cast<ModelRow*>(child);
            if (!row || !row->isVisibleTo(&window) || (row->errorLabel() && row->errorLabel()->isVisibleTo(row)))
                continue;
            const auto columns = ModelTableLayout::spans(row->width());
            const auto languages = columns[static_cast<std::size_t>(ModelTable::Column::languages)];
            const auto status = columns[static_cast<std::size_t>(ModelTable::Column::status)];
            const double ratio = image.devicePixelRatio();
            const QPoint origin = row->mapTo(&window, QPoint(languages.right(), 0));
            const QRect gap =
                QRectF(QPointF(origin) * ratio, QSizeF(status.left - languages.right(), row->height()) * ratio)
                    .toAlignedRect()
                    .adjusted(1, 0, -1, 0)
                    .intersected(image.rect());
            ASSERT_GT(gap.width(), 0) << name;
            for (int y = gap.top(); y <= gap.bottom(); ++y)
                for (int x = gap.left(); x <= gap.right(); ++x)
                    ASSERT_LT(image.pixelColor(x, y).valueF(), 0.4f)
                        << name << ": " << row->engine().id << " has something lit at " << x << "," << y;
            ++rows;
        }
        EXPECT_GE(rows, 3) << name;
    }

    // The selected filter chips, the sort column's title and the chosen row's name block are drawn in the
    // accent; the other chips, titles and rows show clearly less of it.
    static void expectSelectionsInTheAccent(const QImage& image, QWidget& window, const std::string& name)
    {
        std::vector<int> selected, unselected, sortTitle, otherTitles, markedRow, otherRows;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (!child->isVisibleTo(&window))
                continue;
            const int pixels = test::accentPixels(image, window, *child);
            if (auto* chip = dynamic_cast<FilterChip*>(child))
                (chip->isSelectedNow() ? selected : unselected).push_back(pixels);
            if (auto* title = dynamic_cast<ColumnTitle*>(child); title && !title->text().isEmpty())
                (title->color() == toQColor(Neon::accent()) ? sortTitle : otherTitles).push_back(pixels);
            if (auto* row = dynamic_cast<ModelRow*>(child)) {
                const auto model = ModelTableLayout::spans(row->width())[0];
                const QRect block(model.left, 0, model.width, row->height());
                (row->isMarked() ? markedRow : otherRows).push_back(test::accentPixels(image, window, *row, block));
            }
        }
        const auto least = [](const std::vector<int>& counts) {
            return *std::min_element(counts.begin(), counts.end());
        };
        const auto most = [](const std::vector<int>& counts) {
            return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
        };
        for (const auto& [marked, others, what] :
             {std::tuple{&selected, &unselected, "selected filter chip"},
              std::tuple{&sortTitle, &otherTitles, "sort title"}, std::tuple{&markedRow, &otherRows, "chosen row"}}) {
            ASSERT_FALSE(marked->empty()) << name << ": no " << what;
            EXPECT_GT(least(*marked), most(*others) + 20) << name << ": " << what;
        }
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
