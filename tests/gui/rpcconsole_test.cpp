// The debug console over a node with the fixture chain and a wallet: replies
// and errors of real commands, the split and conversion of parameters, entry
// order, the history rules, the secret rule (echo, history, debug.log), the
// Information tab following the client model, commands that hold the node's
// locks while a box they raise is answered, and the executor's stop and join.
#include "gui_test_util.h"

#include "rpc_mining_fixture.h"
#include "rpc_wallet_fixture.h"

#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "gui/clientmodel.h"
#include "gui/corehooks.h"
#include "gui/dravelgui.h"
#include "gui/rpcconsole.h"
#include "gui/walletmodel.h"
#include "hub/ui_interface.h"
#include "mining/miner.h"
#include "jsonrpc/consoleline.h"
#include "util/flags.h"
#include "util/log.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// One line of the console's output: its class name ("cmd-request",
// "cmd-reply", "cmd-error") and its text as shown.
struct ConsoleLine
{
    QString kind;
    QString text;
};

QString CellText(const QTextTableCell& cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return text;
}

QString CellImage(const QTextTableCell& cell)
{
    for (auto block = cell.begin(); !block.atEnd(); ++block) {
        for (auto fragment = block.currentBlock().begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat())
                return format.toImageFormat().name();
        }
    }
    return QString();
}

std::vector<ConsoleLine> Lines(RPCConsole& console)
{
    std::vector<ConsoleLine> lines;
    QTextDocument* doc = console.findChild<QTextEdit*>(QStringLiteral("messagesWidget"))->document();
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table != nullptr && table->columns() == 3)
            lines.push_back({CellImage(table->cellAt(0, 1)), CellText(table->cellAt(0, 2))});
    }
    return lines;
}

QLineEdit* Edit(RPCConsole& console)
{
    return console.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
}

void Enter(RPCConsole& console, const std::string& strLine)
{
    Edit(console)->setText(QString::fromStdString(strLine));
    QTest::keyClick(Edit(console), Qt::Key_Return);
}

// The lines after the welcome line, once there are n of them.
std::vector<ConsoleLine> WaitForLines(RPCConsole& console, size_t n)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lines(console).size() >= n + 1; }, 60000)) << Lines(console).size();
    std::vector<ConsoleLine> lines = Lines(console);
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

// The reply to one command line: its request, then its answer.
ConsoleLine RunLine(RPCConsole& console, const std::string& strLine)
{
    const size_t nBefore = Lines(console).size();
    Enter(console, strLine);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lines(console).size() >= nBefore + 2; }, 60000)) << strLine;
    const std::vector<ConsoleLine> lines = Lines(console);
    return lines.size() >= nBefore + 2 ? lines[nBefore + 1] : ConsoleLine{};
}

QString Up(RPCConsole& console)
{
    QTest::keyClick(Edit(console), Qt::Key_Up);
    return Edit(console)->text();
}

QString Down(RPCConsole& console)
{
    QTest::keyClick(Edit(console), Qt::Key_Down);
    return Edit(console)->text();
}

class RPCConsoleTest : public RPCWalletTest
{
protected:
    void SetUp() override
    {
        RPCWalletTest::SetUp();
        console = std::make_unique<RPCConsole>();
    }
    void TearDown() override
    {
        console->stopExecutorAndWait();
        console.reset();
        RPCWalletTest::TearDown();
    }

    std::unique_ptr<RPCConsole> console;
};

const QString REPLY = QStringLiteral("cmd-reply");
const QString ERROR = QStringLiteral("cmd-error");
const QString REQUEST = QStringLiteral("cmd-request");

struct ReplyCase
{
    const char* pszLine;
    QString kind;
    const char* pszText; // the whole text, or with fPrefix its start
    bool fPrefix;
};

TEST_F(RPCConsoleTest, RepliesAndErrors)
{
    const ReplyCase cases[] = {
        {"getblockcount", REPLY, "42", false},
        {"keypoolrefill", REPLY, "", false},
        {"nosuchcommand", ERROR, "{\"code\":-32601,\"message\":\"Method not found\"}", false},
        {"getblockcount\\", ERROR, "Parse error", false},
        {"getblockhash \\t", ERROR, "Parse error", false},
        // A boolean and an integer pass; a word that must be JSON and is not
        // gives the conversion message.
        {"setgenerate false 2", REPLY, "", false},
        {"setgenerate maybe", ERROR, "Error: Error parsing JSON:maybe", false},
        {"sendmany \"\" notanobject", ERROR, "Error: Error parsing JSON:notanobject", false},
        // A quoted word passes with its blanks; two blanks pass an empty
        // parameter between.
        {"help \"get block count\"", REPLY, "help: unknown command: get block count", false},
        {"help  getinfo", ERROR, "{\"code\":-1,\"message\":\"help [command]", true},
        // Words travel as UTF-8 both ways.
        {"help gr\xc3\xbc\xc3\x9f", REPLY, "help: unknown command: gr\xc3\xbc\xc3\x9f", false},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.pszLine);
        const ConsoleLine line = RunLine(*console, c.pszLine);
        EXPECT_EQ(line.kind, c.kind);
        if (c.fPrefix) {
            EXPECT_TRUE(line.text.startsWith(QString::fromUtf8(c.pszText))) << line.text.toStdString();
        } else {
            EXPECT_EQ(line.text, QString::fromUtf8(c.pszText));
        }
    }
    EXPECT_FALSE(fGenerateDravels);

    // help keeps its line breaks.
    const ConsoleLine help = RunLine(*console, "help");
    EXPECT_EQ(help.kind, REPLY);
    EXPECT_TRUE(help.text.contains(QStringLiteral("\ngetblockcount\n"))) << help.text.toStdString();
}

TEST_F(RPCConsoleTest, RepliesComeInEntryOrder)
{
    Enter(*console, "getblockhash 0");
    Enter(*console, "nosuchcommand");
    Enter(*console, "getblockcount");
    const std::vector<ConsoleLine> lines = WaitForLines(*console, 6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, QStringLiteral("getblockhash 0"));
    EXPECT_EQ(lines[1].text, QStringLiteral("nosuchcommand"));
    EXPECT_EQ(lines[2].text, QStringLiteral("getblockcount"));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(lines[i].kind, REQUEST);
    EXPECT_EQ(lines[3].text, QString::fromStdString(m_main[0].GetHash().GetHex()));
    EXPECT_EQ(lines[4].kind, ERROR);
    EXPECT_EQ(lines[5].text, QStringLiteral("42"));
}

TEST_F(RPCConsoleTest, HistoryRules)
{
    for (const char* psz : {"a", "b", "c"})
        Enter(*console, psz);
    EXPECT_EQ(Up(*console), QStringLiteral("c"));
    EXPECT_EQ(Up(*console), QStringLiteral("b"));
    // Entering drops the entry shown and every newer one.
    Enter(*console, "x");
    EXPECT_EQ(Up(*console), QStringLiteral("x"));
    EXPECT_EQ(Up(*console), QStringLiteral("a"));
    EXPECT_EQ(Up(*console), QStringLiteral("a"));
    EXPECT_EQ(Down(*console), QStringLiteral("x"));
    EXPECT_EQ(Down(*console), QString());
    EXPECT_EQ(Down(*console), QString());

    // An empty line is not entered; blanks are.
    Enter(*console, "");
    Enter(*console, " ");
    EXPECT_EQ(Up(*console), QStringLiteral(" "));
    Down(*console);

    // Only the newest 50 of 51 can be browsed; clearing keeps them.
    for (int i = 0; i < 51; i++)
        Enter(*console, "n" + std::to_string(i));
    console->findChild<QPushButton*>(QStringLiteral("clearButton"))->click();
    const std::vector<ConsoleLine> afterClear = Lines(*console);
    ASSERT_EQ(afterClear.size(), 1u);
    EXPECT_TRUE(afterClear[0].text.startsWith(QStringLiteral("Welcome to the Lumora RPC console.")));
    QString oldest;
    for (int i = 0; i < 60; i++)
        oldest = Up(*console);
    EXPECT_EQ(oldest, QStringLiteral("n1"));
    WaitForLines(*console, 0);
}

// The lines of the commands that take secrets show each secret masked,
// never enter the history and reach no log; their replies and errors hide
// the secrets too, except the key dumpprivkey is asked for.
TEST_F(RPCConsoleTest, SecretsAreMaskedAndNeverKept)
{
    int nShutdownRequests = 0;
    auto connShutdown = uiInterface.QueueShutdown.connect([&] { nShutdownRequests++; });
    const std::string strKey = SecretText(142);
    const std::string strPass = m_secrets.Keep("console pass 5521");
    const std::string strNew = m_secrets.Keep("console new 7788");

    struct SecretCase
    {
        std::string strLine;
        QString echo;
        QString kind;
        QString reply;
    };
    const QString pass = QString::fromStdString(EscapeConsoleWord(strPass));
    const SecretCase cases[] = {
        {"getblockcount", QStringLiteral("getblockcount"), REPLY, QStringLiteral("42")},
        {"importprivkey " + strKey + " \"from console\"", QStringLiteral("importprivkey ******** \"from console\""),
         REPLY, QString()},
        {"dumpprivkey " + AddressOf(142), QString::fromStdString("dumpprivkey " + AddressOf(142)), REPLY,
         QString::fromStdString(strKey)},
        {"signrawtransaction zz [] [\"" + strKey + "\"]", QStringLiteral("signrawtransaction zz [] ********"), ERROR,
         QString()},
        // The secret moved by an extra blank into the timeout's place stays
        // hidden in the conversion error.
        {"walletpassphrase  " + EscapeConsoleWord(strPass) + " 60",
         QStringLiteral("walletpassphrase \"\" ******** 60"), ERROR,
         QStringLiteral("Error: Error parsing JSON:********")},
        {"encryptwallet " + EscapeConsoleWord(strPass), QStringLiteral("encryptwallet ********"), REPLY,
         QStringLiteral("wallet encrypted; Lumora server stopping, restart to run with encrypted wallet")},
        {"walletpassphrasechange " + EscapeConsoleWord(strPass) + " " + EscapeConsoleWord(strNew),
         QStringLiteral("walletpassphrasechange ******** ********"), REPLY, QString()},
        {"walletpassphrase " + EscapeConsoleWord(strNew) + " 600", QStringLiteral("walletpassphrase ******** 600"),
         REPLY, QString()},
        {"walletpassphrase \"" + strPass + "\\q\" 60", QStringLiteral("walletpassphrase"), ERROR,
         QStringLiteral("Parse error")},
    };
    for (const SecretCase& c : cases) {
        SCOPED_TRACE(c.strLine);
        const size_t nBefore = Lines(*console).size();
        const ConsoleLine reply = RunLine(*console, c.strLine);
        // The field keeps no way back to the line either.
        EXPECT_EQ(Edit(*console)->isUndoAvailable(), !IsSecretConsoleLine(c.strLine));
        const std::vector<ConsoleLine> lines = Lines(*console);
        ASSERT_GT(lines.size(), nBefore);
        EXPECT_EQ(lines[nBefore].kind, REQUEST);
        EXPECT_EQ(lines[nBefore].text, c.echo);
        EXPECT_EQ(reply.kind, c.kind);
        if (!c.reply.isEmpty() || c.kind == REPLY) {
            EXPECT_EQ(reply.text, c.reply);
        }
    }
    EXPECT_TRUE(Main().HaveKey(FixtureKey(142).GetPubKey().GetKeyID()));
    EXPECT_FALSE(Main().IsLocked());
    EXPECT_EQ(nShutdownRequests, 1);

    // Only what holds no secret was kept, and no secret is shown but the
    // dumped key.
    EXPECT_EQ(Up(*console), QString::fromStdString("dumpprivkey " + AddressOf(142)));
    EXPECT_EQ(Up(*console), QStringLiteral("getblockcount"));
    EXPECT_EQ(Up(*console), QStringLiteral("getblockcount"));
    size_t nKeyShown = 0;
    for (const ConsoleLine& line : Lines(*console)) {
        EXPECT_FALSE(line.text.contains(QString::fromStdString(strPass))) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(QString::fromStdString(strNew))) << line.text.toStdString();
        nKeyShown += line.text.contains(QString::fromStdString(strKey)) ? 1 : 0;
    }
    EXPECT_EQ(nKeyShown, 1u);
    RunLine(*console, "walletlock");
    ResetWalletUnlockThreadsForTest();
    connShutdown.disconnect();
    // TearDown checks the debug log.
}

TEST_F(RPCConsoleTest, StopRequestsShutdown)
{
    int nShutdownRequests = 0;
    auto connShutdown = uiInterface.QueueShutdown.connect([&] { nShutdownRequests++; });
    const ConsoleLine reply = RunLine(*console, "stop");
    EXPECT_EQ(reply.kind, REPLY);
    EXPECT_EQ(reply.text, QStringLiteral("Lumora server has now stopped running!"));
    EXPECT_EQ(nShutdownRequests, 1);
    connShutdown.disconnect();
}

TEST_F(RPCConsoleTest, InformationTabFollowsTheClientModel)
{
    auto value = [&](const char* pszName) {
        return console->findChild<QLabel*>(QString::fromLatin1(pszName))->text();
    };
    for (const char* psz : {"clientName", "clientVersion", "buildDate", "startupTime", "numberOfConnections",
                            "numberOfBlocks", "totalBlocks", "lastBlockTime"})
        EXPECT_EQ(value(psz), QStringLiteral("N/A")) << psz;
    EXPECT_TRUE(value("openSSLVersion").startsWith(QStringLiteral("OpenSSL "))) << value("openSSLVersion").toStdString();

    ClientModel model(nullptr);
    console->setClientModel(&model);
    EXPECT_EQ(value("clientVersion"), model.formatFullVersion());
    EXPECT_EQ(value("clientName"), model.clientName());
    EXPECT_EQ(value("buildDate"), model.formatBuildDate());
    EXPECT_EQ(value("startupTime"), model.formatClientStartupTime());
    EXPECT_EQ(value("numberOfConnections"), QStringLiteral("0"));
    EXPECT_EQ(value("numberOfBlocks"), QStringLiteral("42"));
    EXPECT_EQ(value("totalBlocks"), QStringLiteral("N/A"));
    EXPECT_EQ(value("lastBlockTime"), model.getLastBlockDate().toString());
    EXPECT_TRUE(console->findChild<QCheckBox*>(QStringLiteral("isTestNet"))->isChecked());

    // The command-line options in a box of their own.
    ModalAnswerer answerer({[](QWidget* dialog) {
        EXPECT_NE(qobject_cast<QMessageBox*>(dialog), nullptr);
        dialog->close();
    }});
    console->findChild<QPushButton*>(QStringLiteral("showCLOptionsButton"))->click();
    EXPECT_EQ(answerer.Remaining(), 0u);

    Q_EMIT model.numConnectionsChanged(3);
    EXPECT_EQ(value("numberOfConnections"), QStringLiteral("3"));
    Q_EMIT model.numBlocksChanged(50, 0);
    EXPECT_EQ(value("numberOfBlocks"), QStringLiteral("50"));
    EXPECT_EQ(value("totalBlocks"), QStringLiteral("N/A"));
    console->setClientModel(nullptr);
}

// Commands run under cs_main and the wallet's lock: a modal box one raises
// (low disk space when a solved block arrives through getworkex) is answered
// while the executor holds both, also while a send on the GUI thread waits
// for cs_main; once the window phase ends, stopping the executor does not
// wait for such a box, and drops what is still queued.
class RPCConsoleLockTest : public RPCMiningTest
{
protected:
    void SetUp() override
    {
        RPCMiningTest::SetUp();
        connBox = uiInterface.ThreadSafeMessageBox.connect(ThreadSafeMessageBox);
        SetGuiRef(&window);
        console = std::make_unique<RPCConsole>();
    }
    void TearDown() override
    {
        SetGuiRef(nullptr);
        console->stopExecutorAndWait();
        console.reset();
        connBox.disconnect();
        SetAvailableDiskSpaceForTest(std::nullopt);
        SetMiscWarning("");
        fShutdown = false;
        RPCMiningTest::TearDown();
    }

    // The getworkex line that hands in main k (work fetched on main k - 1).
    std::string SolvedWorkLine(int k)
    {
        SetMockTime(m_main[k - 1].nTime + 10);
        const json::Value reply = Call("getworkex", "[]");
        return "getworkex " + WithTimeAndNonce(Str(reply, "data"), m_main[k].nTime, m_main[k].nNonce) + " " +
               SerializedHex(m_main[k].vtx[0]);
    }

    DravelGUI window;
    std::unique_ptr<RPCConsole> console;
    boost::signals2::connection connBox;
};

TEST_F(RPCConsoleLockTest, BoxIsAnsweredWhileTheCommandHoldsTheLocks)
{
    ImportMainTo(9);
    AddPeer();
    const std::string strLine = SolvedWorkLine(10);
    SetAvailableDiskSpaceForTest(BLOCKFILE_MIN_DISK_SPACE);
    WalletModel walletModel(pwalletMain, nullptr);

    bool fBoxSeen = false;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        fBoxSeen = true;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Warning: Disk space is low"));
        box->button(QMessageBox::Ok)->click();
    }});
    Enter(*console, strLine);
    // Wait until the executor holds cs_main, then send: the send waits for
    // the lock, serving the box meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            TRY_LOCK(cs_main, lockMain);
            return !lockMain;
        },
        30000));
    SendCoinsRecipient rcp;
    rcp.address = QString::fromStdString(CDravelAddress(FixtureKey(139).GetPubKey().GetKeyID()).ToString());
    rcp.amount = 100000000;
    const WalletModel::SendResult sent = walletModel.sendCoins({rcp});
    EXPECT_EQ(sent.status, WalletModel::SendAmountExceedsBalance);
    EXPECT_TRUE(fBoxSeen);
    const std::vector<ConsoleLine> lines = WaitForLines(*console, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].kind, REPLY);
    EXPECT_EQ(lines[1].text, QStringLiteral("false"));
    EXPECT_EQ(answerer.Remaining(), 0u);
}

TEST_F(RPCConsoleLockTest, StopAndJoinAtTheEndOfTheWindowPhase)
{
    ImportMainTo(9);
    AddPeer();
    const std::string strLine = SolvedWorkLine(10);
    SetAvailableDiskSpaceForTest(BLOCKFILE_MIN_DISK_SPACE);

    ModalAnswerer answerer({[&](QWidget* dialog) {
        // The event loop has ended (queued lines are dropped), then the
        // window phase ends (the box's caller is answered without the
        // window) and the executor is joined.
        console->stopExecutorRequests();
        SetGuiRef(nullptr);
        console->stopExecutorAndWait();
        dialog->close();
    }});
    Enter(*console, strLine);
    Enter(*console, "getblockcount");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.Remaining() == 0; }, 30000));
    QTest::qWait(50);
    // The running command finished; the queued one never ran.
    const std::vector<ConsoleLine> lines = WaitForLines(*console, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].kind, REPLY);
    EXPECT_EQ(lines[2].text, QStringLiteral("false"));
    console->stopExecutorAndWait();
    Enter(*console, "getblockcount");
    QTest::qWait(50);
    EXPECT_EQ(Lines(*console).size(), 5u);
}

// The end of the event loop drops what is still queued.
TEST_F(RPCConsoleTest, EndOfTheEventLoopDropsQueuedLines)
{
    EXPECT_EQ(RunLine(*console, "getblockcount").text, QStringLiteral("42"));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    Enter(*console, "getblockcount");
    QTest::qWait(100);
    EXPECT_EQ(Lines(*console).size(), 4u);
}

} // namespace
