/*
 * Binds widgets as the base class does, then relays the notify signal of a widget's user property
 * to viewModified.
 */
#include "gui/monitoreddatamapper.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QWidget>

MonitoredDataMapper::MonitoredDataMapper(QObject* parent) : QDataWidgetMapper(parent) {}

void MonitoredDataMapper::addMapping(QWidget* widget, int section)
{
    QDataWidgetMapper::addMapping(widget, section);
    addChangeMonitor(widget);
}

void MonitoredDataMapper::addMapping(QWidget* widget, int section, const QByteArray& propertyName)
{
    QDataWidgetMapper::addMapping(widget, section, propertyName);
    // The monitor still follows the user property, whatever propertyName says.
    addChangeMonitor(widget);
}

void MonitoredDataMapper::addChangeMonitor(QWidget* widget)
{
    const QMetaProperty prop = widget->metaObject()->userProperty();
    const int nSignal = metaObject()->indexOfSignal("viewModified()");
    // Connected through QMetaMethod because the signal differs by widget type and is known only at
    // run time.
    if (prop.isValid() && prop.hasNotifySignal() && nSignal != -1)
        connect(widget, prop.notifySignal(), this, metaObject()->method(nSignal));
}
