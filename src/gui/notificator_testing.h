// TEST HOOKS ONLY: the bus and the recording back end of the notifiers made
// afterwards.
#ifndef LUMORA_GUI_NOTIFICATOR_TESTING_H
#define LUMORA_GUI_NOTIFICATOR_TESTING_H

#include "gui/notificator.h"

#include <QIcon>
#include <QList>
#include <QString>

struct RecordedNotification
{
    Notificator::Class cls;
    QString title;
    QString text;
    QIcon icon;
    int millisTimeout;
};

// Notifiers made while pRecord is set choose ModeRecording and append what
// they are asked to show to *pRecord (which must outlive them); null ends it.
void SetNotificationRecordForTest(QList<RecordedNotification>* pRecord);

// Notifiers made while set talk to the named connection (QDBusConnection
// with that name) instead of the session bus; empty ends it.
void SetNotificationBusForTest(const QString& strConnectionName);

#endif // LUMORA_GUI_NOTIFICATOR_TESTING_H
