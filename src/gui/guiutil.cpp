/*
 * Gathers small helpers for widgets, text, files and threads, nearly all of them free functions
 * without state. Some build on others: getSaveFileName leaves the file suffix to
 * addSaveFileSuffix, setupAddressWidget takes its font from dravelAddressFont, and isObscured
 * probes a window through checkPoint. The tooltip filter is the one class, and it acts only on
 * objects it is installed on, or on all of them when installed on the application.
 */
#include "gui/guiutil.h"

#include "gui/draveladdressvalidator.h"
#include "util/args.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <system_error>

namespace GUIUtil {

QString dateTimeStr(const QDateTime& dateTime)
{
    // The date follows the system locale, but the time is always in 24-hour form.
    return QLocale::system().toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           dateTime.toString(QStringLiteral("hh:mm"));
}

QString dateTimeStr(qint64 nTime)
{
    return dateTimeStr(QDateTime::fromSecsSinceEpoch(nTime));
}

QFont dravelAddressFont()
{
    QFont font(QStringLiteral("Monospace"));
    // The hint lets Qt choose another fixed-width font where no "Monospace" is installed.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void setupAddressWidget(QLineEdit* widget, QWidget* parent)
{
    widget->setMaxLength(35);
    // A line edit does not take ownership of its validator, so the validator is created with
    // parent.
    widget->setValidator(new DravelAddressValidator(parent));
    widget->setFont(dravelAddressFont());
}

QString HtmlEscape(const QString& str, bool fMultiLine)
{
    // Escaping must come before the line breaks are inserted, or the "<br>" itself would be
    // escaped. With fMultiLine, "a<b", a newline and "c" become "a&lt;b<br>", a newline and "c".
    QString escaped = str.toHtmlEscaped();
    if (fMultiLine)
        escaped.replace(QLatin1String("\n"), QLatin1String("<br>\n"));
    return escaped;
}

QString HtmlEscape(const std::string& str, bool fMultiLine)
{
    return HtmlEscape(QString::fromStdString(str), fMultiLine);
}

void copyEntryData(QAbstractItemView* view, int column, int role)
{
    if (view == nullptr || view->selectionModel() == nullptr)
        return;
    // selectedRows reports only rows selected across all columns, so a selection of single cells
    // copies nothing. Of several rows, only the first is copied.
    const QModelIndexList selection = view->selectionModel()->selectedRows(column);
    if (!selection.isEmpty())
        QApplication::clipboard()->setText(selection.at(0).data(role).toString(), QClipboard::Clipboard);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* pSelectedSuffixOut)
{
    const QString strStartDir =
        dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : dir;
    QString strSelectedFilter;
    const QString strName = QFileDialog::getSaveFileName(parent, caption, strStartDir, filter, &strSelectedFilter);
    return addSaveFileSuffix(strName, strSelectedFilter, pSelectedSuffixOut);
}

QString addSaveFileSuffix(const QString& fileName, const QString& selectedFilter, QString* pSelectedSuffixOut)
{
    // The whole filter must match: "Text (*.csv)" yields "csv", while "All files (*)" has no dot
    // after the star and yields no suffix.
    static const QRegularExpression filterSuffix(
        QRegularExpression::anchoredPattern(QStringLiteral(".* \\(\\*\\.(.*)[ \\)]")));
    QString strSuffix;
    const QRegularExpressionMatch match = filterSuffix.match(selectedFilter);
    if (match.hasMatch())
        strSuffix = match.captured(1);

    QString strResult = fileName;
    // A cancelled dialog's empty name stays empty, and a name that has a suffix is kept. "list."
    // already ends in a dot, so it becomes "list.csv" and not "list..csv".
    if (!strResult.isEmpty() && QFileInfo(strResult).suffix().isEmpty() && !strSuffix.isEmpty()) {
        if (!strResult.endsWith(QLatin1Char('.')))
            strResult.append(QLatin1Char('.'));
        strResult.append(strSuffix);
    }
    // Receives the filter's suffix even when nothing was appended, and an empty string when the
    // filter had none.
    if (pSelectedSuffixOut != nullptr)
        *pSelectedSuffixOut = strSuffix;
    return strResult;
}

Qt::ConnectionType blockingGUIThreadConnection()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the application's own thread would wait for itself forever, so
    // it is made directly. Without an application object the call is direct too.
    if (app == nullptr || QThread::currentThread() == app->thread())
        return Qt::DirectConnection;
    return Qt::BlockingQueuedConnection;
}

bool checkPoint(const QPoint& p, const QWidget* w)
{
    const QWidget* atW = QApplication::widgetAt(w->mapToGlobal(p));
    // Compares with the top-level window of whatever widget is at the point, so w must itself be a
    // window; for a child widget the answer is false. widgetAt gives null where none of this
    // application's widgets is on top.
    return atW != nullptr && atW->window() == w;
}

bool isObscured(QWidget* w)
{
    // Pixels count from 0, so a window 100 wide ends at column 99; probing column 100 would miss
    // it.
    const int nRight = w->width() - 1;
    const int nBottom = w->height() - 1;
    // One hidden point among the four corners and the centre is enough. Something that covers only
    // the area between them goes unnoticed.
    return !(checkPoint(QPoint(0, 0), w) && checkPoint(QPoint(0, nBottom), w) && checkPoint(QPoint(nRight, 0), w) &&
             checkPoint(QPoint(nRight, nBottom), w) && checkPoint(QPoint(w->width() / 2, w->height() / 2), w));
}

void openDebugLogfile()
{
    const std::filesystem::path pathDebug = GetDataDir(true) / "debug.log";
    // The error_code form reports a file system error as "not there" instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(pathDebug, ec))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(pathDebug.string())));
}

bool GetStartOnSystemStartup()
{
    return false;
}

bool SetStartOnSystemStartup(bool)
{
    return false;
}

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int nSizeThresholdIn, QObject* parent)
    : QObject(parent), nSizeThreshold(nSizeThresholdIn)
{
}

bool ToolTipToRichTextFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange) {
        QWidget* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr) {
            const QString strTooltip = widget->toolTip();
            // With a threshold of 80, a text of 80 characters stays plain and one of 81 is
            // converted. Qt wraps long lines only in rich-text tooltips, and text that already
            // looks rich is left alone so its tags are not escaped.
            if (strTooltip.size() > nSizeThreshold && !strTooltip.startsWith(QLatin1String("<qt/>")) &&
                !Qt::mightBeRichText(strTooltip)) {
                // The new tooltip raises this event again; "<qt/>" lets it by.
                widget->setToolTip(QLatin1String("<qt/>") + HtmlEscape(strTooltip, true));
                // Swallows the event for the plain text; the widget has already received the one
                // for the replacement, raised inside setToolTip.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace GUIUtil
