#pragma once

#include <vector>

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>

namespace orvane {

// The report's exact text in the feedback form: read-only, monospaced, wrapped at word boundaries to the
// width (a word longer than a row breaks anywhere), scrolled vertically, and selectable with the
// pointer, Shift, Ctrl+A and Ctrl+C. A report carries up to 64,000 bytes of log on one line, which a
// general text view lays out far too slowly for every keystroke; rows here are cut by counting the
// monospaced font's cells (measuring only rows that hold other characters), and only the visible rows
// are drawn. Main thread.
class FeedbackPreview : public QAbstractScrollArea {
public:
    explicit FeedbackPreview(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(QString text);
    QFont textFont() const;

    // The rows at the current width: [start, start + length) of text().
    struct Row {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    const std::vector<Row>& rows();

    QString selectedText() const;
    void selectAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutRows();
    void updateScrollBar();
    qsizetype positionAt(QPointF point);
    double rowHeight() const;

    QString m_text;
    std::vector<Row> m_rows;
    int m_rowsWidth = -1;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
};

} // namespace orvane
