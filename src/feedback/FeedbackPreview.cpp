#include "feedback/FeedbackPreview.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include "foundations/kit/KitStyle.h"

namespace orvane {

namespace {

bool isAscii(const QString& text, qsizetype start, qsizetype end)
{
    const QChar* data = text.constData();
    for (qsizetype i = start; i < end; ++i)
        if (data[i].unicode() >= 0x80 || data[i].unicode() == '\t')
            return false;
    return true;
}

// Cuts [start, end) into rows at most `columns` cells wide, each cell one ASCII character.
void cutAscii(const QString& text, qsizetype start, qsizetype end, qsizetype columns,
              std::vector<FeedbackPreview::Row>& rows)
{
    const QChar* data = text.constData();
    qsizetype at = start;
    while (end - at > columns) {
        qsizetype cut = -1;
        for (qsizetype k = at + columns; k > at; --k)
            if (data[k - 1] == QLatin1Char(' ')) {
                cut = k;
                break;
            }
        if (cut < 0)
            cut = at + columns;
        rows.push_back({at, cut - at});
        at = cut;
    }
    rows.push_back({at, end - at});
}

// The same for any text, measuring each user-perceived character.
void cutMeasured(const QString& text, qsizetype start, qsizetype end, double width, const QFontMetricsF& metrics,
                 std::vector<FeedbackPreview::Row>& rows)
{
    const QString line = text.mid(start, end - start);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype rowStart = 0, lastBreak = -1, previous = 0;
    double used = 0, usedAtBreak = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const QString cluster = line.mid(previous, next - previous);
        const double advance = metrics.horizontalAdvance(cluster);
        if (used + advance > width && previous > rowStart) {
            const qsizetype cut = lastBreak > rowStart ? lastBreak : previous;
            rows.push_back({start + rowStart, cut - rowStart});
            used -= cut == lastBreak ? usedAtBreak : used;
            rowStart = cut;
            lastBreak = -1;
        }
        used += advance;
        if (cluster == QLatin1String(" ")) {
            lastBreak = next;
            usedAtBreak = used;
        }
        previous = next;
    }
    rows.push_back({start + rowStart, line.size() - rowStart});
}

} // namespace

FeedbackPreview::FeedbackPreview(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setAutoFillBackground(false);
}

QFont FeedbackPreview::textFont() const
{
    return KitStyle::monospacedFont(10);
}

double FeedbackPreview::rowHeight() const
{
    return std::ceil(QFontMetricsF(textFont()).lineSpacing());
}

void FeedbackPreview::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    m_anchor = m_cursor = 0;
    m_rowsWidth = -1;
    layoutRows();
    updateScrollBar();
    viewport()->update();
}

const std::vector<FeedbackPreview::Row>& FeedbackPreview::rows()
{
    layoutRows();
    return m_rows;
}

void FeedbackPreview::layoutRows()
{
    const int width = viewport()->width();
    if (width == m_rowsWidth)
        return;
    m_rowsWidth = width;
    m_rows.clear();
    const QFontMetricsF metrics(textFont());
    const double cell = metrics.horizontalAdvance(QLatin1Char('M'));
    const qsizetype columns = std::max<qsizetype>(1, static_cast<qsizetype>(std::floor(width / cell)));
    qsizetype start = 0;
    while (start <= m_text.size()) {
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = m_text.size();
        if (isAscii(m_text, start, end))
            cutAscii(m_text, start, end, columns, m_rows);
        else
            cutMeasured(m_text, start, end, std::max(1, width), metrics, m_rows);
        start = end + 1;
    }
}

void FeedbackPreview::updateScrollBar()
{
    layoutRows();
    const int content = static_cast<int>(std::ceil(m_rows.size() * rowHeight()));
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(static_cast<int>(rowHeight()));
}

void FeedbackPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
    updateScrollBar();
}

void FeedbackPreview::paintEvent(QPaintEvent*)
{
    layoutRows();
    QPainter painter(viewport());
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const double height = rowHeight();
    const int scroll = verticalScrollBar()->value();
    const qsizetype first = std::max<qsizetype>(0, static_cast<qsizetype>(scroll / height));
    const qsizetype last = std::min<qsizetype>(static_cast<qsizetype>(m_rows.size()),
                                               static_cast<qsizetype>((scroll + viewport()->height()) / height) + 1);
    const qsizetype from = std::min(m_anchor, m_cursor), to = std::max(m_anchor, m_cursor);
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(KitStyle::white93());
    for (qsizetype i = first; i < last; ++i) {
        const Row& row = m_rows[static_cast<std::size_t>(i)];
        const double top = static_cast<double>(i) * height - scroll;
        const QString text = m_text.mid(row.start, row.length);
        if (to > row.start && from < row.start + row.length) {
            const qsizetype a = std::max(from, row.start) - row.start,
                            b = std::min(to, row.start + row.length) - row.start;
            const double x0 = metrics.horizontalAdvance(text.left(a)), x1 = metrics.horizontalAdvance(text.left(b));
            painter.fillRect(QRectF(x0, top, x1 - x0, height), highlight);
        }
        painter.drawText(QPointF(0, top + metrics.ascent()), text);
    }
}

qsizetype FeedbackPreview::positionAt(QPointF point)
{
    layoutRows();
    if (m_rows.empty())
        return 0;
    const double y = point.y() + verticalScrollBar()->value();
    const auto index = static_cast<std::size_t>(std::clamp<qsizetype>(
        static_cast<qsizetype>(std::floor(y / rowHeight())), 0, static_cast<qsizetype>(m_rows.size()) - 1));
    const Row& row = m_rows[index];
    const QFontMetricsF metrics(textFont());
    const QString text = m_text.mid(row.start, row.length);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype previous = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const double middle =
            (metrics.horizontalAdvance(text.left(previous)) + metrics.horizontalAdvance(text.left(next))) / 2;
        if (point.x() < middle)
            return row.start + previous;
        previous = next;
    }
    return row.start + row.length;
}

void FeedbackPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_cursor = positionAt(event->position());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    viewport()->update();
}

void FeedbackPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_cursor = positionAt(event->position());
    viewport()->update();
}

QString FeedbackPreview::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor), to = std::max(m_anchor, m_cursor);
    return m_text.mid(from, to - from);
}

void FeedbackPreview::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    viewport()->update();
}

void FeedbackPreview::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        if (!selectedText().isEmpty())
            QGuiApplication::clipboard()->setText(selectedText());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool FeedbackPreview::event(QEvent* event)
{
    // Copy and Select All act here, before the window's menu shortcuts, which know only text fields.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

} // namespace orvane
