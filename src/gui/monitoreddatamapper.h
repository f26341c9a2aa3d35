// A data widget mapper that also says when the user changed a bound widget:
// viewModified follows the notify signal of each bound widget's user
// property (also when the mapper itself fills the widget). A widget whose
// user property has no notify signal is bound without being watched. GUI
// thread.
#ifndef LUMORA_GUI_MONITOREDDATAMAPPER_H
#define LUMORA_GUI_MONITOREDDATAMAPPER_H

#include <QByteArray>
#include <QDataWidgetMapper>

class QWidget;

class MonitoredDataMapper : public QDataWidgetMapper
{
    Q_OBJECT

public:
    explicit MonitoredDataMapper(QObject* parent = nullptr);

    // The mapper's own binding, then the change monitor for widget.
    void addMapping(QWidget* widget, int section);
    void addMapping(QWidget* widget, int section, const QByteArray& propertyName);

Q_SIGNALS:
    void viewModified();

private:
    void addChangeMonitor(QWidget* widget);
};

#endif // LUMORA_GUI_MONITOREDDATAMAPPER_H
