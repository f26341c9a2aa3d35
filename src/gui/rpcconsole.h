// The debug window: an Information tab with the client's version texts, the
// connection count and the block counts, and a Console tab that runs JSON-RPC
// commands typed as command lines (jsonrpc/consoleline.h) through the node's
// command table, without a network connection or a login.
//
// Commands run one at a time, in the order entered, on the console's own
// executor thread; the dispatcher holds cs_main and the main wallet's lock
// around each (rpc/table.h), so a command that raises a modal box waits
// there with both held while the window answers it. The window and the
// executor share nothing but the queued request and reply signals.
//
// The lines of commands that take secrets (walletpassphrase and the like)
// are echoed with every secret word masked and never enter the history; the
// executor wipes its copies of them. The console writes nothing to the
// debug log.
//
// The console is created with the main window and lives as long as it.
// When the event loop ends the executor drops what is still queued; once the
// window phase has ended, stopExecutorAndWait joins its thread, so that no
// command runs on once the node shuts down.
// GUI thread, except RPCExecutor::request.
#ifndef LUMORA_GUI_RPCCONSOLE_H
#define LUMORA_GUI_RPCCONSOLE_H

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class ClientModel;
class QThread;
class Ui_RPCConsole;

// Runs the command lines of one console on the thread it was moved to.
class RPCExecutor : public QObject
{
    Q_OBJECT

public:
    RPCExecutor() = default;

    // From now on request runs nothing: the lines still queued are dropped
    // without a reply (one that runs goes on to its end). Any thread.
    void stop() { fStopped = true; }

public Q_SLOTS:
    // Splits, converts and runs one command line and answers it with one
    // reply (RPCConsole::LineReply or RPCConsole::LineError). Executor
    // thread.
    void request(const QString& command);

Q_SIGNALS:
    void reply(int category, const QString& text);

private:
    std::atomic<bool> fStopped{false};
};

class RPCConsole : public QDialog
{
    Q_OBJECT

public:
    // The kind of a console line.
    enum LineKind {
        LineRequest = 2,
        LineReply = 3,
        LineError = 4,
    };

    // History entries kept at most.
    static constexpr int CONSOLE_HISTORY = 50;

    explicit RPCConsole(QWidget* parent = nullptr);
    // Stops the executor when stopExecutorAndWait has not (without waiting
    // for a command that runs).
    ~RPCConsole() override;
    RPCConsole(const RPCConsole&) = delete;
    RPCConsole& operator=(const RPCConsole&) = delete;

    // The model (not owned) the Information tab follows; null shows nothing
    // new.
    void setClientModel(ClientModel* model);

    // From now on the executor runs nothing: lines still queued, and later
    // ones, are dropped without a reply; a running one finishes. Done by the
    // application's aboutToQuit, so that nothing queued runs once the event
    // loop has ended.
    void stopExecutorRequests();

    // stopExecutorRequests, then ends the executor's thread and waits for
    // it. For the end of the window phase, before the node shuts down: a
    // command that waits for the window then must get its answer without
    // one (SetGuiRef(nullptr) first, see gui/corehooks.h), or this waits for
    // it. A second call returns at once.
    void stopExecutorAndWait();

protected:
    // Up and down on the command field browse the history (consumed).
    bool eventFilter(QObject* obj, QEvent* event) override;

public Q_SLOTS:
    void clear();
    // One console line; with html set the text goes in as it is, else it is
    // escaped (line breaks kept).
    void message(int category, const QString& message, bool html = false);
    void setNumConnections(int count);
    void setNumBlocks(int count, int countOfPeers);

private Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openDebugLogfileButton_clicked();
    void on_showCLOptionsButton_clicked();
    // offset -1 or +1 from the current history position.
    void browseHistory(int offset);
    void scrollToEnd();

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(const QString& command);

private:
    void startExecutor();

    Ui_RPCConsole* ui;
    ClientModel* clientModel = nullptr;
    QStringList history;
    int historyPtr = 0;
    RPCExecutor* executor = nullptr;      // lives on executorThread; deletes itself once stopped
    QThread* executorThread = nullptr;    // deletes itself once finished, or stopExecutorAndWait does
};

#endif // LUMORA_GUI_RPCCONSOLE_H
