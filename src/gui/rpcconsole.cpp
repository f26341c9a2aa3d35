/*
 * Drives both tabs of the debug window and the worker thread behind its command field. A line
 * entered there is echoed by message, handed to the executor through cmdRequest, and answered
 * through a queued reply that ends in message again. The return and arrow-key handlers share
 * history and historyPtr; historyPtr equal to the history's size means a fresh, empty line. On
 * shutdown the stop flag is set before stopExecutor is emitted, so that lines still queued fall
 * through instead of running.
 */
#include "gui/rpcconsole.h"

#include "crypto/secure_allocator.h"
#include "gui/clientmodel.h"
#include "gui/guiutil.h"
#include "gui/helpmessagebox.h"
#include "gui/rpcconsole_ui.h"
#include "jsonrpc/consoleline.h"

#include <openssl/crypto.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <algorithm>

namespace {

const QSize ICON_SIZE(24, 24);

struct IconMapping
{
    // Serves both as CSS class and as image name in the HTML that message writes, so it must match
    // what CategoryClass returns.
    const char* pszClass;
    const char* pszSource;
};

// The class name of each kind of line and its icon; the last row stands
// for every other kind.
const IconMapping ICON_MAPPING[] = {
    {"cmd-request", ":/icons/tx_input"},
    {"cmd-reply", ":/icons/tx_output"},
    {"cmd-error", ":/icons/tx_output"},
    {"misc", ":/icons/tx_inout"},
};

QString CategoryClass(int category)
{
    switch (category) {
    case RPCConsole::LineRequest: return QStringLiteral("cmd-request");
    case RPCConsole::LineReply: return QStringLiteral("cmd-reply");
    case RPCConsole::LineError: return QStringLiteral("cmd-error");
    default: return QStringLiteral("misc");
    }
}

} // namespace

RPCConsole::RPCConsole(QWidget* parent) : QDialog(parent), ui(new Ui_RPCConsole)
{
    // Comes first: everything below, clear() included, reaches into the widgets it creates.
    ui->setupUi(this);
    ui->lineEdit->installEventFilter(this);
    connect(ui->clearButton, &QPushButton::clicked, this, &RPCConsole::clear);
    ui->openSSLVersion->setText(QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION)));
    startExecutor();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &RPCConsole::stopExecutorRequests);
    clear();
}

RPCConsole::~RPCConsole()
{
    if (executor != nullptr) {
        executor->stop();
        Q_EMIT stopExecutor();
    }
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void RPCConsole::startExecutor()
{
    // No parent, because the destructor does not wait: a parent would destroy the QThread while a
    // command still runs, which Qt treats as fatal.
    executorThread = new QThread;
    // The name the thread gets from the system, as the node's threads name
    // themselves.
    executorThread->setObjectName(QStringLiteral("dravel-console"));
    executor = new RPCExecutor;
    // Qt refuses to move an object that has a parent, so the executor has none and relies on the
    // connections below to be freed.
    executor->moveToThread(executorThread);
    // The reply as an escaped line; requests and replies are queued, so they
    // keep their order.
    connect(executor, &RPCExecutor::reply, this,
            [this](int category, const QString& text) { message(category, text); });
    // The receiver lives on the other thread, so the automatic connection queues the call and the
    // window does not block while a command runs.
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    connect(this, &RPCConsole::stopExecutor, executor, &QObject::deleteLater);
    connect(this, &RPCConsole::stopExecutor, executorThread, &QThread::quit);
    connect(executorThread, &QThread::finished, executorThread, &QObject::deleteLater);
    // The deletion stopExecutor asks for is a queued call, which the thread
    // may end without serving when a command still ran; the thread's last
    // act deletes the executor then.
    connect(executorThread, &QThread::finished, executor, &QObject::deleteLater, Qt::DirectConnection);
    executorThread->start(QThread::InheritPriority);
}

void RPCConsole::stopExecutorRequests()
{
    if (executor != nullptr)
        executor->stop();
}

void RPCConsole::stopExecutorAndWait()
{
    if (executor == nullptr)
        return;
    executor->stop();
    Q_EMIT stopExecutor();
    // Blocks the GUI thread until a running command has returned; quit only takes effect once
    // control is back in the thread's event loop.
    executorThread->wait();
    // Ended: nothing of the thread runs any more.
    delete executorThread;
    // The null pointers make a second call, stopExecutorRequests and the destructor skip the freed
    // objects.
    executor = nullptr;
    executorThread = nullptr;
}

void RPCConsole::setClientModel(ClientModel* model)
{
    // Set before setNumBlocks below, which reads the peers' count and the last block's date from
    // it.
    clientModel = model;
    if (model == nullptr)
        return;
    connect(model, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);
    connect(model, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);
    ui->clientVersion->setText(model->formatFullVersion());
    ui->clientName->setText(model->clientName());
    ui->buildDate->setText(model->formatBuildDate());
    ui->startupTime->setText(model->formatClientStartupTime());
    // The signals report only later changes, so the present counts are filled in by hand.
    setNumConnections(model->getNumConnections());
    ui->isTestNet->setChecked(model->isTestNet());
    setNumBlocks(model->getNumBlocks(), model->getNumBlocksOfPeers());
}

bool RPCConsole::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == ui->lineEdit && event->type() == QEvent::KeyPress) {
        const int nKey = static_cast<QKeyEvent*>(event)->key();
        if (nKey == Qt::Key_Up) {
            browseHistory(-1);
            // Consumed, so the line edit does not handle the key as well; other keys take the
            // normal path.
            return true;
        }
        if (nKey == Qt::Key_Down) {
            browseHistory(1);
            return true;
        }
    }
    return QDialog::eventFilter(obj, event);
}

void RPCConsole::clear()
{
    ui->messagesWidget->clear();
    ui->lineEdit->clear();
    ui->lineEdit->setFocus();
    for (const IconMapping& icon : ICON_MAPPING) {
        const QImage image = QImage(QString::fromLatin1(icon.pszSource))
                                 .scaled(ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Registered under the class name, which the img tag in message uses as its source.
        // Scaling smoothly here means the tag needs no size of its own.
        ui->messagesWidget->document()->addResource(QTextDocument::ImageResource,
                                                    QUrl(QString::fromLatin1(icon.pszClass)), image);
    }
    // A default style sheet affects only text inserted after it is set, so this must precede the
    // welcome message.
    ui->messagesWidget->document()->setDefaultStyleSheet(QStringLiteral(
        // The time stays on one line whatever the font.
        "table { }td.time { color: #808080; padding-top: 3px; white-space: nowrap; } td.message { font-family: Monospace; "
        "font-size: 12px; } td.cmd-request { color: #006060; } td.cmd-error { color: red; } b { color: #006060; "
        "} "));
    message(LineReply,
            tr("Welcome to the Lumora RPC console.") + QStringLiteral("<br>") +
                tr("Use up and down arrows to navigate history, and <b>Ctrl-L</b> to clear screen.") +
                QStringLiteral("<br>") + tr("Type <b>help</b> for an overview of available commands."),
            true);
}

void RPCConsole::message(int category, const QString& text, bool html)
{
    const QString strClass = CategoryClass(category);
    QString out = QStringLiteral("<table><tr><td class=\"time\" width=\"65\">");
    out += QTime::currentTime().toString();
    out += QStringLiteral("</td><td class=\"icon\" width=\"32\"><img src=\"");
    out += strClass;
    out += QStringLiteral("\"></td><td class=\"message ");
    out += strClass;
    out += QStringLiteral("\" valign=\"middle\">");
    // Escaping keeps a command or reply containing characters such as < from being read as markup;
    // only a caller passing html set, like the welcome text, supplies tags.
    out += html ? text : GUIUtil::HtmlEscape(text, true);
    out += QStringLiteral("</td></tr></table>");
    ui->messagesWidget->append(out);
}

void RPCConsole::setNumConnections(int count)
{
    ui->numberOfConnections->setText(QString::number(count));
}

void RPCConsole::setNumBlocks(int count, int countOfPeers)
{
    ui->numberOfBlocks->setText(QString::number(count));
    ui->totalBlocks->setText(QString::number(countOfPeers));
    // With a model, its own peer count replaces the one passed in, and 0 is shown as N/A. Without
    // one, the passed count stands and the block time is left alone.
    if (clientModel != nullptr) {
        const int nPeers = clientModel->getNumBlocksOfPeers();
        ui->totalBlocks->setText(nPeers == 0 ? tr("N/A") : QString::number(nPeers));
        ui->lastBlockTime->setText(clientModel->getLastBlockDate().toString());
    }
}

void RPCConsole::on_lineEdit_returnPressed()
{
    const QString cmd = ui->lineEdit->text();
    QByteArray utf8 = cmd.toUtf8();
    // A view into utf8, not a copy: utf8 must stay intact until ConsoleEcho has read it, which is
    // why the wipe comes after the echo.
    const std::string_view line(utf8.constData(), static_cast<size_t>(utf8.size()));
    const bool fSecret = IsSecretConsoleLine(line);
    // clear can be undone; a secret line must not stay in the field's undo
    // history, which setText empties.
    if (fSecret)
        ui->lineEdit->setText(QString());
    else
        ui->lineEdit->clear();
    // Only a truly empty line stops here, leaving history and position as they were; a line of
    // blanks still goes to the executor.
    if (cmd.isEmpty())
        return;
    message(LineRequest, fSecret ? QString::fromStdString(ConsoleEcho(line)) : cmd);
    // Our copy of a secret line is wiped; the executor wipes its own.
    if (fSecret)
        secure_memory::Cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    Q_EMIT cmdRequest(cmd);
    if (!fSecret) {
        // Drops the entries from the browsed position on. With a, b, c and historyPtr 1, entering
        // b removes b and c and appends b, leaving a, b. At the end of the history nothing is
        // dropped.
        while (history.size() > historyPtr)
            history.removeLast();
        history.append(cmd);
        // With 50 entries and the position at the end, a new one makes 51 and the oldest goes,
        // back to 50.
        while (history.size() > CONSOLE_HISTORY)
            history.removeFirst();
    }
    // Back to the fresh line, also after a secret one, which leaves the entries themselves
    // untouched.
    historyPtr = static_cast<int>(history.size());
    scrollToEnd();
}

void RPCConsole::browseHistory(int offset)
{
    // The range includes the size itself. With 3 entries and historyPtr 3, up gives 2, the newest
    // entry, and down returns to 3, an empty field. Up at 0 stays on the oldest. Text typed but
    // not entered is overwritten.
    historyPtr = std::clamp(historyPtr + offset, 0, static_cast<int>(history.size()));
    ui->lineEdit->setText(historyPtr < history.size() ? history.at(historyPtr) : QString());
}

void RPCConsole::scrollToEnd()
{
    // Appending follows the output only if the view was already at the bottom, so entering a
    // command forces it there.
    QScrollBar* scrollBar = ui->messagesWidget->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

void RPCConsole::on_tabWidget_currentChanged(int index)
{
    // Compares the page rather than a number, so reordering the tabs does not break it.
    if (ui->tabWidget->widget(index) == ui->tab_console)
        ui->lineEdit->setFocus();
}

void RPCConsole::on_openDebugLogfileButton_clicked()
{
    GUIUtil::openDebugLogfile();
}

void RPCConsole::on_showCLOptionsButton_clicked()
{
    GUIUtil::HelpMessageBox help(nullptr);
    help.exec();
}
