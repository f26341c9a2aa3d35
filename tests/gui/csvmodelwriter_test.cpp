// The CSV export: the file byte for byte, quoting, the formula guard, a
// failed write that leaves the older file whole, and the data directory's
// wallet, database and block files refused under any name.
#include "gui/csvmodelwriter.h"

#include "debug_log_fixture.h"
#include "gui_test_util.h"

#include "util/args.h"
#include "wallet/wallet.h"

#include <QDateTime>
#include <QDir>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int ROLE_CONFIRMED = Qt::UserRole + 7;
constexpr int ROLE_DATE = Qt::UserRole + 1;

class CSVModelWriterTest : public DebugLogTest
{
protected:
    QString Target(const std::string& name) const { return QString::fromStdString((m_dir / name).string()); }

    // One column "Text" of the model's column 0 in the edit role.
    static bool WriteTexts(const QString& filename, const QStringList& texts)
    {
        QStandardItemModel model;
        for (const QString& text : texts)
            model.appendRow(new QStandardItem(text));
        CSVModelWriter writer(filename);
        writer.setModel(&model);
        writer.addColumn(QStringLiteral("Text"), 0, Qt::EditRole);
        return writer.write();
    }

    // The names of the entries of dir.
    static std::vector<std::string> Entries(const std::filesystem::path& dir)
    {
        std::vector<std::string> v;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            v.push_back(entry.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(CSVModelWriterTest, HeaderAndRecordsByteForByte)
{
    QStandardItemModel model(2, 3);
    const QDateTime local(QDate(2013, 5, 1), QTime(10, 15, 0, 250));
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    model.setData(model.index(0, 0), true, ROLE_CONFIRMED);
    model.setData(model.index(0, 0), local, ROLE_DATE);
    model.setData(model.index(0, 1), QStringLiteral("say \"hi\", then\nleave"));
    model.setData(model.index(0, 2), QStringLiteral("-1.50000000"));
    model.setData(model.index(1, 0), false, ROLE_CONFIRMED);
    model.setData(model.index(1, 0), utc, ROLE_DATE);
    model.setData(model.index(1, 1), QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"));
    model.setData(model.index(1, 2), 12345);

    CSVModelWriter writer(Target("history.csv"));
    writer.setModel(&model);
    writer.addColumn(QStringLiteral("Confirmed"), 0, ROLE_CONFIRMED);
    writer.addColumn(QStringLiteral("Date"), 0, ROLE_DATE);
    writer.addColumn(QStringLiteral("Label"), 1, Qt::EditRole);
    writer.addColumn(QStringLiteral("Amount"), 2, Qt::EditRole);
    writer.addColumn(QStringLiteral("Nothing"), 2, Qt::UserRole + 30); // invalid value
    writer.addColumn(QStringLiteral("Beyond"), 9, Qt::EditRole);       // no such column
    ASSERT_TRUE(writer.write());

    const std::string strUtcAsLocal = utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString();
    EXPECT_EQ(ReadFile(m_dir / "history.csv"),
              "\"Confirmed\",\"Date\",\"Label\",\"Amount\",\"Nothing\",\"Beyond\"\n"
              "\"true\",\"2013-05-01T10:15:00\",\"say \"\"hi\"\", then\nleave\",\"-1.50000000\",\"\",\"\"\n"
              "\"false\",\"" +
                  strUtcAsLocal + "\",\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\",\"12345\",\"\",\"\"\n");

    // Without a model, and with an empty one: the header only.
    CSVModelWriter bare(Target("bare.csv"));
    bare.addColumn(QStringLiteral("Label"), 0, Qt::EditRole);
    bare.addColumn(QStringLiteral("Address"), 1, Qt::EditRole);
    ASSERT_TRUE(bare.write());
    EXPECT_EQ(ReadFile(m_dir / "bare.csv"), "\"Label\",\"Address\"\n");
    EXPECT_TRUE(WriteTexts(Target("empty.csv"), {}));
    EXPECT_EQ(ReadFile(m_dir / "empty.csv"), "\"Text\"\n");
}

// Fields a spreadsheet would run get an apostrophe inside their quotes;
// plain decimal numbers and everything else stay as they are.
TEST_F(CSVModelWriterTest, FormulaFieldsAreGuarded)
{
    const struct {
        QString text;
        std::string field;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1+1", "\"'+1+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"\rcmd", "\"'\rcmd\""},
        {"-", "\"'-\""},
        {"-.", "\"'-.\""},
        {"-1.2.3", "\"'-1.2.3\""},
        {"-1e5", "\"'-1e5\""},
        {"+5", "\"'+5\""},
        {"-\xd9\xa3", "\"'-\xd9\xa3\""}, // an Arabic-Indic digit is no plain digit
        {"-1.50", "\"-1.50\""},
        {"-2", "\"-2\""},
        {"-.5", "\"-.5\""},
        {"-7.", "\"-7.\""},
        {"1.5", "\"1.5\""},
        {"a=b", "\"a=b\""},
        {" =x", "\" =x\""},
        {"", "\"\""},
    };
    QStringList texts;
    std::string strExpected = "\"Text\"\n";
    for (const auto& c : cases) {
        texts << c.text;
        strExpected += c.field + "\n";
    }
    ASSERT_TRUE(WriteTexts(Target("guard.csv"), texts));
    EXPECT_EQ(ReadFile(m_dir / "guard.csv"), strExpected);

    // Titles are fields too.
    CSVModelWriter writer(Target("title.csv"));
    writer.addColumn(QStringLiteral("=Title"), 0, Qt::EditRole);
    ASSERT_TRUE(writer.write());
    EXPECT_EQ(ReadFile(m_dir / "title.csv"), "\"'=Title\"\n");
}

// The file grows past the process's file-size limit halfway: the write
// reports failure and the file that was there stays whole, with no
// temporary file left beside it.
TEST_F(CSVModelWriterTest, AFailedWriteKeepsTheOlderFile)
{
    const std::filesystem::path dir = m_dir / "exports";
    std::filesystem::create_directory(dir);
    const QString target = QString::fromStdString((dir / "history.csv").string());
    WriteFile(dir / "history.csv", "\"Text\"\n\"older\"\n");

    QStringList texts;
    for (int i = 0; i < 2000; i++)
        texts << QString(100, QLatin1Char('x'));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    const auto pfnSaved = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool fWritten = WriteTexts(target, texts);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, pfnSaved);

    EXPECT_FALSE(fWritten);
    EXPECT_EQ(ReadFile(dir / "history.csv"), "\"Text\"\n\"older\"\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"history.csv"});

    // The same export within the limit replaces it.
    texts.resize(10);
    ASSERT_TRUE(WriteTexts(target, texts));
    EXPECT_EQ(ReadFile(dir / "history.csv").size(), 7u + 10 * 103);
}

TEST_F(CSVModelWriterTest, TargetsThatCannotBeWritten)
{
    EXPECT_FALSE(WriteTexts(Target("absent/history.csv"), {"a"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "absent"));
    std::filesystem::create_directory(m_dir / "folder.csv");
    EXPECT_FALSE(WriteTexts(Target("folder.csv"), {"a"}));
    EXPECT_FALSE(WriteTexts(QString(), {"a"}));

    if (geteuid() != 0) { // root writes into read-only folders
        const std::filesystem::path dir = m_dir / "readonly";
        std::filesystem::create_directory(dir);
        WriteFile(dir / "history.csv", "older");
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(WriteTexts(QString::fromStdString((dir / "history.csv").string()), {"a"}));
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadFile(dir / "history.csv"), "older");
    }
}

// The data directory's wallet, block index, block files and database logs
// are refused by their own names, through links and by other paths; any
// other file there, or beside them, is written.
TEST_F(CSVModelWriterTest, DataFilesAreRefusedUnderAnyName)
{
    const std::filesystem::path net = m_dir / "testnet3";
    std::filesystem::create_directories(m_dir / "database");
    std::filesystem::create_directories(net / "database");
    const std::vector<std::filesystem::path> vData = {
        m_dir / "wallet.dat",       m_dir / "blkindex.dat",         m_dir / "blk0001.dat",
        m_dir / "blk10000.dat",     m_dir / "database/log.0000000001", m_dir / "__db.001",
        m_dir / "mine.dat",         net / "wallet.dat",              net / "blk0002.dat",
        net / "database/log.0000000007",
    };
    for (const auto& path : vData)
        WriteFile(path, "precious " + path.filename().string());
    std::filesystem::create_symlink(m_dir / "wallet.dat", m_dir / "wallet-link.csv");
    std::filesystem::create_hard_link(m_dir / "blk0001.dat", m_dir / "copy.csv");

    CWallet wallet("mine.dat");
    pwalletMain = &wallet;
    mapArgs["-testnet"] = "1";
    ClearDatadirCache();

    std::vector<QString> vRefused;
    for (const auto& path : vData)
        vRefused.push_back(QString::fromStdString(path.string()));
    vRefused.push_back(Target("wallet-link.csv"));
    vRefused.push_back(Target("copy.csv"));
    vRefused.push_back(Target("database/../wallet.dat"));
    vRefused.push_back(Target("./blkindex.dat"));
    for (const QString& target : vRefused) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_FALSE(WriteTexts(target, {"a"}));
    }
    pwalletMain = nullptr;

    for (const auto& path : vData)
        EXPECT_EQ(ReadFile(path), "precious " + path.filename().string()) << path;
    EXPECT_EQ(ReadFile(m_dir / "copy.csv"), "precious blk0001.dat");

    for (const char* name : {"history.csv", "wallet.dat.csv", "blk001.dat", "peers.dat", "debug.log"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WriteTexts(Target(name), {"a"}));
        EXPECT_EQ(ReadFile(m_dir / name), "\"Text\"\n\"a\"\n");
    }
}

} // namespace
