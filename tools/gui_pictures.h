// The parts of gui_pictures: the node, the window and its pages
// (gui_pictures.cpp), and the dialogs opened from the window
// (gui_pictures_dialogs.cpp). Everything runs on the GUI thread.
#ifndef LUMORA_TOOLS_GUI_PICTURES_H
#define LUMORA_TOOLS_GUI_PICTURES_H

#include <QDir>
#include <QString>
#include <QWidget>

class ClientModel;
class OptionsModel;
class WalletModel;

// Serves the event loop for nMs.
void Serve(int nMs);

// Writes what widget shows as pszName (PNG) in dir; false (with a message)
// when the file cannot be written.
bool Save(QWidget& widget, const QDir& dir, const char* pszName);

// Triggers every action of window whose text is pszText.
void Trigger(QWidget& window, const char* pszText);

// The address of fixture key nKey on the running network.
QString AddressOf(int nKey);

// The child of parent named pszName, or null.
template <typename W>
W* Named(QWidget& parent, const char* pszName)
{
    return parent.findChild<W*>(QString::fromLatin1(pszName));
}

// The models the window shows.
struct PictureModels
{
    ClientModel& client;
    WalletModel& wallet;
    OptionsModel& options;
};

// The dialogs, each shown without blocking, grabbed and closed; the window
// is shown, its models set and its history filled. Whether every picture
// was written.
bool DialogPictures(QWidget& window, const PictureModels& models, const QDir& outDir);

#endif // LUMORA_TOOLS_GUI_PICTURES_H
