// The details page: the status line and its broadcast note, the lines of a
// payment to oneself, mined coins at their three stages, texts from the
// wallet shown literally, and the page of a garbled transaction.
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_tx_fixture.h"

#include "gui/transactiondesc.h"
#include "util/amount.h"
#include "util/flags.h"
#include "util/time.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Amounts are int64_t counts of the smallest unit, 100000000 to the coin, so 0.001 coins is COIN /
// 1000.
constexpr int64_t COIN = 100000000;

// Each test builds a wallet transaction, puts it in place with Store and hands the returned hash
// to Page or Status, which format it through TransactionDesc. The clock is mocked, so ages are
// exact to the second.
class TransactionDescTest : public WalletTxTest
{
protected:
    static constexpr int64_t NOW = 1700000000;

    // Pins the clock at NOW once the base fixture is up. A test that moves the clock has to put it
    // back before it asks for a page or a status, or the ages come out wrong.
    void SetUp() override
    {
        WalletTxTest::SetUp();
        SetMockTime(NOW);
    }

    QString Page(const uint256& hash)
    {
        // Both locks stay held while toHTML works on a reference into mapWallet, with cs_main
        // taken first. at() throws for a hash the wallet does not hold, so Store has to come
        // before.
        LOCK2(cs_main, Wallet().cs_walletData);
        return TransactionDesc::toHTML(&Wallet(), Wallet().mapWallet.at(hash));
    }

    QString Status(const uint256& hash)
    {
        LOCK2(cs_main, Wallet().cs_walletData);
        return TransactionDesc::FormatTxStatus(Wallet().mapWallet.at(hash));
    }

    // The requests of the transaction and of its block.
    void SetRequests(const uint256& hash, int nRequests)
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapRequestCounts[hash] = nRequests;
        // Only a transaction in a block has a second count to set; a zero hashBlock means there is
        // no block to file it under.
        const uint256 hashBlock = Wallet().mapWallet.at(hash).hashBlock;
        if (hashBlock != 0)
            Wallet().mapRequestCounts[hashBlock] = nRequests;
    }

    static QString PlainText(const QString& html)
    {
        // Reads the page back through Qt's own HTML parser. Escaped text returns as it was stored,
        // while a tag that slipped through would be consumed as markup and be missing from the
        // result.
        QTextDocument doc;
        doc.setHtml(html);
        return doc.toPlainText();
    }
};

TEST_F(TransactionDescTest, StatusLine)
{
    // Six confirmations are the first depth shown as a plain count. The offline limit is strict:
    // 120 seconds with no request still reads unconfirmed, 121 seconds reads offline, and that
    // wins even at depth 8.
    struct Case
    {
        const char* pszCase;
        int nDepth;
        int nRequests;
        int64_t nAge;
        const char* pszStatus;
    } const cases[] = {
        {"depth 5", 5, 1, 0, "5/unconfirmed"},
        {"depth 6", 6, 1, 0, "6 confirmations"},
        {"in no block", 0, 1, 0, "0/unconfirmed"},
        {"120 s unasked", 3, 0, 120, "3/unconfirmed"},
        {"121 s unasked", 8, 0, 121, "8/offline"},
        {"no block, 121 s unasked", 0, 0, 121, "0/offline"},
    };
    unsigned int nUnique = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // The running number keeps the transactions apart; with equal outputs and no such
        // difference they would share one hash and one wallet entry.
        CWalletTx wtx(&Wallet(), Funding({{COIN, PayTo(0)}}, ++nUnique));
        if (c.nDepth > 0)
            Confirm({&wtx}, c.nDepth);
        // The clock is set back just for Store, so that the receive time becomes NOW - nAge, and
        // is then restored so that the status sees that age.
        SetMockTime(NOW - c.nAge);
        const uint256 hash = Store(wtx);
        SetMockTime(NOW);
        SetRequests(hash, c.nRequests);
        EXPECT_EQ(Status(hash), QString::fromUtf8(c.pszStatus));
    }

    // Open until a height: the blocks still to come (the table shows the same).
    CTransaction tx = Funding({{COIN, PayTo(0)}}, 100);
    tx.nLockTime = 150;
    // A lock time counts only if some input has a sequence below the maximum. With the tip at
    // height 99 the result is 150 + 1 - 99 = 52.
    tx.vin[0].nSequence = 0;
    EXPECT_EQ(Status(Store(CWalletTx(&Wallet(), tx))), QStringLiteral("Open for 52 block(s)"));
}

TEST_F(TransactionDescTest, BroadcastNoteAndDate)
{
    const uint256 hash = Store(CWalletTx(&Wallet(), Funding({{COIN, PayTo(0)}}, 1)));
    // One transaction in no block goes through all three counts. For -1 the expected text has the
    // line break right after the status, which shows that no note was added.
    const struct
    {
        int nRequests;
        const char* pszNote;
    } cases[] = {{0, ", has not been successfully broadcast yet<br>"},
                 {3, ", broadcast through 3 node(s)<br>"},
                 {-1, "/unconfirmed<br>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nRequests);
        SetRequests(hash, c.nRequests);
        EXPECT_TRUE(Page(hash).contains(QString::fromUtf8(c.pszNote))) << Page(hash).toStdString();
    }
    {
        // The inner block releases the wallet lock before Page runs, since Page takes cs_main
        // first and holding the wallet lock here would reverse that order.
        LOCK(Wallet().cs_walletData);
        Wallet().mapWallet.at(hash).nReceivedTime = 0;
    }
    EXPECT_TRUE(Page(hash).contains(QStringLiteral("<b>Date:</b> <br>")));
}

// One own output of 5.001 coins paid as 1 coin to a labelled own address
// and 4 coins of change.
TEST_F(TransactionDescTest, PaymentToYourselfLines)
{
    const uint256 hashIn = Store(CWalletTx(&Wallet(), Funding({{5 * COIN + COIN / 1000, PayTo(0)}}, 1)));
    // The address book entry is what tells the payment from the change: output 0 has a name,
    // output 1 has none.
    ASSERT_TRUE(Wallet().SetAddressBookName(Dest(1), "Savings"));
    const uint256 hash = Store(CWalletTx(&Wallet(), Spending({COutPoint(hashIn, 0)}, {{COIN, PayTo(1)}, {4 * COIN, PayTo(2)}})));
    const QString page = Page(hash);
    // The two literals join into one string, so the four lines have to follow each other without a
    // gap. Debit leaves out change and fee: 5.001 - 4 - 0.001 = 1.00, and the net amount is just
    // the fee.
    for (const char* pszLine : {"<b>Debit:</b> -1.00 LUMR<br><b>Credit:</b> 1.00 LUMR<br>"
                                "<b>Transaction fee:</b> -0.001 LUMR<br><b>Net amount:</b> -0.001 LUMR<br>"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(pszLine))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Transaction ID:</b> ") + QString::fromStdString(hash.GetHex())));
}

TEST_F(TransactionDescTest, MinedCoinsAtTheirStages)
{
    CWalletTx wtxOut(&Wallet(), Coinbase(50 * COIN, 0, 1));
    CWalletTx wtx10(&Wallet(), Coinbase(50 * COIN, 0, 2));
    // Confirm works on the wallet transaction itself, so it has to run before Store. At depth 10
    // of the 50 needed, 40 blocks remain; at depth 60 none do.
    Confirm({&wtx10}, 10);
    CWalletTx wtx60(&Wallet(), Coinbase(50 * COIN, 0, 3));
    Confirm({&wtx60}, 60);
    const struct
    {
        uint256 hash;
        const char* pszCredit;
    } cases[] = {
        {Store(wtxOut), "<b>Credit:</b> (not accepted)<br>"},
        {Store(wtx10), "<b>Credit:</b> 50.00 LUMR (matures in 40 more block(s))<br>"},
        {Store(wtx60), "<b>Credit:</b> 50.00 LUMR<br>"},
    };
    for (const auto& c : cases) {
        const QString page = Page(c.hash);
        EXPECT_TRUE(page.contains(QStringLiteral("<b>Source:</b> Generated<br>"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.pszCredit))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("must mature 90 blocks"))) << page.toStdString();
    }

    // With -debug the mined transaction's input list is empty.
    fDebug = true;
    // fDebug is a global, so it is switched back before the expectation and later tests get their
    // pages without the debug part.
    const QString page = Page(cases[1].hash);
    fDebug = false;
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Inputs:</b><ul></ul>"))) << page.toStdString();
}

TEST_F(TransactionDescTest, TextsFromTheWalletReadBackLiterally)
{
    const std::string strMarkup = "<b>bold</b> & <a href='x'>link</a>";
    const uint256 hashIn = Store(CWalletTx(&Wallet(), Funding({{3 * COIN, PayTo(0)}}, 1)));
    ASSERT_TRUE(Wallet().SetAddressBookName(Dest(0), strMarkup));
    CWalletTx wtx(&Wallet(), Spending({COutPoint(hashIn, 0)}, {{COIN, PayToForeign()}}));
    // Each text starts with its field's name, so one field that reads back correctly cannot stand
    // in for another that does not.
    wtx.mapTxValues["from"] = "from " + strMarkup;
    wtx.mapTxValues["to"] = "to " + strMarkup;
    wtx.mapTxValues["message"] = "message " + strMarkup + "\nsecond line";
    wtx.mapTxValues["comment"] = "comment " + strMarkup;
    const QString page = Page(Store(wtx));
    // The raw string must not occur anywhere in the page source, while the plain text below must
    // contain it in full for each of the four fields.
    EXPECT_FALSE(page.contains(QString::fromStdString(strMarkup))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("second line"))) << page.toStdString();
    const QString text = PlainText(page);
    for (const char* pszPart : {"from ", "to ", "message ", "comment "})
        EXPECT_TRUE(text.contains(QString::fromUtf8(pszPart) + QString::fromStdString(strMarkup)))
            << pszPart << "\n" << text.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp;<br>\nsecond line")) ||
                page.contains(QStringLiteral("link&lt;/a&gt;<br>\nsecond line")))
        << page.toStdString();

    // Invalid UTF-8 in a stored value never becomes markup either.
    CWalletTx wtxBad(&Wallet(), Funding({{COIN, PayTo(1)}}, 2));
    // The explicit length covers 1 + 8 + 1 = 10 bytes. The bytes 0xff and 0xfe cannot occur in
    // valid UTF-8, so the tag sits between two undecodable bytes.
    wtxBad.mapTxValues["from"] = std::string("\xff<script>\xfe", 10);
    const QString pageBad = Page(Store(wtxBad));
    EXPECT_FALSE(pageBad.contains(QStringLiteral("<script>")));
}

TEST_F(TransactionDescTest, GarbledTransactionNamesTheError)
{
    // Each output alone is within range, but their sum is twice MAX_AMOUNT. The page then has to
    // carry the error text and still name the transaction by its hash.
    const uint256 hash = Store(CWalletTx(&Wallet(), Funding({{MAX_AMOUNT, PayTo(0)}, {MAX_AMOUNT, PayTo(1)}}, 1)));
    const QString page = Page(hash);
    EXPECT_TRUE(page.contains(QStringLiteral("value out of range"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromStdString(hash.GetHex())));
}

} // namespace
