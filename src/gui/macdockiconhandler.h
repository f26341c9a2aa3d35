// The application's dock icon, as this platform stands in for it: the dock
// menu is the menu the main window fills and shows on its tray icon (where
// a tray exists), and the dock icon's image is the application's window
// icon. One per application, made by the first instance() call and
// destroyed with the application object. GUI thread only.
#ifndef LUMORA_GUI_MACDOCKICONHANDLER_H
#define LUMORA_GUI_MACDOCKICONHANDLER_H

#include <QIcon>
#include <QObject>

class QMenu;
class QWidget;

class MacDockIconHandler : public QObject
{
    Q_OBJECT

public:
    // The handler, made on the first call (a child of the application
    // object, which must exist).
    static MacDockIconHandler* instance();

    // The menu (owned by a hidden widget of the handler's).
    QMenu* dockMenu() const { return menu; }
    // Makes icon the application's window icon; an empty icon restores the
    // one the application had when the handler was made.
    void setIcon(const QIcon& icon);
    // Emits dockIconClicked().
    void handleDockIconClickEvent();

Q_SIGNALS:
    void dockIconClicked();

private:
    explicit MacDockIconHandler(QObject* parent);
    ~MacDockIconHandler() override;

    QWidget* menuOwner;
    QMenu* menu;
    QIcon applicationIcon;
};

#endif // LUMORA_GUI_MACDOCKICONHANDLER_H
