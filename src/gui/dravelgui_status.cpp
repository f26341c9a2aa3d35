// The main window's status bar: connections, the chain's synchronisation,
// mining and the wallet's encryption.
#include "gui/dravelgui.h"

#include "gui/clientmodel.h"
#include "gui/overviewpage.h"
#include "gui/walletmodel.h"

#include <QAction>
#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>

namespace {

// Width and height in pixels of the status icons.
constexpr int STATUSBAR_ICONSIZE = 16;
// A best block older than this (seconds) counts as catching up.
constexpr qint64 CATCHING_UP_AGE = 90 * 60;

// Takes a resource path and returns its icon at status bar size; the setters below use it for
// their still images.
QPixmap StatusIcon(const char* pszName)
{
    return QIcon(QString::fromLatin1(pszName)).pixmap(STATUSBAR_ICONSIZE, STATUSBAR_ICONSIZE);
}

} // namespace

// The icon shows a range and the tooltip the exact number: 3 connections give connect_1, 4 give
// connect_2, 7 to 9 give connect_3. The initial connect_4 remains for 10 and more, and for a
// negative count, which matches no branch.
void DravelGUI::setNumConnections(int count)
{
    const char* pszIcon = ":/icons/connect_4";
    if (count == 0)
        pszIcon = ":/icons/connect_0";
    else if (count > 0 && count <= 3)
        pszIcon = ":/icons/connect_1";
    else if (count > 3 && count <= 6)
        pszIcon = ":/icons/connect_2";
    else if (count > 6 && count <= 9)
        pszIcon = ":/icons/connect_3";
    labelConnectionsIcon->setPixmap(StatusIcon(pszIcon));
    labelConnectionsIcon->setToolTip(tr("%n active connection(s) to Lumora network", "", count));
}

// Updates the progress bar, the sync icon and the overview page's warning together. With no client
// model or no connections it hides the progress widgets and returns, leaving the icon, the
// tooltips and the warning as they were.
void DravelGUI::setNumBlocks(int count, int nTotalBlocks)
{
    if (clientModel == nullptr || clientModel->getNumConnections() == 0) {
        progressBarLabel->setVisible(false);
        progressBar->setVisible(false);
        return;
    }

    const QString strStatusBarWarnings = clientModel->getStatusBarWarnings();
    QString tooltip;
    if (count < nTotalBlocks) {
        const int nRemainingBlocks = nTotalBlocks - count;
        // The height as a share of the peers' height: 150000 of 200000 is 150000 / 2000, shown as
        // 75.00%. Within this branch a count of zero or more means nTotalBlocks is at least 1, so
        // the divisor is not zero.
        const float nPercentageDone = count / (nTotalBlocks * 0.01f);
        // A warning takes over the label and hides the bar, so the two texts never compete for the
        // space.
        if (strStatusBarWarnings.isEmpty()) {
            progressBarLabel->setText(tr("Synchronizing with network..."));
            progressBarLabel->setVisible(true);
            progressBar->setFormat(tr("~%n block(s) remaining", "", nRemainingBlocks));
            progressBar->setMaximum(nTotalBlocks);
            progressBar->setValue(count);
            progressBar->setVisible(true);
        } else {
            progressBarLabel->setText(strStatusBarWarnings);
            progressBarLabel->setVisible(true);
            progressBar->setVisible(false);
        }
        tooltip = tr("Downloaded %1 of %2 blocks of transaction history (%3% done).")
                      .arg(count)
                      .arg(nTotalBlocks)
                      .arg(nPercentageDone, 0, 'f', 2);
    } else {
        if (strStatusBarWarnings.isEmpty()) {
            progressBarLabel->setVisible(false);
        } else {
            progressBarLabel->setText(strStatusBarWarnings);
            progressBarLabel->setVisible(true);
        }
        progressBar->setVisible(false);
        tooltip = tr("Downloaded %1 blocks of transaction history.").arg(count);
    }
    // The tooltip grows from the inside out: the difficulty goes before the block count, the sync
    // state goes before both below, and the block's age is appended at the end.
    tooltip = tr("Difficulty %1.").arg(clientModel->GetDifficulty(), 0, 'g', 6) + QStringLiteral("<br>") + tooltip;

    // Zero or negative when the block's time is not behind the local clock, and then no age is
    // shown. The divisions round down, so 119 seconds read as 1 minute.
    const qint64 secs = clientModel->getLastBlockDate().secsTo(QDateTime::currentDateTime());
    QString text;
    if (secs <= 0)
        text = QString();
    else if (secs < 60)
        text = tr("%n second(s) ago", "", static_cast<int>(secs));
    else if (secs < 60 * 60)
        text = tr("%n minute(s) ago", "", static_cast<int>(secs / 60));
    else if (secs < 24 * 60 * 60)
        text = tr("%n hour(s) ago", "", static_cast<int>(secs / (60 * 60)));
    else
        text = tr("%n day(s) ago", "", static_cast<int>(secs / (60 * 60 * 24)));

    // Either condition is enough. At the peers' full height a last block 5399 seconds old still
    // counts as up to date, while 5400 seconds, 90 minutes, means catching up.
    if (count < nTotalBlocks || secs >= CATCHING_UP_AGE) {
        tooltip = tr("Catching up...") + QStringLiteral("<br>") + tooltip;
        // A label shows either a movie or a pixmap, so the movie is set again each time in case
        // the synced icon replaced it. Starting a movie that already runs changes nothing.
        labelBlocksIcon->setMovie(syncIconMovie);
        syncIconMovie->start();
        overviewPage->showOutOfSyncWarning(true);
    } else {
        tooltip = tr("Up to date") + QStringLiteral(".<br>") + tooltip;
        labelBlocksIcon->setPixmap(StatusIcon(":/icons/synced"));
        overviewPage->showOutOfSyncWarning(false);
    }

    if (!text.isEmpty())
        tooltip += QStringLiteral("<br>") + tr("Last received block was generated %1.").arg(text);

    // Keeps each line from wrapping; the explicit breaks still apply.
    tooltip = QStringLiteral("<nobr>") + tooltip + QStringLiteral("</nobr>");
    labelBlocksIcon->setToolTip(tooltip);
    progressBarLabel->setToolTip(tooltip);
    progressBar->setToolTip(tooltip);
}

// The hash rate is used only while mining is true, so callers may pass 0 otherwise.
void DravelGUI::setMining(bool mining, int hashrate)
{
    if (mining) {
        labelMiningIcon->setPixmap(StatusIcon(":/icons/mining_active"));
        labelMiningIcon->setToolTip(tr("Mine Lumoras at %1 hashes per second").arg(hashrate));
    } else {
        labelMiningIcon->setPixmap(StatusIcon(":/icons/mining_inactive"));
        labelMiningIcon->setToolTip(tr("Not mining Lumoras"));
    }
}

// Sets the lock icon and the two wallet actions together. Encrypting is offered only for an
// unencrypted wallet and changing the passphrase only for an encrypted one. setChecked does not
// emit triggered, so encryptWallet is not started from here.
void DravelGUI::setEncryptionStatus(int status)
{
    switch (status) {
    case WalletModel::StatusUnencrypted:
        labelEncryptionIcon->hide();
        encryptWalletAction->setChecked(false);
        changePassphraseAction->setEnabled(false);
        encryptWalletAction->setEnabled(true);
        break;
    case WalletModel::StatusUnlocked:
    case WalletModel::StatusLocked: {
        const bool fLocked = status == WalletModel::StatusLocked;
        labelEncryptionIcon->show();
        labelEncryptionIcon->setPixmap(StatusIcon(fLocked ? ":/icons/lock_closed" : ":/icons/lock_open"));
        labelEncryptionIcon->setToolTip(fLocked ? tr("Wallet is <b>encrypted</b> and currently <b>locked</b>")
                                                : tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
        encryptWalletAction->setChecked(true);
        changePassphraseAction->setEnabled(true);
        encryptWalletAction->setEnabled(false);
        break;
    }
    // An unknown status leaves the icon and the actions as they were.
    default:
        break;
    }
}
