// Helpers of the forms built in code (the ui_*.cpp files): widgets that
// carry their object name, which the by-name slot connections rely on.
#ifndef LUMORA_GUI_FORMWIDGETS_H
#define LUMORA_GUI_FORMWIDGETS_H

#include <QIcon>
#include <QLatin1String>
#include <QWidget>

namespace GUIUtil {

// A new Widget with parent (which owns it) and the object name pszName.
template <typename Widget>
Widget* NamedWidget(QWidget* parent, const char* pszName)
{
    Widget* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(pszName));
    return widget;
}

// A new button of type Button showing the resource icon pszIcon.
template <typename Button>
Button* NamedIconButton(QWidget* parent, const char* pszName, const char* pszIcon)
{
    Button* button = NamedWidget<Button>(parent, pszName);
    button->setIcon(QIcon(QLatin1String(pszIcon)));
    return button;
}

} // namespace GUIUtil

#endif // LUMORA_GUI_FORMWIDGETS_H
