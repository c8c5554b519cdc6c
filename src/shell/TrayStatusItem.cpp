#include <algorithm>

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "foundations/kit/BrandMark.h"
#include "shell/QtMenu.h"
#include "shell/StatusItem.h"

namespace orvane {

namespace {

// The mark in a light colour inside a dark outline: the light strands read on dark panels, the outline
// on light ones. The brand image is a black mask for a tinting menu bar, which tray hosts do not do, so
// its three strands are stroked here instead: first wide in near-black (the outline), then in the brand's
// own width in near-white, never thinner than 1.3 px so that they survive a 16 px tray.
QPixmap trayPixmap(int side)
{
    const double height = side / 1.9;
    const double width = std::max(BrandMark::menuBarLineWidth(height), 1.3);
    const double outline = std::max(1.0, side / 16.0);

    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, (side - height) / 2.0);
    const auto strands = BrandMark::menuBarStrands(height);
    p.setPen(QPen(QColor(0, 0, 0, 215), width + 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& strand : strands)
        p.drawPath(strand);
    p.setPen(QPen(QColor(248, 248, 248), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& strand : strands)
        p.drawPath(strand);
    return pixmap;
}

QIcon trayIcon()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(trayPixmap(side));
    return icon;
}

class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem()
    {
        m_tray.setIcon(trayIcon());
        m_tray.setContextMenu(&m_menu);
        QObject::connect(&m_menu, &QMenu::aboutToShow, &m_menu, [this] { rebuildMenu(); });
        QObject::connect(&m_tray, &QSystemTrayIcon::activated, &m_menu, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger)
                m_menu.popup(QCursor::pos());
        });
        m_tray.show();
    }

    bool hasButton() const override { return true; }
    void setToolTip(const std::string& text) override { m_tray.setToolTip(QString::fromStdString(text)); }
    void setMenu(std::function<Menu()> build, std::function<void(const MenuItem&)> perform) override
    {
        m_build = std::move(build);
        m_perform = std::move(perform);
        rebuildMenu();
    }
    void rebuildMenu() override
    {
        if (m_build)
            QtMenu::fill(m_menu, m_build(), m_perform);
    }

private:
    QMenu m_menu;
    QSystemTrayIcon m_tray;
    std::function<Menu()> m_build;
    std::function<void(const MenuItem&)> m_perform;
};

} // namespace

std::unique_ptr<StatusItem> makeTrayStatusItem()
{
    return std::make_unique<TrayStatusItem>();
}

} // namespace orvane
