// Coin URIs: the parser's cases as one table on each network, with the
// rules on amounts, labels, required items and schemes.
#include "gui/coinuri.h"

#include "gui_test_util.h"

#include "crypto/key.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/flags.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixture whose addresses come from fixed hashes encoded under each network's setting. The parser
// reads the global fTestNet, so tests start with it false and the earlier value is put back
// afterwards.
class CoinUriTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fSavedTestNet = fTestNet;
        fTestNet = false;
        // ToString encodes for the network that fTestNet selects at that moment, so the flag must
        // be set before each string is built. The main and test keys share one hash: when the
        // other network refuses one, only the network encoding can be the reason.
        strMainKey = QString::fromStdString(CDravelAddress(CKeyID(uint160(0x1234567))).ToString());
        strMainScript = QString::fromStdString(CDravelAddress(CScriptID(uint160(0x7654321))).ToString());
        fTestNet = true;
        strTestKey = QString::fromStdString(CDravelAddress(CKeyID(uint160(0x1234567))).ToString());
        fTestNet = false;
    }
    void TearDown() override { fTestNet = fSavedTestNet; }

    // One row of the table, filled by position. nAmount counts hundred-millionths of a coin, so
    // 1.5 is 150000000.
    struct Case {
        QString strUri;
        bool fOk;
        QString strAddress;
        QString strLabel;
        qint64 nAmount;
    };

    // Each case through the text form, and through a QUrl when fThroughUrl.
    static void Check(const Case& c, bool fThroughUrl = true)
    {
        SCOPED_TRACE(c.strUri.toStdString());
        // Sentinel values that no case expects. A refused URI must leave all three as they were,
        // while an accepted one must replace them all, even with an empty label and amount 0.
        const SendCoinsRecipient untouched{QStringLiteral("keep"), QStringLiteral("keep"), 77};
        SendCoinsRecipient out = untouched;
        ASSERT_EQ(GUIUtil::parseDravelURI(c.strUri, &out), c.fOk);
        const SendCoinsRecipient expected = c.fOk ? SendCoinsRecipient{c.strAddress, c.strLabel, c.nAmount} : untouched;
        EXPECT_EQ(out.address, expected.address);
        EXPECT_EQ(out.label, expected.label);
        EXPECT_EQ(out.amount, expected.amount);
        // A null recipient asks only for the verdict, which must match the one given with a
        // recipient.
        EXPECT_EQ(GUIUtil::parseDravelURI(c.strUri, nullptr), c.fOk);
        if (fThroughUrl && !c.strUri.startsWith(QLatin1String("lumora://"))) {
            EXPECT_EQ(GUIUtil::parseDravelURI(QUrl(c.strUri, QUrl::TolerantMode), nullptr), c.fOk);
        }
    }

    // The empty address, label and zero are fillers: for a refused case Check compares against the
    // sentinels instead.
    static Case Refused(const QString& strUri) { return {strUri, false, QString(), QString(), 0}; }

    bool fSavedTestNet = false;
    QString strMainKey;
    QString strMainScript;
    QString strTestKey;
};

TEST_F(CoinUriTest, MainNetwork)
{
    const QString A = strMainKey;
    const QString U = QStringLiteral("lumora:") + A;
    QString strBadChecksum = A;
    // Swaps the last character for a different one that is still valid base58, so the refusal
    // comes from the checksum and not from the alphabet.
    strBadChecksum[strBadChecksum.size() - 1] = strBadChecksum.endsWith('z') ? QChar('y') : QChar('z');
    // Whole coins may have ten digits: 9999999999.99999999 gives 999999999999999999, which fits in
    // qint64, and eleven digits are refused. In the address rows, "0OIl" holds just the characters
    // base58 leaves out, and the "%" row percent-encodes the first address character, which must
    // decode back to A.
    const Case cases[] = {
        {U, true, A, "", 0},
        {"lumora:" + strMainScript, true, strMainScript, "", 0},
        {U + "?amount=1.5&label=Shop", true, A, "Shop", 150000000},
        {U + "?amount=", true, A, "", 0},
        {U + "?amount=0.00000001", true, A, "", 1},
        {U + "?amount=9999999999", true, A, "", 999999999900000000},
        {U + "?amount=9999999999.99999999", true, A, "", 999999999999999999},
        // amounts that do not parse reject the URI
        Refused(U + "?amount=1.123456789"),
        Refused(U + "?amount=1.2.3"),
        Refused(U + "?amount=abc"),
        Refused(U + "?amount=1,5"),
        Refused(U + "?amount=99999999999"),
        Refused(U + "?label=Shop&amount=x"),
        // a negative amount is no payment, plain or required
        Refused(U + "?amount=-1"),
        Refused(U + "?req-amount=-0.5"),
        {U + "?amount=-0", true, A, "", 0},
        // required items
        {U + "?req-amount=2", true, A, "", 200000000},
        {U + "?req-label=x", true, A, "x", 0},
        Refused(U + "?req-message=hi"),
        Refused(U + "?req-=1"),
        {U + "?message=hi&foo=1", true, A, "", 0},
        {U + "?Label=Shop&Amount=5", true, A, "", 0}, // names are case-sensitive
        // the last label and the last non-empty amount win
        {U + "?label=a&label=b", true, A, "b", 0},
        {U + "?label=a&label=", true, A, "", 0},
        {U + "?amount=1&amount=2", true, A, "", 200000000},
        {U + "?amount=1&amount=", true, A, "", 100000000},
        // labels are percent-decoded and kept verbatim
        {U + "?label=Caf%C3%A9%20%26%20Bar", true, A, QString::fromUtf8("Caf\xC3\xA9 & Bar"), 0},
        {U + "?label=%3Cb%3Ehi%3C/b%3E%0A", true, A, "<b>hi</b>\n", 0},
        {U + "?label=a+b", true, A, "a+b", 0},
        // addresses
        Refused("lumora:" + strTestKey),
        Refused("lumora:" + strBadChecksum),
        Refused("lumora:0OIl"),
        Refused("lumora:"),
        Refused("lumora:" + A + "/x"),
        {"lumora:%" + QString::number(A.at(0).unicode(), 16) + A.mid(1), true, A, "", 0},
        // schemes
        {"lumora://" + A, true, A, "", 0},
        {"lumora://" + A + "?amount=2&label=x", true, A, "x", 200000000},
        {"LUMORA:" + A, true, A, "", 0}, // the URL parser reports schemes in lower case
        Refused("LUMORA://" + A),        // the "//" form is only rewritten as written
        Refused("http:" + A),
        Refused("lumoranet:" + A),
        Refused(A),
        Refused(""),
    };
    for (const Case& c : cases)
        Check(c);
}

TEST_F(CoinUriTest, TestNetwork)
{
    // The strings were built in SetUp, so this changes how they are judged, not their text.
    // TearDown undoes it.
    fTestNet = true;
    Check({"lumora:" + strTestKey + "?amount=3", true, strTestKey, "", 300000000});
    Check(Refused("lumora:" + strMainKey));
    Check(Refused("lumora:" + strMainScript));
}

} // namespace
