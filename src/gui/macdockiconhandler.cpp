/*
 * Keeps one handler per application object, which owns the dock menu, swaps the window icon and
 * passes clicks on as a signal.
 */
#include "gui/macdockiconhandler.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

// Becomes null by itself when the application object destroys the handler, so instance() never
// returns a dangling pointer.
QPointer<MacDockIconHandler> pInstance;

} // namespace

MacDockIconHandler* MacDockIconHandler::instance()
{
    if (pInstance == nullptr)
        pInstance = new MacDockIconHandler(QCoreApplication::instance());
    return pInstance;
}

MacDockIconHandler::MacDockIconHandler(QObject* parent)
    : QObject(parent), menuOwner(new QWidget()), menu(new QMenu(menuOwner)),
      applicationIcon(QApplication::windowIcon())
{
}

MacDockIconHandler::~MacDockIconHandler()
{
    // The widget has no parent that would delete it; the menu is its child and goes with it.
    delete menuOwner;
}

void MacDockIconHandler::setIcon(const QIcon& icon)
{
    QApplication::setWindowIcon(icon.isNull() ? applicationIcon : icon);
}

void MacDockIconHandler::handleDockIconClickEvent()
{
    Q_EMIT dockIconClicked();
}
