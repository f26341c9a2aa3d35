// Short desktop notifications of three classes through the best back end
// found when the notifier is made: the freedesktop notification service on
// the session bus (when it is registered or can be started), else a tray
// icon that shows messages, else none, where critical notifications become a
// message box and the others are dropped. Tests may have every new notifier
// record instead (gui/notificator_testing.h).
//
// GUI thread only. A notification on the bus is sent without waiting for the
// server's reply, so a server that never answers holds nothing up.
#ifndef LUMORA_GUI_NOTIFICATOR_H
#define LUMORA_GUI_NOTIFICATOR_H

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>

#include <optional>

class QSystemTrayIcon;
class QWidget;

class Notificator : public QObject
{
    Q_OBJECT

public:
    enum Class {
        ClassInformation = 0,
        ClassWarning = 1,
        ClassCritical = 2,
    };

    enum Mode {
        ModeNone,        // critical ones as a message box owned by the parent
        ModeFreedesktop, // org.freedesktop.Notifications on the session bus
        ModeSystemTray,  // the tray icon's messages
        ModeRecording,   // kept for the tests (gui/notificator_testing.h)
    };

    // Chooses the mode once. The tray icon (may be null) is not owned; the
    // parent (may be null) owns the fallback box.
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent);

    Mode mode() const { return nMode; }

public Q_SLOTS:
    // Shows the notification through the mode's back end. On the bus the
    // class picks the icon name "dialog-information", "dialog-warning" or
    // "dialog-error" and the urgency 0, 1 or 2; the text is HTML-escaped
    // unless the server has said it shows no markup. The given icon is not
    // used by the bus and the tray.
    void notify(Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(),
                int millisTimeout = 10000);

private:
    void notifyFreedesktop(Class cls, const QString& title, const QString& text, int millisTimeout);
    void notifySystray(Class cls, const QString& title, const QString& text, int millisTimeout);
    // Asks the server for its capabilities without waiting; fBodyMarkup is
    // set when the answer comes.
    void askCapabilities();

    QWidget* parentWidget;
    QString programName;
    Mode nMode = ModeNone;
    QSystemTrayIcon* trayIcon;
    QDBusConnection bus; // none in ModeRecording
    // Whether the server lists "body-markup"; unknown until it answers.
    std::optional<bool> fBodyMarkup;
};

#endif // LUMORA_GUI_NOTIFICATOR_H
