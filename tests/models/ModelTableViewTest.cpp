// The browser view offscreen: cell colours along the listed rows' range, status chips, the header's
// chips and titles, row clicks and tooltips, the controls of a busy table and the source block. The view
// runs for real against a fake transcription server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "BrowserTesting.h"
#include "FakeLocalServer.h"
#include "OffscreenApp.h"
#include "ScriptedHttp.h"
#include "ScriptedSpeech.h"
#include "Waiting.h"
#include "dictation/LocalServer.h"
#include "foundations/Prefs.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/ColumnTitle.h"
#include "models/browser/FilterChip.h"
#include "models/browser/ModelRow.h"
#include "models/browser/ModelTableLayout.h"
#include "models/browser/ModelTableView.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;
using Reply = test::FakeLocalServer::Reply;
using Column = ModelTable::Column;
using Filter = ModelTable::Filter;
using Control = ModelTable::Control;
using namespace test::browser;

namespace {

// Paths that count how often they are asked: every file the system reads or writes starts there.
class CountingPaths final : public platform::Paths {
public:
    explicit CountingPaths(std::shared_ptr<platform::Paths> inner) : m_inner(std::move(inner)) {}
    mutable std::atomic<int> asked{0};
    std::filesystem::path home() const override { return ++asked, m_inner->home(); }
    std::filesystem::path applicationSupport() const override { return ++asked, m_inner->applicationSupport(); }
    std::filesystem::path config() const override { return ++asked, m_inner->config(); }
    std::filesystem::path privateTemp() const override { return ++asked, m_inner->privateTemp(); }
    std::optional<std::filesystem::path> resources() const override { return ++asked, m_inner->resources(); }

private:
    std::shared_ptr<platform::Paths> m_inner;
};

class ModelTableViewTest : public test::ViewTest {
protected:
    ModelTableViewTest()
    {
        platform.services().http = platform::makeCurlHttp();
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.apply();
        for (const char* id : {"server-transcription", "server-rewrite"})
            LocalServer::forgetProbe(id);
        LocalServer::setPortForTesting(transcription, server.port());
        LocalServer::setPortForTesting("server-rewrite", server.port());
        server.answer("/v1/models", serving("pocketsphinx/en-us"));
        server.answer("/v1/install", Reply{200, R"({"state":"ready"})"});
    }
    ~ModelTableViewTest() override
    {
        server.release();
        if (view) {
            const auto tasks = view->model().tasks();
            window.reset();
            EXPECT_TRUE(test::waitUntil([&] { return tasks->load() == 0; }));
            platform.loop().runUntilIdle();
        }
        for (const char* id : {"server-transcription", "server-rewrite"}) {
            LocalServer::setPortForTesting(id, std::nullopt);
            LocalServer::forgetProbe(id);
        }
    }

    // The browser in a shown window, with the catalogue loaded and the servers probed.
    void open(EngineRole role = EngineRole::dictation)
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        view = new ModelTableView(role, Binding<std::string>::to(selected),
                                  [this](const std::string& id) { chosen.push_back(id); });
        column->addWidget(view);
        window->resize(640, 900);
        window->show();
        settle();
        ASSERT_FALSE(view->model().state().engines.empty());
    }
    void settle()
    {
        test::browser::settle(platform.loop(), view->model().tasks());
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    void advance(double seconds)
    {
        platform.loop().advanceBy(seconds);
        settle();
    }
    ModelRow& row(const std::string& id) const { return *view->row(id); }

    static void click(QWidget& widget, QPoint at = {20, 10})
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &release);
    }

    static QColor scale(double t) { return toQColor(Neon::scaleColor(t)); }

    test::FakeLocalServer server;
    std::string selected = "apple-on-device";
    std::vector<std::string> chosen;
    std::unique_ptr<QWidget> window;
    ModelTableView* view = nullptr;
};

TEST_F(ModelTableViewTest, CellsAreColouredAlongTheRangeOfTheListedRows)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (const Palette palette : allCases<Palette>()) {
        Neon::setPalette(palette);
        SCOPED_TRACE(std::string(caseName(palette)));
        view->filterChip(Filter::all)->click();

        // WER 2.63 ... 7.1: the least takes the start and no bar, the greatest the end and a full bar.
        const auto best = row(turbo).cell(Column::wer);
        EXPECT_EQ(best.text, "2.6%");
        EXPECT_EQ(best.color, scale(0));
        EXPECT_FALSE(best.bar);
        const auto worst = row("parakeet-tdt-v3").cell(Column::wer);
        EXPECT_EQ(worst.color, scale(1));
        EXPECT_DOUBLE_EQ(*worst.bar, 1);
        EXPECT_EQ(worst.barColor, toQColor(Neon::scaleColor(1), 0.8));
        const double t = (4.31 - 2.63) / (7.1 - 2.63);
        EXPECT_EQ(row("cactus-needle-whistle").cell(Column::wer).color, scale(t));
        EXPECT_DOUBLE_EQ(*row("cactus-needle-whistle").cell(Column::wer).bar, t);

        // The most languages is the best figure.
        EXPECT_EQ(row(turbo).cell(Column::languages).color, scale(0));
        EXPECT_FALSE(row(turbo).cell(Column::languages).bar);
        EXPECT_EQ(row("moonshine-base").cell(Column::languages).color, scale(1));
        EXPECT_DOUBLE_EQ(*row("moonshine-base").cell(Column::languages).bar, 1);

        // A column with one figure is near-white, without bars; a missing figure is a muted dash.
        const auto lone = row(turbo).cell(Column::rtf);
        EXPECT_EQ(lone.text, "0.03");
        EXPECT_EQ(lone.color, KitStyle::white93(0.95));
        EXPECT_FALSE(lone.bar);
        const auto dash = row("moonshine-base").cell(Column::wer);
        EXPECT_EQ(dash.text, "—");
        EXPECT_EQ(dash.color, toQColor(Neon::muted(), 0.5));
        EXPECT_FALSE(dash.bar);
        EXPECT_EQ(dash.toolTip.toStdString(), ModelTable::reading(Column::wer, "—", std::nullopt));

        // A filter re-colours the rows it keeps against their own range: one WER is left.
        view->filterChip(Filter::installable)->click();
        EXPECT_EQ(row(turbo).cell(Column::wer).color, KitStyle::white93(0.95));
        EXPECT_FALSE(row(turbo).cell(Column::wer).bar);
        EXPECT_EQ(row(turbo).cell(Column::languages).color, scale(0));
        EXPECT_EQ(row(smallEN).cell(Column::languages).color, scale(1));
    }
}

TEST_F(ModelTableViewTest, StatusChipsFollowTheLiveStatus)
{
    ASSERT_NO_FATAL_FAILURE(open());
    struct Case {
        const char* id;
        const char* text;
        QColor color;
    };
    const Case cases[] = {
        {"apple-on-device", "READY", toQColor(Neon::accent())},
        {"server-transcription", "READY", toQColor(Neon::accent())}, // the server answers
        {"parakeet-tdt-v3", "PLANNED", toQColor(Neon::muted())},
    };
    for (const Case& c : cases) {
        const auto chip = row(c.id).statusChip();
        ASSERT_TRUE(chip) << c.id;
        EXPECT_EQ(chip->text, c.text) << c.id;
        EXPECT_EQ(chip->color, c.color) << c.id;
    }
    EXPECT_FALSE(row(turbo).statusChip()); // a repository row shows its controls instead

    server.stop();
    advance(30);
    // A probe that was under way when the server stopped may still have found it; a later refresh does not.
    EXPECT_TRUE(test::waitUntil([&] {
        advance(1);
        return row(transcription).statusChip()->text == "NOT INSTALLED";
    }));
    EXPECT_EQ(row(transcription).statusChip()->text, "NOT INSTALLED");
    EXPECT_EQ(row(transcription).statusChip()->color, toQColor(Neon::third()));
}

TEST_F(ModelTableViewTest, RowsPaintInTheThemeOfTheirWindowUntilItIsGivenTheNext)
{
    ASSERT_NO_FATAL_FAILURE(open());
    Neon::setPalette(Palette::cyberpunk);
    WindowTheme::apply(window.get());
    const std::string planned = "parakeet-tdt-v3";
    const auto expectTheme = [&](Palette theme) {
        SCOPED_TRACE(std::string(caseName(theme)));
        EXPECT_EQ(row("apple-on-device").nameColor(), toQColor(Neon::accent(theme)));
        EXPECT_EQ(row(planned).statusChip()->color, toQColor(Neon::muted(theme)));
        EXPECT_EQ(row(turbo).cell(Column::languages).color, toQColor(Neon::scaleColor(theme, 0)));
    };
    expectTheme(Palette::cyberpunk);
    Neon::setPalette(Palette::midnight);
    expectTheme(Palette::cyberpunk); // the window shows the theme it was given until it is given the next
    WindowTheme::apply(window.get());
    expectTheme(Palette::midnight);
}

TEST_F(ModelTableViewTest, RowsChooseWhenReadyAndSayWhyNotOtherwise)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(row("apple-on-device").isMarked());
    EXPECT_EQ(row("apple-on-device").nameColor(), toQColor(Neon::accent()));
    EXPECT_EQ(row(transcription).nameColor(), KitStyle::white93(0.92));

    // A planned row, and a repository row whose model is not served, ignore clicks and explain themselves.
    for (const std::string& id : {std::string("parakeet-tdt-v3"), smallEN}) {
        click(row(id));
        EXPECT_EQ(row(id).toolTipAt({20, 10}).toStdString(), row(id).engine().note) << id;
    }
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(row("apple-on-device").toolTipAt({20, 10}), "Use this model");
    const auto spans = ModelTableLayout::spans(row(turbo).width());
    const QPoint werCell(spans[static_cast<std::size_t>(Column::wer)].left + 5, 10);
    EXPECT_EQ(row(turbo).toolTipAt(werCell), "Word error rate 2.6%: 2.6 words wrong in every 100. Lower is better.");

    click(row(transcription));
    click(row(transcription)); // an already marked row still reports
    EXPECT_EQ(chosen, (std::vector<std::string>{transcription, transcription}));
    EXPECT_TRUE(row(transcription).isMarked());
    EXPECT_FALSE(row("apple-on-device").isMarked());

    // Once the server is known to serve Turbo, its row chooses the engine that serves it.
    server.answer("/v1/models", serving(turboRepo));
    selected = "apple-on-device";
    view->refresh();
    advance(15);
    click(row(turbo));
    EXPECT_EQ(chosen.back(), transcription);
    EXPECT_TRUE(row(transcription).isMarked());
    EXPECT_FALSE(row(turbo).isMarked());
}

TEST_F(ModelTableViewTest, HeaderChipsAndSortableTitles)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* chip = static_cast<FilterChip*>(view->filterChip(Filter::all));
    EXPECT_EQ(chip->text(), "ALL");
    EXPECT_TRUE(chip->isSelectedNow());
    EXPECT_EQ(FilterChip::look(true).fill, toQColor(Neon::accent()));
    EXPECT_EQ(FilterChip::look(true).title, toQColor(Neon::mid()));
    EXPECT_EQ(FilterChip::look(false).border, toQColor(Neon::second(), 0.3));

    view->filterChip(Filter::ready)->click();
    EXPECT_FALSE(chip->isSelectedNow());
    std::vector<std::string> ready;
    for (const ModelRow* shown : view->shownRows())
        ready.push_back(shown->engine().id);
    EXPECT_EQ(ready, (std::vector<std::string>{"apple-on-device", transcription}));
    EXPECT_FALSE(view->emptyLine()->isVisible());
    view->filterChip(Filter::all)->click();

    auto* langs = static_cast<ColumnTitle*>(view->columnTitle(Column::languages));
    auto* model = static_cast<ColumnTitle*>(view->columnTitle(Column::model));
    EXPECT_EQ(langs->toolTip().toStdString(), ModelTable::sortHint(Column::languages));
    EXPECT_EQ(model->chevron(), "chevron.up");
    EXPECT_EQ(model->color(), toQColor(Neon::accent()));
    EXPECT_FALSE(langs->chevron());
    EXPECT_EQ(langs->color(), toQColor(Neon::muted()));
    langs->click();
    EXPECT_EQ(langs->chevron(), "chevron.down");
    EXPECT_EQ(langs->color(), toQColor(Neon::accent()));
    EXPECT_FALSE(model->chevron());
    EXPECT_EQ(view->shownRows().front()->engine().id, turbo);
    langs->click();
    EXPECT_EQ(langs->chevron(), "chevron.up");
    EXPECT_EQ(view->shownRows().back()->engine().id, transcription);
}

TEST_F(ModelTableViewTest, OneBusyRowDisablesEveryButtonAndFailuresShowTheServersText)
{
    server.answer("/v1/install", Reply{200, R"({"state":"failed","error":"no space left on device"})"});
    ASSERT_NO_FATAL_FAILURE(open());
    QPushButton* download = row(turbo).downloadButton();
    QPushButton* other = row(smallEN).downloadButton();
    EXPECT_EQ(download->text(), "DOWNLOAD");
    EXPECT_TRUE(download->isVisible());
    EXPECT_FALSE(row(turbo).activateButton()->isVisible());

    download->click();
    EXPECT_EQ(download->text(), "ASKING…");
    EXPECT_EQ(other->text(), "DOWNLOAD");
    EXPECT_FALSE(download->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    settle();
    EXPECT_TRUE(download->isEnabled());
    EXPECT_TRUE(other->isEnabled());
    EXPECT_EQ(download->text(), "RETRY DOWNLOAD");
    KitLabel* error = row(turbo).errorLabel();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "no space left on device");
    EXPECT_EQ(error->toolTip(), "no space left on device");
    EXPECT_GT(row(turbo).height(), row(smallEN).height()); // the text goes under the row's line

    // A reply that looks like markup is shown as its characters, in the label and in its tool tip.
    const QString planted = QStringLiteral("<h1>x</h1><img src=\"/tmp/planted.png\"><a href=\"http://e.test\">l</a>");
    server.answer(
        "/v1/install",
        Reply{
            200,
            R"({"state":"failed","error":"<h1>x</h1><img src=\"/tmp/planted.png\"><a href=\"http://e.test\">l</a>"})"});
    download->click();
    settle();
    EXPECT_EQ(error->text(), planted);
    QTextDocument tip;
    tip.setHtml(error->toolTip());
    EXPECT_EQ(tip.toPlainText(), planted);

    // Without a text the row retries with nothing under it; a download under way shows its progress.
    server.answer("/v1/install", Reply{200, R"({"state":"failed"})"});
    other->click();
    settle();
    EXPECT_EQ(other->text(), "RETRY DOWNLOAD");
    EXPECT_FALSE(row(smallEN).errorLabel()->isVisible());

    server.answer("/v1/install", Reply{200, R"({"state":"downloading","bytes":0,"total":0})"});
    download->click();
    settle();
    EXPECT_EQ(row(turbo).control(), Control::progress);
    EXPECT_FALSE(download->isVisible());
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(row(turbo).progressText(), "DOWNLOADING…");
    EXPECT_FALSE(row(turbo).progressBar());
    server.answer("/v1/install", Reply{200, R"({"state":"downloading","bytes":150,"total":100})"});
    advance(1);
    EXPECT_EQ(row(turbo).progressText(), "DOWNLOADING 100%");
    EXPECT_DOUBLE_EQ(*row(turbo).progressBar(), 1);

    // Ready but not served offers ACTIVATE; ready and served shows ACTIVE without a button.
    server.answer("/v1/install", Reply{200, R"({"state":"ready"})"});
    advance(1);
    EXPECT_TRUE(row(turbo).activateButton()->isVisible());
    EXPECT_EQ(row(turbo).activateButton()->text(), "ACTIVATE");
    // An activation after which the server still serves another model says why under the row.
    row(turbo).activateButton()->click();
    settle();
    EXPECT_TRUE(row(turbo).activateButton()->isVisible());
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().endsWith(", not this model.")) << error->text().toStdString();
    server.answer("/v1/models", serving(turboRepo));
    advance(15);
    EXPECT_EQ(row(turbo).control(), Control::active);
    EXPECT_FALSE(row(turbo).activateButton()->isVisible());
    EXPECT_FALSE(row(turbo).downloadButton()->isVisible());
}

TEST_F(ModelTableViewTest, TheSelectedEnginesNoteAndSourcesShowWhateverTheFilter)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(view->sourceBlock()->isVisible());
    EXPECT_EQ(view->sourceNote()->text().toStdString(), row("apple-on-device").engine().note);
    EXPECT_EQ(view->sourceLines()->text(), "SIZE — comes with Orvane   ·   LANGS — published model card");
    view->filterChip(Filter::planned)->click();
    EXPECT_TRUE(view->sourceBlock()->isVisible());

    selected = "no-such-engine";
    view->refresh();
    EXPECT_FALSE(view->sourceBlock()->isVisible());

    // A row without figures shows only its note.
    window.reset();
    view = nullptr;
    selected = "rules-only";
    ASSERT_NO_FATAL_FAILURE(open(EngineRole::rewrite));
    EXPECT_TRUE(view->sourceBlock()->isVisible());
    EXPECT_FALSE(view->sourceLines()->isVisible());
    EXPECT_EQ(view->row("server-rewrite")->statusChip()->text, "READY");
}

TEST_F(ModelTableViewTest, TheTimersRunOnlyWhileTheViewIsShown)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(view->model().isShown());
    window->hide();
    EXPECT_FALSE(view->model().isShown());
    const std::size_t asked = server.requests().size();
    advance(60);
    EXPECT_EQ(server.requests().size(), asked);
    window->show();
    EXPECT_TRUE(view->model().isShown());
    advance(15);
    EXPECT_GT(server.requests("/v1/install").size(), 0u);
}

TEST_F(ModelTableViewTest, ARepaintReadsNoFileAndMakesNoRequest)
{
    ASSERT_NO_FATAL_FAILURE(open());
    advance(15);
    auto http = std::make_shared<test::ScriptedHttp>();
    auto paths = std::make_shared<CountingPaths>(platform.services().paths);
    platform.services().http = http;
    platform.services().paths = paths;
    platform.apply();
    QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (const Palette palette : allCases<Palette>()) {
        Neon::setPalette(palette);
        window->render(&image);
    }
    EXPECT_TRUE(http->requests().empty());
    EXPECT_EQ(paths->asked, 0);
}

} // namespace

TEST_F(ModelTableViewTest, EveryTextStaysInItsColumnAtEveryTextSize)
{
    for (const WindowTextSize size :
         {WindowTextSize::small, WindowTextSize::normal, WindowTextSize::large, WindowTextSize::extraLarge}) {
        for (const EngineRole role : {EngineRole::dictation, EngineRole::rewrite}) {
            SCOPED_TRACE(std::string(caseName(size)) + (role == EngineRole::dictation ? " dictation" : " rewrite"));
            Type::setScale(scaleFactor(size));
            if (view) {
                const auto tasks = view->model().tasks();
                window.reset();
                EXPECT_TRUE(test::waitUntil([&] { return tasks->load() == 0; }));
                platform.loop().runUntilIdle();
            }
            ASSERT_NO_FATAL_FAILURE(open(role));
            view->filterChip(Filter::all)->click();
            settle();
            for (const ModelRow* shown : view->shownRows()) {
                SCOPED_TRACE(shown->engine().id);
                EXPECT_GE(shown->width(), shown->minimumSizeHint().width());
                const auto columns = ModelTableLayout::spans(shown->width());
                for (int i = 0; i < 7; ++i) {
                    const auto column = static_cast<Column>(i);
                    const QRectF text = shown->textRect(column);
                    if (text.isEmpty())
                        continue;
                    const auto span = columns[static_cast<std::size_t>(i)];
                    EXPECT_GE(text.left(), span.left - 0.5) << caseName(column);
                    EXPECT_LE(text.right(), span.right() + 0.5) << caseName(column);
                }
            }
        }
    }
    Type::forget();
}
