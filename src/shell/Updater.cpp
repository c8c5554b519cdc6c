#include "shell/Updater.h"

#include <QMessageBox>

#include "dictation/AppFocus.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

namespace orvane {

namespace {
void showNotice(const std::string& text)
{
    // The user's application is still in front: let AppFocus see it before a window of ours shows.
    platform::notifications().post(AppFocus::activationNotification);
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"),
                                QString::fromStdString(text), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
}
} // namespace

Updater::Updater() : tellUser(showNotice) {}

Updater& Updater::shared()
{
    static Updater* updater = new Updater(); // never destroyed: it lives as long as the process
    return *updater;
}

void Updater::start()
{
    if (m_controller)
        return;
    m_controller = platform::services().updater;
    if (m_controller)
        m_controller->start();
}

void Updater::checkForUpdates()
{
    start();
    if (m_controller && m_controller->checkForUpdates())
        return;
    Log::write("update check: updates come through the system's package manager");
    if (tellUser)
        tellUser(packageManagerNotice);
}

} // namespace orvane
