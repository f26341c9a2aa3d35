/*
 * Chooses one delivery route when a notifier is constructed and hands later notifications to it.
 * The constructor reads the two test variables and probes the bus, storing the result in nMode,
 * which notify() switches on; a test hook set afterwards does not change an existing notifier's
 * mode. The server's markup capability arrives later through the event loop, so fBodyMarkup can
 * change how bodies are escaped between one notification and the next.
 */
#include "gui/notificator.h"

#include "gui/guiutil.h"
#include "gui/notificator_testing.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <QWidget>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");

QList<RecordedNotification>* pRecordForTest = nullptr;
QString strBusForTest;

QDBusConnection ChosenBus()
{
    return strBusForTest.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(strBusForTest);
}

// Whether the bus has the notification service running or can start it.
bool HasNotificationService(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* interface = bus.interface();
    if (interface == nullptr)
        return false;
    // Waits for the bus daemon, not for the notification server; an error reply yields false here
    // and an empty list below.
    if (interface->isServiceRegistered(SERVICE).value())
        return true;
    return interface->activatableServiceNames().value().contains(SERVICE);
}

} // namespace

void SetNotificationRecordForTest(QList<RecordedNotification>* pRecord)
{
    pRecordForTest = pRecord;
}

void SetNotificationBusForTest(const QString& strConnectionName)
{
    strBusForTest = strConnectionName;
}

Notificator::Notificator(const QString& programNameIn, QSystemTrayIcon* trayIconIn, QWidget* parent)
    : QObject(parent), parentWidget(parent), programName(programNameIn), trayIcon(trayIconIn), bus(QString())
{
    if (pRecordForTest != nullptr) {
        nMode = ModeRecording;
        return;
    }
    bus = ChosenBus();
    if (HasNotificationService(bus)) {
        nMode = ModeFreedesktop;
        askCapabilities();
    } else if (trayIcon != nullptr && QSystemTrayIcon::supportsMessages()) {
        nMode = ModeSystemTray;
    }
}

void Notificator::askCapabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
    // The watcher is a child of the notifier, so destroying the notifier drops a pending answer
    // instead of calling into a dead object.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QStringList> reply = *finished;
        if (!reply.isError())
            fBodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        finished->deleteLater();
    });
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout)
{
    switch (nMode) {
    case ModeFreedesktop:
        notifyFreedesktop(cls, title, text, millisTimeout);
        break;
    case ModeSystemTray:
        notifySystray(cls, title, text, millisTimeout);
        break;
    case ModeRecording:
        // If recording has ended since this notifier was made, the notification is dropped.
        if (pRecordForTest != nullptr)
            pRecordForTest->append({cls, title, text, icon, millisTimeout});
        break;
    case ModeNone:
        if (cls == ClassCritical)
            QMessageBox::critical(parentWidget, title, text, QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}

void Notificator::notifyFreedesktop(Class cls, const QString& title, const QString& text, int millisTimeout)
{
    QString strIcon;
    uchar nUrgency = 1;
    switch (cls) {
    case ClassInformation:
        strIcon = QStringLiteral("dialog-information");
        nUrgency = 0;
        break;
    case ClassWarning:
        strIcon = QStringLiteral("dialog-warning");
        nUrgency = 1;
        break;
    case ClassCritical:
        strIcon = QStringLiteral("dialog-error");
        nUrgency = 2;
        break;
    }
    // Before the server answers, or after an error reply, the value is unset and the text is
    // escaped, so a less-than sign is not read as the start of a tag.
    const QString body = fBodyMarkup.value_or(true) ? GUIUtil::HtmlEscape(text) : text;
    QVariantMap hints;
    // The hint must go out as a D-Bus byte, which uchar maps to; an int would be sent as a 32-bit
    // integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(nUrgency));
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    // Order and types must match the Notify signature: 0u is the unsigned id of a notification to
    // replace, zero meaning none, and the empty list offers no actions.
    call << programName << 0u << strIcon << title << body << QStringList() << hints << millisTimeout;
    // The reply (the notification's id) is not needed.
    bus.send(call);
}

void Notificator::notifySystray(Class cls, const QString& title, const QString& text, int millisTimeout)
{
    QSystemTrayIcon::MessageIcon sicon = QSystemTrayIcon::NoIcon;
    switch (cls) {
    case ClassInformation:
        sicon = QSystemTrayIcon::Information;
        break;
    case ClassWarning:
        sicon = QSystemTrayIcon::Warning;
        break;
    case ClassCritical:
        sicon = QSystemTrayIcon::Critical;
        break;
    }
    // trayIcon is non-null here because ModeSystemTray is chosen only then; its owner must keep it
    // alive as long as this notifier is used.
    trayIcon->showMessage(title, text, sicon, millisTimeout);
}
