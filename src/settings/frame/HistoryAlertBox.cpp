#include "settings/frame/HistoryAlertBox.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>

#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

constexpr int kAlertTitleRoom = 160; // beside an alert's title: its icon and the title bar's buttons

} // namespace

HistoryAlertBox::HistoryAlertBox(QWidget* owner, std::function<void(bool confirmed)> ended)
    : m_owner(owner), m_ended(std::move(ended))
{}

HistoryAlertBox::~HistoryAlertBox()
{
    if (m_box)
        m_box->disconnect(m_owner);
}

void HistoryAlertBox::sync(const std::optional<HistoryAlert>& wanted)
{
    if (m_box && (!wanted || wanted->kind != m_kind)) {
        QMessageBox* box = m_box;
        m_box = nullptr;
        m_kind.reset();
        box->disconnect(m_owner);
        box->close();
        box->deleteLater();
    }
    if (!wanted || m_box)
        return;

    auto* box = new QMessageBox(m_owner);
    box->setObjectName(QStringLiteral("historyAlert"));
    box->setAttribute(Qt::WA_WindowPropagation);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    // Styled now: a change of style later would lay the box out anew and drop the room kept below.
    if (ThemeStyle* style = WindowTheme::styleOf(m_owner))
        box->setStyle(style);
    QAbstractButton* confirm = nullptr;
    if (wanted->kind == HistoryAlert::Kind::confirmClear) {
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("Clear history?"));
        box->setText(QStringLiteral("Clear history?"));
        box->setInformativeText(
            QStringLiteral("Every saved transcript and the diagnostics timeline are deleted. This can't be undone."));
        confirm = box->addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    } else {
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle(QStringLiteral("Could not clear history"));
        box->setText(QStringLiteral("Could not clear history"));
        box->setInformativeText(QString::fromStdString(wanted->message));
        box->setDefaultButton(box->addButton(QMessageBox::Ok));
    }
    // The box sizes itself to its texts, which can leave it narrower than its own title with the title
    // bar's buttons: room is kept for the whole title.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont titleFont = box->font();
        titleFont.setBold(true);
        const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + kAlertTitleRoom;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    QObject::connect(box, &QMessageBox::finished, m_owner,
                     [this, box, confirm] { finished(box, confirm && box->clickedButton() == confirm); });
    m_box = box;
    m_kind = wanted->kind;
    box->open();
}

void HistoryAlertBox::finished(QMessageBox* box, bool confirmed)
{
    if (box != m_box)
        return;
    m_box = nullptr;
    m_kind.reset();
    box->deleteLater();
    m_ended(confirmed);
}

} // namespace orvane
