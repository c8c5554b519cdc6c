#include "settings/cards/HistoryList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"
#include "settings/cards/StoredTranscriptsCardReactions.h"

namespace orvane {

namespace {

// A vertical scroll area as tall as its content, up to a limit (none: as tall as the content).
class FittedScroll : public QScrollArea {
public:
    explicit FittedScroll(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus); // Tab goes through the rows' buttons
    }

    void setLimit(std::optional<int> limit)
    {
        m_limit = limit;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        int content = 0;
        if (QWidget* inner = widget()) {
            const int width = std::max(viewport()->width(), 1);
            content = inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
        }
        const int height = m_limit ? std::min(content, *m_limit) : content;
        return {QScrollArea::sizeHint().width(), height};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        updateGeometry(); // the content's height follows the width
    }

private:
    std::optional<int> m_limit;
};

QPushButton* pagerButton(const char* title, QWidget* parent)
{
    return new QPushButton(QString::fromLatin1(title), parent);
}

} // namespace

HistoryList::HistoryList(std::vector<History::Utterance> entries, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    m_empty = new KitLabel(
        QStringLiteral("Nothing dictated yet."), {11, QFont::Normal, KitLabel::Design::monospaced, 0},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, this);
    column->addWidget(m_empty);

    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    m_scroll = new FittedScroll(m_list);
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 2, 0);
    m_rowsLayout->setSpacing(6);
    m_scroll->setWidget(m_rowsHost);
    m_rowsHost->setAutoFillBackground(false); // the card shows through
    m_scroll->verticalScrollBar()->setPalette(WindowTheme::palette(WindowTheme::themeOf(this)));
    list->addWidget(m_scroll);
    list->addSpacing(1);

    auto* pager = new QHBoxLayout;
    pager->setSpacing(10);
    m_showing = new KitLabel(
        {}, {9, QFont::Normal, KitLabel::Design::monospaced, 0},
        [](Palette theme) { return toQColor(Neon::muted(theme), 0.85); }, m_list);
    pager->addWidget(m_showing);
    pager->addStretch(1);
    m_more = pagerButton("SHOW MORE", m_list);
    m_back = pagerButton("BACK TO TOP", m_list);
    m_folder = pagerButton("OPEN FOLDER", m_list);
    connect(m_more, &QPushButton::clicked, this, [this] { showMore(); });
    connect(m_back, &QPushButton::clicked, this, [this] { backToTop(); });
    connect(m_folder, &QPushButton::clicked, this, [] { StoredTranscriptsCardReactions::openHistoryFolder(); });
    for (QPushButton* button : {m_more, m_back, m_folder})
        pager->addWidget(button);
    list->addLayout(pager);
    column->addWidget(m_list);

    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent);

    m_entries = std::move(entries);
    m_pager.total = static_cast<int>(m_entries.size());
    rebuild();
}

CardContent HistoryList::content(SettingsState&)
{
    auto* list = new HistoryList({});
    auto* note = new Note("Copy puts a transcript on the clipboard. Retention and Clear History live below.",
                          Note::Tone::secondary);
    return {{list, note}, [list](const SettingsEvaluation& now) { list->setEntries(now.recentHistory); }};
}

void HistoryList::setEntries(std::vector<History::Utterance> entries)
{
    m_entries = std::move(entries);
    m_pager.entriesChanged(static_cast<int>(m_entries.size()));
    rebuild();
}

int HistoryList::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

KitLabel* HistoryList::rowTime(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).time;
}

KitLabel* HistoryList::rowText(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).text;
}

QPushButton* HistoryList::rowCopy(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).copy;
}

void HistoryList::copy(int row)
{
    const std::string& text = m_entries.at(static_cast<std::size_t>(row)).text;
    platform::pasteboard().setString(text);
    m_copied = text;
    relabel();
}

void HistoryList::showMore()
{
    m_pager.showMore();
    rebuild();
}

void HistoryList::backToTop()
{
    m_pager.backToTop();
    rebuild();
}

void HistoryList::rebuild()
{
    const bool empty = m_entries.empty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);

    const int wanted = m_pager.shown();
    while (rowCount() > wanted) {
        QWidget* line = m_rows.back().copy->parentWidget();
        m_rows.pop_back();
        m_rowsLayout->removeWidget(line);
        line->hide();
        line->deleteLater();
    }
    while (rowCount() < wanted) {
        const int index = rowCount();
        auto* line = new QWidget(m_rowsHost);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        Row row;
        row.time = new KitLabel(
            {}, {9, QFont::Normal, KitLabel::Design::monospaced, 0},
            [](Palette theme) { return toQColor(Neon::muted(theme), 0.8); }, line);
        row.time->setFixedWidth(TextScale{}.size(40));
        layout->addWidget(row.time, 0, Qt::AlignTop);
        row.text = new KitLabel(
            {}, {11, QFont::Normal, KitLabel::Design::system, 0}, [] { return KitStyle::white93(0.92); }, line);
        row.text->setMaximumLines(2);
        layout->addWidget(row.text, 1, Qt::AlignTop);
        row.copy = new QPushButton(QStringLiteral("COPY"), line);
        ThemeStyle::setButtonLook(row.copy, ThemeStyle::ButtonLook::neonAccent);
        connect(row.copy, &QPushButton::clicked, this, [this, index] { copy(index); });
        layout->addWidget(row.copy, 0, Qt::AlignTop);
        m_rowsLayout->addWidget(line);
        m_rows.push_back(row);
    }
    for (int i = 0; i < rowCount(); ++i) {
        const auto& entry = m_entries[static_cast<std::size_t>(i)];
        m_rows[static_cast<std::size_t>(i)].time->setText(QString::fromStdString(HistoryPager::timeText(entry.date)));
        m_rows[static_cast<std::size_t>(i)].text->setText(QString::fromStdString(HistoryPager::rowText(entry.text)));
    }
    relabel();

    static_cast<FittedScroll*>(m_scroll)->setLimit(m_pager.limitsHeight() ? std::optional<int>(TextScale{}.size(208))
                                                                          : std::nullopt);
    m_showing->setText(QString::fromStdString(m_pager.showingText()));
    m_more->setText(QString::fromStdString(m_pager.moreText()));
    m_more->setVisible(m_pager.canShowMore());
    m_back->setVisible(m_pager.canGoBack());
    m_folder->setVisible(m_pager.offersFolder());
    m_rowsHost->adjustSize();
    m_scroll->updateGeometry();
}

void HistoryList::relabel()
{
    for (int i = 0; i < rowCount(); ++i) {
        const bool copied = m_copied && *m_copied == m_entries[static_cast<std::size_t>(i)].text;
        m_rows[static_cast<std::size_t>(i)].copy->setText(copied ? QStringLiteral("COPIED") : QStringLiteral("COPY"));
    }
}

} // namespace orvane
