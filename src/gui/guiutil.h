// Small functions the desktop's pages share: date texts, the address font
// and address fields, HTML escaping, clipboard copies of table cells, the
// save-file dialog and its suffix rule, the connection type for calls from
// node threads into the GUI thread, whether a window is covered, opening the
// debug log, the start-on-login hooks and the tooltip filter. The coin-URI
// parser (gui/coinuri.h) and the help box (gui/helpmessagebox.h) belong to
// the same namespace.
//
// Everything here is for the GUI thread, except blockingGUIThreadConnection,
// which any thread may call.
#ifndef LUMORA_GUI_GUIUTIL_H
#define LUMORA_GUI_GUIUTIL_H

#include "gui/coinuri.h"

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QString>

#include <string>

class QAbstractItemView;
class QEvent;
class QLineEdit;
class QWidget;

namespace GUIUtil {

// The date in the system locale's short format, " ", and the time "hh:mm".
QString dateTimeStr(const QDateTime& dateTime);
// The same for nTime seconds since 1970, in local time.
QString dateTimeStr(qint64 nTime);

// The family "Monospace" with the typewriter style hint.
QFont dravelAddressFont();

// Makes widget an address field: at most 35 characters, a new
// DravelAddressValidator owned by parent, the address font.
void setupAddressWidget(QLineEdit* widget, QWidget* parent);

// The text with <, >, & and " as entities; with fMultiLine every "\n"
// becomes "<br>\n". For every text from the wallet or a peer that goes into
// rich text.
QString HtmlEscape(const QString& str, bool fMultiLine = false);
// The same for UTF-8 text.
QString HtmlEscape(const std::string& str, bool fMultiLine = false);

// Puts the data in role of column of the view's first selected row on the
// clipboard as text. Nothing without a view, a selection model or a
// selected row.
void copyEntryData(QAbstractItemView* view, int column, int role = Qt::EditRole);

// The file name the user chose to save to (empty when cancelled), asked with
// Qt's save dialog starting in dir (the documents folder when empty), with
// the suffix of the selected filter added by addSaveFileSuffix.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* pSelectedSuffixOut);
// The suffix rule of getSaveFileName. The suffix is the capture of
// ".* \(\*\.(.*)[ \)]" when it matches the whole selectedFilter, else empty;
// *pSelectedSuffixOut (when given) receives it. The result is fileName, with
// "." (unless it ends with one) and the suffix appended when fileName is not
// empty, its file part has nothing after its last period and the suffix is
// not empty.
QString addSaveFileSuffix(const QString& fileName, const QString& selectedFilter, QString* pSelectedSuffixOut);

// Qt::DirectConnection on the application object's thread (and when there
// is no application object), Qt::BlockingQueuedConnection on any other.
Qt::ConnectionType blockingGUIThreadConnection();

// Whether the widget the screen shows at p (w's coordinates) belongs to the
// top-level window w; false when no widget of the application is there.
bool checkPoint(const QPoint& p, const QWidget* w);
// False only when checkPoint holds at w's four corners and its centre.
bool isObscured(QWidget* w);

// Asks the desktop to open "debug.log" of the network's data directory with
// its application, when the file exists.
void openDebugLogfile();

// Starting with the user's login is not supported on this platform: false,
// and SetStartOnSystemStartup does nothing and returns false.
bool GetStartOnSystemStartup();
bool SetStartOnSystemStartup(bool fAutoStart);

// An event filter that makes long plain tooltips wrap: a widget's tooltip
// longer than the threshold (in characters) that neither starts with
// "<qt/>" nor looks like rich text becomes "<qt/>" and its escaped text.
class ToolTipToRichTextFilter : public QObject
{
    Q_OBJECT

public:
    ToolTipToRichTextFilter(int nSizeThreshold, QObject* parent = nullptr);

protected:
    // True when it rewrote the watched widget's tooltip (the event is
    // consumed); otherwise QObject's answer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const int nSizeThreshold;
};

} // namespace GUIUtil

#endif // LUMORA_GUI_GUIUTIL_H
