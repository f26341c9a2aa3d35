// The mining page: solo start and stop through the client model; pool
// mining with the stand-in miner (tests/standin_miner.cpp): its command
// line, the masked debug row, the password note, the lines it prints turned
// into rows, counters, labels and rates (a line split over two writes
// counted once), the miner ending by itself; the miner's output reader and
// line splitter on their own; the row cap; a missing or relative program;
// detaching, which kills the miner; and a miner that does not outlive a
// program that dies.
#include "gui_test_util.h"

#include "file_text.h"

#include "gui/clientmodel.h"
#include "gui/mineroutput.h"
#include "gui/miningpage.h"
#include "mining/miner.h"
#include "util/args.h"
#include "util/flags.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Reads the log widget straight from the page by its object name, so the tests see the same text a
// user would, from the oldest row to the newest, stamps and empty rows included.
QStringList Rows(MiningPage& page)
{
    QStringList rows;
    auto* list = page.findChild<QListWidget*>(QStringLiteral("list"));
    for (int i = 0; i < list->count(); i++)
        rows.append(list->item(i)->text());
    return rows;
}

// The rows without their "[time] - " stamp; empty rows stay empty.
QStringList Messages(MiningPage& page)
{
    QStringList messages;
    for (const QString& row : Rows(page)) {
        // A stamped row such as "[10:00:01] - Share accepted" has "] - " at index 9, and the
        // message starts four characters later, at 13. A miner line shown as it came, like
        // "[2026-12-28 10:00:00] thread 0", has no "] - " and is kept whole, bracket and all. The
        // pool test relies on that to tell the two kinds apart.
        const qsizetype nDash = row.indexOf(QLatin1String("] - "));
        messages.append(row.startsWith(QLatin1Char('[')) && nDash > 0 ? row.mid(nDash + 4) : row);
    }
    return messages;
}

// Finds a widget by its object name and type. The check is EXPECT, not ASSERT, because an ASSERT
// can't be used in a function that returns a value. A renamed widget is therefore reported by name
// first, and the null pointer still goes back to the caller.
template <typename W>
W* Child(MiningPage& page, const char* pszName)
{
    W* widget = page.findChild<W*>(QString::fromLatin1(pszName));
    EXPECT_NE(widget, nullptr) << pszName;
    return widget;
}

// The same button starts and stops mining, so a second press undoes the first. The page's handler
// runs inside the click, which is why tests can check the model and the rows right after this
// returns.
void Press(MiningPage& page)
{
    QTest::mouseClick(Child<QPushButton>(page, "startButton"), Qt::LeftButton);
}

// Whether the process is gone (a zombie waiting for its reaper counts).
bool ProcessGone(pid_t pid)
{
    // Signal 0 delivers nothing and just asks whether the process exists. A zombie still exists by
    // that measure, so a successful answer has to be followed by a look at its state.
    if (kill(pid, 0) != 0)
        return true;
    const std::string strStat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or a ")". Searching from the end finds the real closing one: in "12 (a) b) Z 1" the
    // letter sits two places after the last ")". If the process vanished before the read, the text
    // is empty and the answer is false, so a polling caller asks again.
    const size_t nClose = strStat.rfind(')');
    return nClose != std::string::npos && nClose + 2 < strStat.size() && strStat[nClose + 2] == 'Z';
}

class MiningPageTest : public GuiSettingsTest
{
protected:
    void SetUp() override
    {
        GuiSettingsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        strLog = dir.filePath(QStringLiteral("standin.log"));
        qputenv("LUMORA_STANDIN_LOG", strLog.toLocal8Bit());
        // Cleared so that a script named by an earlier test can't steer this one; a test that
        // wants a script calls Script() itself.
        qunsetenv("LUMORA_STANDIN_SCRIPT");
        mapArgs["-minerd"] = LUMORA_STANDIN_MINER;
        mapArgs["-genproclimit"] = "0"; // solo mining starts no thread
    }
    void TearDown() override
    {
        qunsetenv("LUMORA_STANDIN_LOG");
        qunsetenv("LUMORA_STANDIN_SCRIPT");
        // A global flag that solo mining turns on. Resetting it here keeps a test that failed
        // halfway from leaving mining switched on for the next one.
        fGenerateDravels = false;
        GuiSettingsTest::TearDown();
    }

    // Must be called before Press, since the miner inherits the environment as it is when it
    // starts. The temporary stream is destroyed at the end of its statement, which flushes and
    // closes the file before the variable names it.
    void Script(const std::string& strScript)
    {
        const QString strPath = dir.filePath(QStringLiteral("script"));
        std::ofstream(strPath.toStdString()) << strScript;
        qputenv("LUMORA_STANDIN_SCRIPT", strPath.toLocal8Bit());
    }

    // The stand-in's log lines once it wrote them.
    std::vector<std::string> StandinLog()
    {
        std::vector<std::string> vLines;
        // "-P" is the last argument on the miner's command line, so once its line is there, the
        // process id, the death signal and the other arguments are in the log too. Waiting runs
        // the event loop, so the page goes on working meanwhile. On a timeout the lines read so
        // far are returned, which is why callers check the size before indexing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ReadWholeFile(strLog.toStdString()).find("-P\n") != std::string::npos; },
                                    20000));
        std::istringstream stream(ReadWholeFile(strLog.toStdString()));
        for (std::string strLine; std::getline(stream, strLine);)
            vLines.push_back(strLine);
        return vLines;
    }

    // Fills in the pool form. Index 1 of the type box is pool mining, and the values come back in
    // the expected command line: 7 as --scantime, nThreads as --threads, server and port joined
    // into the URL, user and password joined with a colon. Names under .invalid are reserved and
    // never resolve.
    void SetUpPool(MiningPage& page, int nThreads)
    {
        Child<QComboBox>(page, "typeBox")->setCurrentIndex(1);
        Child<QSpinBox>(page, "threadsBox")->setValue(nThreads);
        Child<QSpinBox>(page, "scantimeBox")->setValue(7);
        Child<QLineEdit>(page, "serverLine")->setText(QStringLiteral("pool.invalid"));
        Child<QLineEdit>(page, "portLine")->setText(QStringLiteral("3333"));
        Child<QLineEdit>(page, "usernameLine")->setText(QStringLiteral("alice"));
        Child<QLineEdit>(page, "passwordLine")->setText(QStringLiteral("s3cret"));
    }

    QTemporaryDir dir;
    QString strLog;
};

TEST_F(MiningPageTest, SoloStartAndStopSwitchTheBuiltInMiner)
{
    ClientModel model(nullptr);
    // Declared after the model, so it is destroyed first and the model outlives the page that
    // points to it.
    MiningPage page;
    page.setModel(&model);
    QSignalSpy spy(&model, &ClientModel::miningChanged);
    Press(page);
    EXPECT_TRUE(model.getMiningStarted());
    EXPECT_EQ(model.getMiningType(), ClientModel::MiningSolo);
    EXPECT_EQ(Child<QPushButton>(page, "startButton")->text(), QStringLiteral("Stop Mining"));
    // The type is locked while mining runs, so that the stop that follows applies to the same kind
    // of mining as the start.
    EXPECT_FALSE(Child<QComboBox>(page, "typeBox")->isEnabled());
    Press(page);
    EXPECT_FALSE(model.getMiningStarted());
    EXPECT_FALSE(fGenerateDravels);
    EXPECT_EQ(Child<QPushButton>(page, "startButton")->text(), QStringLiteral("Start Mining"));
    EXPECT_TRUE(Child<QComboBox>(page, "typeBox")->isEnabled());
    EXPECT_EQ(Messages(page), (QStringList{QStringLiteral("Solo mining started!"), QStringLiteral("Solo mining stopped"),
                                           QString()}));
    // An ASSERT because the next two lines index the recorded signals. One signal per press is
    // expected, with the on or off state as its first argument.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
}

TEST_F(MiningPageTest, PoolRunFromCommandLineToTheMinersEnd)
{
    // The script drives the whole run. "part" writes the start of a line without ending it, and
    // after the pause "say" completes it to "thread 1: 16384 hashes, 2.00 khash/s", which must
    // count as one report. Threads "12" and "" must leave the rates alone, and the "JSON protocol"
    // and "HTTP hdr" lines must not count as shares although they carry the share marks. The
    // closing pause separates the last line from the exit.
    Script("say [2026-12-28 10:00:00] thread 0: 16384 hashes, 3.00 khash/s\n"
           "say [2026-12-28 10:00:01] accepted: 1/1 (100.00%), 3.00 khash/s (yay!!!)\n"
           "part [2026-12-28 10:00:02] thread 1: 16384 ha\n"
           "sleep 700\n"
           "say shes, 2.00 khash/s\n"
           "say [2026-12-28 10:00:03] accepted: 1/2 (50.00%), 5.00 khash/s (booooo)\n"
           "say [2026-12-28 10:00:04] LONGPOLL detected new block\n"
           "say [2026-12-28 10:00:05] thread 12: 16384 hashes, 9.00 khash/s\n"
           "say [2026-12-28 10:00:06] thread : 16384 hashes, 9.00 khash/s\n"
           "say [2026-12-28 10:00:07] JSON protocol response: (yay!!!)\n"
           "say [2026-12-28 10:00:08] HTTP hdr: (booooo)\n"
           "say Supported options: (without a stamp)\n"
           "say [2026-12-28 10:00:09] HTTP request failed: timeout\n"
           "say [2026-12-28 10:00:10] JSON-RPC call failed\n"
           "say [2026-12-28 10:00:11] The requested URL returned error: 403\n"
           "say [2026-12-28 10:00:12] Supported options:\n"
           "say [2026-12-28 10:00:13] accepted: 2/3 (66.67%), 5.00 khash/s (yay!!!)\n"
           "sleep 300\n"
           "exit 0\n");
    ClientModel model(nullptr);
    MiningPage page;
    page.setModel(&model);
    SetUpPool(page, 2);
    Child<QCheckBox>(page, "debugCheckBox")->setChecked(true);
    // Created before the press so that the signal of the start itself is recorded; it is the first
    // entry in the rates checked at the end.
    QSignalSpy spy(&model, &ClientModel::miningChanged);
    Press(page);

    const std::vector<std::string> vLog = StandinLog();
    // The log has one argument per line, and here the password must be the real one, since the
    // miner needs it to log in. The line "pdeathsig 9" says that the child asked for signal 9,
    // SIGKILL, on its parent's death.
    const std::vector<std::string> vExpected{
        "pdeathsig 9", "--algo",   "scrypt",     "--scantime", "7",  "--url",     "http://pool.invalid:3333",
        "--userpass",  "alice:s3cret", "--threads", "2",         "--retries", "-1",
        "-P"};
    ASSERT_GE(vLog.size(), 1u);
    // The first line is skipped because it holds the process id, which differs from run to run.
    EXPECT_EQ(std::vector<std::string>(vLog.begin() + 1, vLog.end()), vExpected);

    // Nobody presses stop here: the button must go back to its first text because the script
    // reached "exit 0". The wait also lets the page read all of the miner's output before the rows
    // are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QPushButton>(page, "startButton")->text() == QLatin1String("Start Mining"); },
                                20000))
        << "the miner ends by itself";
    const QStringList rows = Rows(page);
    for (const QString& row : rows)
        EXPECT_FALSE(row.contains(QLatin1String("s3cret"))) << row.toStdString();
    ASSERT_FALSE(rows.isEmpty());
    // With the debug box ticked, the command line is the very first row and has no time stamp. It
    // matches the arguments logged above except for the four stars in place of the password.
    EXPECT_EQ(rows[0], QStringLiteral(LUMORA_STANDIN_MINER) +
                           QStringLiteral(" --algo scrypt --scantime 7 --url http://pool.invalid:3333 --userpass "
                                          "alice:**** --threads 2 --retries -1 -P"));
    // Reports without the debug rows (those hold the miner's own lines).
    QStringList reports;
    // After the stamps are cut off, the miner's own lines still begin with "[" and the command row
    // begins with "/" because the program's path is absolute. What is left are the page's own
    // messages.
    for (const QString& message : Messages(page))
        if (!message.startsWith(QLatin1Char('[')) && !message.startsWith(QLatin1Char('/')))
            reports.append(message);
    EXPECT_EQ(reports, (QStringList{
                           QStringLiteral("The pool password is on the miner's command line: other users of this "
                                          "computer can read it there while mining runs."),
                           QStringLiteral("Mining started!"),
                           QStringLiteral("Share accepted"),
                           QStringLiteral("Share rejected"),
                           QStringLiteral("LONGPOLL detected a new block"),
                           QStringLiteral("Couldn't connect. Please check pool server and port."),
                           QStringLiteral("Couldn't communicate with server. Retrying in 30 seconds."),
                           QStringLiteral("Couldn't connect. Please check your username and password."),
                           QStringLiteral("Miner didn't start properly. Try checking your settings."),
                           QStringLiteral("Share accepted"),
                           QStringLiteral("Mining stopped"),
                           QString(),
                       }));
    // The shares' rows carry the miner's time of day.
    EXPECT_TRUE(rows.contains(QStringLiteral("[10:00:01] - Share accepted")));
    // Four numbers from three shares. Two were accepted in all, one of them after the LONGPOLL
    // line, and the one rejected came before it, so the figures in brackets are the counts since
    // the last new block.
    EXPECT_EQ(Child<QLabel>(page, "shareCount")->text(), QStringLiteral("Accepted: 2 (1) - Rejected: 1 (0)"));
    EXPECT_EQ(Child<QLabel>(page, "mineSpeedLabel")->text(), QStringLiteral("Speed: 5 khash/sec - 2 thread(s)"));

    // The rates handed on: thread 0 alone scaled to two threads, the first
    // share before thread 1 was heard, then both; started and stopped at 0.
    QList<int> rates;
    // A stop is written as -1 so that it can't be mistaken for the start, which reports a rate of
    // 0.
    for (const QList<QVariant>& call : spy)
        rates.append(call.at(0).toBool() ? call.at(1).toInt() : -1);
    // In order: the start; thread 0 at 3.00 khash/s times two threads, 6000; the first share,
    // still 6000; thread 1 heard, 3.00 + 2.00, so 5000; the rejected share and the last accepted
    // one, both 5000; the stop.
    EXPECT_EQ(rates, (QList<int>{0, 6000, 6000, 5000, 5000, 5000, -1}));
    EXPECT_FALSE(model.getMiningStarted());
}

TEST(MinerOutput, LinesAndTheirReading)
{
    // Some rows fix which rule wins when a line fits several: a share mark beats a thread report,
    // and "JSON protocol" or "HTTP hdr" beats a share mark. A line without a leading "[" is
    // ignored whatever it says. A thread number that is missing, negative, too large for an int or
    // not below the limit makes the line plain, while an unreadable rate keeps the report and
    // counts as 0.
    const struct {
        const char* pszLine;
        MinerLine::Kind kind;
        int nThread;
        double dRate;
    } rows[] = {
        {"[2026-12-28 10:00:00] thread 0: 16384 hashes, 2.45 khash/s", MinerLine::ThreadRate, 0, 2.45},
        {"[2026-12-28 10:00:00] thread 11: 16384 hashes, 1.5 khash/s", MinerLine::ThreadRate, 11, 1.5},
        {"[2026-12-28 10:00:00] thread 12: 16384 hashes, 1.5 khash/s", MinerLine::Plain, 0, 0}, // not below 12
        {"[2026-12-28 10:00:00] thread -1: 16384 hashes, 1.5 khash/s", MinerLine::Plain, 0, 0},
        {"[2026-12-28 10:00:00] thread : 16384 hashes, 1.5 khash/s", MinerLine::Plain, 0, 0},
        {"[2026-12-28 10:00:00] thread 3 16384 hashes khash/s", MinerLine::Plain, 0, 0}, // no ","
        {"[2026-12-28 10:00:00] thread 3: 1 hashes, lots khash/s", MinerLine::ThreadRate, 3, 0},
        {"[2026-12-28 10:00:00] thread 3: 1 hashes, nan khash/s", MinerLine::ThreadRate, 3, 0},
        {"[2026-12-28 10:00:00] thread 99999999999: 1, 2 khash/s", MinerLine::Plain, 0, 0},
        {"[x] (yay!!!) thread 0: 1, 2 khash/s", MinerLine::ShareAccepted, 0, 0},
        {"[x] (booooo)", MinerLine::ShareRejected, 0, 0},
        {"[x] LONGPOLL detected new block", MinerLine::NewBlock, 0, 0},
        {"[x] Supported options:", MinerLine::BadOptions, 0, 0},
        {"[x] The requested URL returned error: 403", MinerLine::AuthFailed, 0, 0},
        {"[x] HTTP request failed", MinerLine::ConnectFailed, 0, 0},
        {"[x] JSON-RPC call failed", MinerLine::ProtocolFailed, 0, 0},
        {"[x] JSON protocol (yay!!!)", MinerLine::Ignored, 0, 0},
        {"[x] HTTP hdr (yay!!!)", MinerLine::Ignored, 0, 0},
        {"thread 0: 16384 hashes, 2.45 khash/s", MinerLine::Ignored, 0, 0},
        {"[x] hello", MinerLine::Plain, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszLine);
        // The 12 is the number of threads, so 0 to 11 are accepted; the rows for 11 and 12 test
        // both sides of that edge.
        const MinerLine line = ParseMinerLine(QString::fromUtf8(row.pszLine), 12);
        EXPECT_EQ(line.kind, row.kind);
        EXPECT_EQ(line.nThread, row.nThread);
        // NaN equals nothing, not even itself, so the "nan" row passes just because the parser
        // turns it into 0. A NaN let through would spoil every sum it was added to.
        EXPECT_DOUBLE_EQ(line.dRate, row.dRate);
    }
    EXPECT_EQ(MinerLineTime(QStringLiteral("[2026-12-28 10:11:12] x")), QStringLiteral("10:11:12"));
    EXPECT_EQ(MinerLineTime(QStringLiteral("no stamp")), QString());
}

TEST(MinerOutput, TheSplitterKeepsUnfinishedLinesAndDropsHugeOnes)
{
    MinerOutputSplitter splitter;
    EXPECT_TRUE(splitter.Feed("[a] thread 0: 1 hashes, 2").isEmpty());
    // The tail of the first write is joined to the start of this one. The empty line between the
    // two breaks gives no entry, and "[b]" is held back until its own line break comes.
    EXPECT_EQ(splitter.Feed(".5 khash/s\n\n[b]"), QStringList{QStringLiteral("[a] thread 0: 1 hashes, 2.5 khash/s")});
    // The length is given because a plain C string would end at the zero byte. The text from that
    // byte to the line break is dropped, so the held "[b]" and the "x" give "[b]x", and the next
    // line is read as usual.
    EXPECT_EQ(splitter.Feed(QByteArray("x\0hidden\n[c]\n", 14)), (QStringList{QStringLiteral("[b]x"), QStringLiteral("[c]")}));

    // A line past the limit goes whole, in one piece or many; the next one
    // is read again.
    EXPECT_TRUE(splitter.Feed(QByteArray(MINER_LINE_MAX + 1, 'z')).isEmpty());
    // The limit was already passed, so this piece belongs to the same line and is thrown away too
    // instead of starting a new one.
    EXPECT_TRUE(splitter.Feed(QByteArray(100000, 'z')).isEmpty());
    // The "zz" still belongs to the huge line; its line break ends the skipping, and "[d]" comes
    // through.
    EXPECT_EQ(splitter.Feed("zz\n[d]\n"), QStringList{QStringLiteral("[d]")});
    // A line of exactly the limit is kept, so the limit is inclusive.
    EXPECT_EQ(splitter.Feed(QByteArray(MINER_LINE_MAX, 'k') + "\n").size(), 1);
}

TEST_F(MiningPageTest, TheLogKeepsItsLastRows)
{
    MiningPage page;
    // A hundred rows too many: rows 0 to 99 must fall off the front, which leaves "row 100" to
    // "row 1099" and so fixes the cap at 1000.
    for (int i = 0; i < MINING_LOG_MAX_ROWS + 100; i++)
        page.reportToList(QStringLiteral("row %1").arg(i), 3, QStringLiteral("t"));
    const QStringList rows = Rows(page);
    ASSERT_EQ(rows.size(), MINING_LOG_MAX_ROWS);
    EXPECT_EQ(rows.first(), QStringLiteral("[t] - row 100"));
    EXPECT_EQ(rows.last(), QStringLiteral("[t] - row 1099"));
}

TEST_F(MiningPageTest, AMissingOrRelativeProgramIsReported)
{
    const QString strNotThere = dir.filePath(QStringLiteral("no-such-minerd"));
    // An empty strMinerd removes the setting, so the page has to look for the miner in PATH; a
    // null pszPath leaves PATH as it is. Messages are compared as whole rows, so the last case
    // expects "Mining error" with nothing after it.
    const struct {
        std::string strMinerd;
        const char* pszPath;
        QString strMessage;
    } rows[] = {
        {"standin_miner", nullptr, QStringLiteral("Mining error: -minerd must be an absolute path")},
        {strNotThere.toStdString(), nullptr, QStringLiteral("Mining error: %1 is not a program").arg(strNotThere)},
        {"", ".:tests:relative/bin", QStringLiteral("Mining error")}, // only relative folders: never searched
    };
    const QByteArray savedPath = qgetenv("PATH");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.strMinerd);
        if (row.strMinerd.empty())
            mapArgs.erase("-minerd");
        else
            mapArgs["-minerd"] = row.strMinerd;
        if (row.pszPath != nullptr)
            qputenv("PATH", row.pszPath);
        ClientModel model(nullptr);
        MiningPage page;
        page.setModel(&model);
        SetUpPool(page, 1);
        Press(page);
        // Put back straight after the press, which is when the program is looked up, so that the
        // next case and later tests have the real PATH.
        qputenv("PATH", savedPath);
        EXPECT_TRUE(Messages(page).contains(row.strMessage)) << Messages(page).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Child<QPushButton>(page, "startButton")->text(), QStringLiteral("Start Mining"));
        EXPECT_FALSE(model.getMiningStarted());
    }
}

// Detaching the model (the window does it before the node shuts down)
// kills and reaps the miner; the model hears nothing more.
TEST_F(MiningPageTest, DetachingKillsTheMiner)
{
    ClientModel model(nullptr);
    MiningPage page;
    page.setModel(&model);
    SetUpPool(page, 2);
    Press(page);
    const std::vector<std::string> vLog = StandinLog();
    ASSERT_GE(vLog.size(), 1u);
    // The first log line has the process id after a four-character prefix.
    const pid_t pid = std::stoi(vLog[0].substr(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messages(page).contains(QStringLiteral("Share accepted")); }, 20000));
    // Created after mining began, so that the start isn't counted and zero means silence from the
    // detaching on.
    QSignalSpy spy(&model, &ClientModel::miningChanged);
    page.setModel(nullptr);
    // Checked once, without waiting: the miner must already be dead when setModel returns, because
    // the window goes on to shut the node down.
    EXPECT_TRUE(ProcessGone(pid));
    // Gives late output or exit events of the dead miner time to arrive, so that the zero below
    // covers them too.
    QTest::qWait(600);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(Messages(page).contains(QStringLiteral("Mining stopped")));
}

// A program that dies takes its miner with it (the child's parent-death
// signal), however it dies.
TEST_F(MiningPageTest, AMinerDoesNotOutliveADyingProgram)
{
    // The dying program is this one run again for the test (the statement
    // below runs only there): it names the stand-in's log after its parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The test passes its own process id and the dying program passes its parent's, which is the
    // same number, so both arrive at one file name without passing anything between them. The
    // fixture's folder wouldn't do, as the second run creates a different one.
    auto logFor = [](pid_t parent) {
        return QDir::temp().filePath(QStringLiteral("lumora-standin-death-%1.log").arg(parent)).toStdString();
    };
    const std::string strDeathLog = logFor(getpid());
    std::remove(strDeathLog.c_str());
    // SIGKILL can't be caught, so no destructor or exit handler gets a chance to stop the miner,
    // and just the kernel's parent-death signal is left to do it. The dying program first waits
    // for the complete log, so that the miner is surely running when it goes.
    EXPECT_EXIT(
        {
            const std::string strChildLog = logFor(getppid());
            qputenv("LUMORA_STANDIN_LOG", QByteArray::fromStdString(strChildLog));
            ClientModel model(nullptr);
            auto* page = new MiningPage();
            page->setModel(&model);
            SetUpPool(*page, 1);
            Press(*page);
            (void)QTest::qWaitFor(
                [&] { return ReadWholeFile(strChildLog).find("-P\n") != std::string::npos; }, 20000);
            raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    std::istringstream stream(ReadWholeFile(strDeathLog));
    std::vector<std::string> vLog;
    for (std::string strLine; std::getline(stream, strLine);)
        vLog.push_back(strLine);
    // Removed before the checks, since a failed ASSERT would return and leave the file in the
    // temporary folder.
    std::remove(strDeathLog.c_str());
    ASSERT_GE(vLog.size(), 2u) << "the stand-in never started";
    EXPECT_EQ(vLog[1], "pdeathsig 9");
    const pid_t pid = std::stoi(vLog[0].substr(4));
    // The kill arrives asynchronously and the orphan may stay a zombie until its new parent reaps
    // it, so this polls and ProcessGone accepts that state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000)) << "stand-in " << pid << " still runs";
}

} // namespace
