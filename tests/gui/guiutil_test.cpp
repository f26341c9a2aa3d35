// The shared desktop functions: the save dialog's suffix rule and one real
// dialog, HTML escaping, the tooltip filter, covered windows, clipboard
// copies, the GUI-thread connection type, the debug log and the help box.
#include "gui/guiutil.h"
#include "gui/helpmessagebox.h"

#include "gui_test_util.h"
#include "node/help.h"
#include "util/args.h"
#include "util/version.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

namespace {

TEST(GUIUtil, SaveFileSuffixRule)
{
    const QString CSV = QStringLiteral("Comma separated file (*.csv)");
    struct Case {
        QString strName;
        QString strFilter;
        QString strResult;
        QString strSuffix;
    };
    // A trailing dot is not doubled, an extension already typed wins over the filter's, and a dot
    // in a folder name ("a.d") does not count as an extension. The last column is the suffix
    // reported from the filter, so "report.txt" still reports "csv".
    const Case cases[] = {
        {"report", CSV, "report.csv", "csv"},
        {"report.", CSV, "report.csv", "csv"},
        {"report.txt", CSV, "report.txt", "csv"},
        {"/home/u/a.d/report", CSV, "/home/u/a.d/report.csv", "csv"},
        {"", CSV, "", "csv"}, // cancelled: nothing is added
        {"report", "All files (*)", "report", ""},
        {"report", "(*.csv)", "report", ""}, // no description before the pattern
        {"report", "Comma separated file (*.csv", "report", ""},
        {"report", "", "report", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.strName + " / " + c.strFilter).toStdString());
        // A marker that no case expects, which proves that the function also writes the suffix
        // when it is empty.
        QString strSuffix = QStringLiteral("unset");
        EXPECT_EQ(GUIUtil::addSaveFileSuffix(c.strName, c.strFilter, &strSuffix), c.strResult);
        EXPECT_EQ(strSuffix, c.strSuffix);
        // The suffix pointer is optional, and the name must come out the same without it.
        EXPECT_EQ(GUIUtil::addSaveFileSuffix(c.strName, c.strFilter, nullptr), c.strResult);
    }
}

TEST(GUIUtil, SaveFileDialogAnsweredByTheTimer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString strSeenDir;
    // One answer for each of the two dialogs below: the first picks a file, the second cancels.
    // The lambda refers to locals by reference, so they are declared before the answerer and
    // outlive it.
    ModalAnswerer answerer({[&](QWidget* widget) {
                                QFileDialog* dialog = qobject_cast<QFileDialog*>(widget);
                                ASSERT_NE(dialog, nullptr);
                                strSeenDir = dialog->directory().absolutePath();
                                dialog->selectFile(QDir(dir.path()).filePath(QStringLiteral("history")));
                                // QFileDialog declares accept() protected, while it is public in
                                // QDialog; the virtual call still runs the file dialog's own
                                // version.
                                static_cast<QDialog*>(dialog)->accept();
                            },
                            ModalAnswerer::Reject()});
    QString strSuffix;
    const QString strName = GUIUtil::getSaveFileName(nullptr, QStringLiteral("Export"), dir.path(),
                                                     QStringLiteral("Comma separated file (*.csv)"), &strSuffix);
    EXPECT_EQ(strSeenDir, QDir(dir.path()).absolutePath());
    // The name was chosen as "history", so the suffix here comes from the filter.
    EXPECT_EQ(strName, QDir(dir.path()).filePath(QStringLiteral("history.csv")));
    EXPECT_EQ(strSuffix, QStringLiteral("csv"));

    // Cancelled, and started in the documents folder.
    const QString strDocuments = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(strDocuments));
    EXPECT_EQ(GUIUtil::getSaveFileName(nullptr, QStringLiteral("Export"), QString(),
                                       QStringLiteral("Comma separated file (*.csv)"), nullptr),
              QString());
    // Zero left over means that both calls really opened a dialog.
    EXPECT_EQ(answerer.Remaining(), 0u);
}

TEST(GUIUtil, HtmlEscape)
{
    const QString strText = QStringLiteral("<b>bold</b> & \"quoted\" 'single'\nnext");
    // In multi-line mode the <br> is added in front of the line feed, which stays; single quotes
    // are left alone in both modes.
    EXPECT_EQ(GUIUtil::HtmlEscape(strText, true),
              QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; 'single'<br>\nnext"));
    EXPECT_EQ(GUIUtil::HtmlEscape(strText, false),
              QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; 'single'\nnext"));
    // The std::string overload must read its bytes as UTF-8: C3 A9 is one character, not two.
    EXPECT_EQ(GUIUtil::HtmlEscape(std::string("caf\xC3\xA9 <x>\n"), true), QString::fromUtf8("caf\xC3\xA9 &lt;x&gt;<br>\n"));
}

TEST(GUIUtil, DatesAndStartOnLogin)
{
    const QDateTime dateTime(QDate(2024, 3, 5), QTime(7, 9, 59));
    // The seconds are cut off, not rounded: 07:09:59 shows as 07:09.
    EXPECT_EQ(GUIUtil::dateTimeStr(dateTime),
              QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat) + QStringLiteral(" 07:09"));
    EXPECT_EQ(GUIUtil::dateTimeStr(dateTime.toSecsSinceEpoch()), GUIUtil::dateTimeStr(dateTime));
    EXPECT_FALSE(GUIUtil::GetStartOnSystemStartup());
    // Start on login cannot be switched on here: the setter reports failure and the getter stays
    // false.
    EXPECT_FALSE(GUIUtil::SetStartOnSystemStartup(true));
    EXPECT_FALSE(GUIUtil::GetStartOnSystemStartup());
}

TEST(GUIUtil, ToolTipFilterWrapsLongPlainTooltips)
{
    // As the entry installs it: on the application, threshold 80.
    std::unique_ptr<GUIUtil::ToolTipToRichTextFilter> filter =
        std::make_unique<GUIUtil::ToolTipToRichTextFilter>(80);
    // A filter on the application sees the events of every widget. setToolTip sends its change
    // event at once, so toolTip() can be checked right after it without running the event loop.
    qApp->installEventFilter(filter.get());

    // Exactly at the threshold: 80 characters stay as they are, and 81 are the first to be
    // wrapped.
    const QString str80(80, QLatin1Char('a'));
    // 10 characters up to and including the line feed plus 71 make 81. The markup characters and
    // the line feed show that wrapping also escapes the text.
    const QString str81 = QStringLiteral("a < b & c\n") + QString(71, QLatin1Char('x'));
    // Text that already starts with <qt/> is left alone, so a wrapped tooltip is not wrapped a
    // second time.
    const QString strQt = QStringLiteral("<qt/>") + QString(90, QLatin1Char('y'));
    const QString strRich = QStringLiteral("<b>") + QString(90, QLatin1Char('z')) + QStringLiteral("</b>");
    ASSERT_EQ(str81.size(), 81);
    struct Case {
        QString strTooltip;
        QString strShown;
    };
    const Case cases[] = {
        {str80, str80},
        {str81, QStringLiteral("<qt/>a &lt; b &amp; c<br>\n") + QString(71, QLatin1Char('x'))},
        {strQt, strQt},
        {strRich, strRich},
        {QString(), QString()},
    };
    QWidget widget;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strTooltip.toStdString());
        widget.setToolTip(c.strTooltip);
        EXPECT_EQ(widget.toolTip(), c.strShown);
    }
    // Destroying the filter takes it off the application, and the same 81 characters now pass
    // unchanged.
    filter.reset();
    widget.setToolTip(str81);
    EXPECT_EQ(widget.toolTip(), str81);
}

class ObscuredTest : public ::testing::Test
{
protected:
    // Waits until the window is really exposed, because the checks that follow depend on what is
    // on the screen.
    static void ShowAt(QWidget& window, const QRect& geometry)
    {
        window.setGeometry(geometry);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(ObscuredTest, OnScreenOffScreenAndCovered)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget window;
    // Without a frame, move() and the widget's own coordinates share one origin, so the corner
    // arithmetic below holds.
    window.setWindowFlags(Qt::FramelessWindowHint);
    ShowAt(window, QRect(screen.topLeft() + QPoint(50, 50), QSize(200, 150)));
    EXPECT_TRUE(GUIUtil::checkPoint(QPoint(0, 0), &window));
    EXPECT_FALSE(GUIUtil::isObscured(&window));

    // One corner off the screen.
    window.move(screen.right() - 100, screen.top() + 50);
    QTest::qWait(20);
    EXPECT_TRUE(GUIUtil::isObscured(&window));
    // The window starts 100 pixels left of the screen's right edge, so its point 199 lies 99
    // pixels beyond it.
    EXPECT_FALSE(GUIUtil::checkPoint(QPoint(199, 0), &window));

    // Back on the screen, then under another window of the application.
    window.move(screen.topLeft() + QPoint(50, 50));
    QTest::qWait(20);
    EXPECT_FALSE(GUIUtil::isObscured(&window));
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint);
    // The cover spans offsets 40 to 99 from the screen's corner in both directions. It hides the
    // window's top left at 50, while its bottom right at (249, 199) stays free; one hidden corner
    // is enough to count as obscured.
    ShowAt(cover, QRect(screen.topLeft() + QPoint(40, 40), QSize(60, 60)));
    cover.raise();
    QTest::qWait(20);
    EXPECT_TRUE(GUIUtil::isObscured(&window));
    EXPECT_FALSE(GUIUtil::checkPoint(QPoint(0, 0), &window));
    EXPECT_TRUE(GUIUtil::checkPoint(QPoint(199, 149), &window));
}

TEST(GUIUtil, CopyEntryDataCopiesTheFirstSelectedRow)
{
    QStandardItemModel model(3, 2);
    for (int nRow = 0; nRow < 3; ++nRow) {
        model.setItem(nRow, 0, new QStandardItem(QStringLiteral("label %1").arg(nRow)));
        QStandardItem* item = new QStandardItem(QStringLiteral("shown %1").arg(nRow));
        // QStandardItem keeps EditRole and DisplayRole as one value, so a role number of its own
        // is needed to hold a text different from the shown one.
        item->setData(QStringLiteral("edit %1").arg(nRow), Qt::EditRole + 100);
        model.setItem(nRow, 1, item);
    }
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    QClipboard* clipboard = QApplication::clipboard();

    clipboard->setText(QStringLiteral("before"));
    // With no selection, or no view at all, the clipboard must keep its old text.
    GUIUtil::copyEntryData(&view, 1, Qt::DisplayRole); // nothing selected
    GUIUtil::copyEntryData(nullptr, 1, Qt::DisplayRole);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    // Row 2 is not the first row, so a copy that ignored the selection would give "shown 0" and
    // fail.
    view.selectRow(2);
    GUIUtil::copyEntryData(&view, 1, Qt::DisplayRole);
    EXPECT_EQ(clipboard->text(), QStringLiteral("shown 2"));
    GUIUtil::copyEntryData(&view, 1, Qt::EditRole + 100);
    EXPECT_EQ(clipboard->text(), QStringLiteral("edit 2"));
    GUIUtil::copyEntryData(&view, 0, Qt::DisplayRole);
    EXPECT_EQ(clipboard->text(), QStringLiteral("label 2"));
}

TEST(GUIUtil, BlockingGUIThreadConnectionOnTwoThreads)
{
    // On the GUI thread the call has to be direct: a blocking queued call to one's own thread
    // would deadlock.
    EXPECT_EQ(GUIUtil::blockingGUIThreadConnection(), Qt::DirectConnection);

    // A node thread gets a blocking queued call, which runs on the GUI
    // thread while the node thread waits for it.
    QObject receiver;
    // Only this flag is read while the worker runs. The plain variables workerType and ranOn are
    // read after join(), which makes the worker's writes visible.
    std::atomic<bool> fDone{false};
    Qt::ConnectionType workerType = Qt::AutoConnection;
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        workerType = GUIUtil::blockingGUIThreadConnection();
        QMetaObject::invokeMethod(&receiver, [&] { ranOn = QThread::currentThread(); }, workerType);
        fDone = true;
    });
    // qWait runs the event loop, which the worker's queued call needs to be delivered; joining
    // straight away would leave both threads waiting for each other. The loop gives up after 1000
    // rounds of 5 ms, about five seconds.
    for (int i = 0; i < 1000 && !fDone; ++i)
        QTest::qWait(5);
    worker.join();
    EXPECT_EQ(workerType, Qt::BlockingQueuedConnection);
    EXPECT_EQ(ranOn, qApp->thread());
}

// Records the URLs the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // QDesktopServices finds this by the name "open", so it must stay a slot taking one QUrl.
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

TEST(GUIUtil, OpenDebugLogfileOnlyWhenItExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ArgsMap savedArgs = mapArgs;
    mapArgs["-datadir"] = dir.path().toStdString();
    ClearDatadirCache();
    UrlRecorder recorder;
    // Takes over the file scheme, so no desktop program is started and the requests can be
    // counted.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");

    GUIUtil::openDebugLogfile();
    EXPECT_TRUE(recorder.urls.isEmpty());
    // The temporary stream closes at the end of this statement, so the log exists on disk before
    // the second call.
    std::ofstream(QDir(dir.path()).filePath(QStringLiteral("debug.log")).toStdString()) << "log\n";
    GUIUtil::openDebugLogfile();
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.at(0), QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("debug.log"))));

    // Done before the recorder goes out of scope, so that no later file URL is sent to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    mapArgs = savedArgs;
    // The cached path still points into the temporary directory and must be looked up again from
    // the restored arguments.
    ClearDatadirCache();
}

TEST(HelpMessageBox, TextsAndTheExactBytesPrinted)
{
    // The trailing spaces are part of the text: the comparisons below are exact, byte for byte.
    const std::string strHeader = "Lumora version " + FormatFullVersion() +
                                  "\n\nUsage:\n  lumora [command-line options]                     \n";
    const std::string strUi =
        "UI options:\n"
        "  -lang=<lang>           Set language, for example \"de_DE\" (default: system locale)\n"
        "  -min                   Start minimized\n"
        "  -splash                Show splash screen on startup (default: 1)\n"
        "  -minerd=<path>         Pool miner program, an absolute path (default: minerd in an absolute PATH "
        "folder)\n";

    GUIUtil::HelpMessageBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Lumora"));
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    // The 50 em spaces belong to the box's text alone; the printed version below has none.
    EXPECT_EQ(box.text(), QString::fromStdString(strHeader) + QString(50, QChar(0x2003)));
    EXPECT_EQ(box.detailedText(), QString::fromStdString(HelpMessage() + "\n" + strUi));

    // Printing joins the header and the details with one more line feed, which leaves an empty
    // line between them.
    const std::string strExpected = strHeader + "\n" + HelpMessage() + "\n" + strUi;
    ::testing::internal::CaptureStderr();
    box.printToConsole();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), strExpected);
    ::testing::internal::CaptureStderr();
    // Here showOrPrint must print the same bytes as printToConsole and leave the box hidden.
    box.showOrPrint();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), strExpected);
    EXPECT_FALSE(box.isVisible());
}

} // namespace

#include "guiutil_test.moc"
