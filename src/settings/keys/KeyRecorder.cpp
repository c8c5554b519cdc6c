#include "settings/keys/KeyRecorder.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "foundations/Neon.h"
#include "foundations/kit/ThemeStyle.h"

namespace orvane {

KeyRecorder::KeyRecorder(Binding<std::optional<KeyBinding>> binding, KeyCapture::Callback onCapture, QWidget* parent)
    : RecorderView(std::move(binding), std::move(onCapture), parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_main = new QPushButton(this);
    m_main->setObjectName(QStringLiteral("record"));
    m_clear = new QPushButton(QStringLiteral("CLEAR"), this);
    m_clear->setObjectName(QStringLiteral("clear"));
    row->addWidget(m_main);
    row->addWidget(m_clear);
    row->addStretch(1);
    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent);

    QObject::connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_capture.capturing())
            m_capture.stop();
        else
            m_capture.start();
    });
    QObject::connect(m_clear, &QPushButton::clicked, this, [this] {
        m_capture.clear();
        changed();
    });
    refresh();
}

std::string KeyRecorder::title() const
{
    return m_capture.title("PRESS A KEY…", "RECORD");
}

void KeyRecorder::refresh()
{
    m_main->setText(QString::fromStdString(title()));
    m_clear->setVisible(m_capture.binding().get().has_value());
}

} // namespace orvane
