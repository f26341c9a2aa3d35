/*
 * Gives the desktop cached readings of the node and turns changes in them into Qt signals. The
 * getters that need a node lock try it, refresh the stored value if they got it, and return the
 * stored value either way. The poll timer compares heights and hash rate with the previous tick,
 * while connection counts come from a node thread through the gate and a queued call. setMining
 * switches the built-in miner and records the state that the timer reports.
 */
#include "gui/clientmodel.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/status.h"
#include "hub/ui_interface.h"
#include "mining/miner.h"
#include "net/peer.h"
#include "rpc/util.h"
#include "util/flags.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <QMetaObject>
#include <QTimer>

const int64_t nClientStartupTime = GetTime();

namespace {

constexpr int POLL_INTERVAL_MS = 500;

// Block counts are polled (updateTimer).
void NotifyBlocksChanged(ClientModel*)
{
}

// On the socket-handler thread: posts the count to the model.
void NotifyNumConnectionsChanged(ClientModel* clientModel, int newNumConnections)
{
    // The queued call runs later in the model's event loop, so the node thread never writes the
    // model's fields. The slot is looked up by name at run time: renaming it means changing this
    // string too.
    QMetaObject::invokeMethod(clientModel, "updateNumConnections", Qt::QueuedConnection,
                              Q_ARG(int, newNumConnections));
}

} // namespace

// miningStarted begins as fGenerateDravels, so if mining is already switched on, a first solo call
// to setMining with true sees no change and does not start it again.
ClientModel::ClientModel(OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), optionsModel(optionsModelIn), miningStarted(fGenerateDravels),
      coreGate(std::make_shared<HandlerGate<ClientModel>>(this))
{
    pollTimer = new QTimer(this);
    pollTimer->setInterval(POLL_INTERVAL_MS);
    connect(pollTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    pollTimer->start();
    subscribeToCoreSignals();
}

ClientModel::~ClientModel()
{
    unsubscribeFromCoreSignals();
}

int ClientModel::getNumConnections() const
{
    TRY_LOCK(cs_vNodes, lockNodes);
    if (lockNodes)
        lastNumConnections = static_cast<int>(vNodes.size());
    return lastNumConnections;
}

int ClientModel::getNumBlocks() const
{
    TRY_LOCK(cs_main, lockMain);
    if (lockMain)
        lastNumBlocks = nBestHeight;
    return lastNumBlocks;
}

int ClientModel::getNumBlocksAtStartup()
{
    // -1 marks a height not yet taken. The first caller fixes the value, so the moment of that
    // call decides what counts as startup.
    if (numBlocksAtStartup == -1)
        numBlocksAtStartup = getNumBlocks();
    return numBlocksAtStartup;
}

int ClientModel::getNumBlocksOfPeers() const
{
    TRY_LOCK(cs_main, lockMain);
    if (lockMain)
        lastNumBlocksOfPeers = GetNumBlocksOfPeers();
    return lastNumBlocksOfPeers;
}

double ClientModel::GetDifficulty() const
{
    TRY_LOCK(cs_main, lockMain);
    // The leading :: picks the global function; without it the name would resolve to this member,
    // which takes no argument.
    if (lockMain)
        lastDifficulty = pindexBest != nullptr ? ::GetDifficulty(pindexBest) : 1.0;
    return lastDifficulty;
}

QDateTime ClientModel::getLastBlockDate() const
{
    TRY_LOCK(cs_main, lockMain);
    // Without a best block the earlier time stays; at first that is 0, shown as 1 January 1970.
    if (lockMain && pindexBest != nullptr)
        lastBestTime = pindexBest->GetBlockTime();
    return QDateTime::fromSecsSinceEpoch(lastBestTime, Qt::UTC);
}

bool ClientModel::isTestNet() const
{
    return fTestNet;
}

bool ClientModel::inInitialBlockDownload() const
{
    TRY_LOCK(cs_main, lockMain);
    if (lockMain)
        lastInitialBlockDownload = IsInitialBlockDownload();
    return lastInitialBlockDownload;
}

QString ClientModel::getStatusBarWarnings() const
{
    TRY_LOCK(cs_main, lockMain);
    if (lockMain)
        lastStatusBarWarnings = QString::fromStdString(GetWarnings("statusbar"));
    return lastStatusBarWarnings;
}

int ClientModel::getHashrate() const
{
    // A window opened exactly 8000 ms ago still counts; at 8001 ms the rate reads 0.
    if (HashMeterNowMillis() - nHPSTimerStart > HASHRATE_WINDOW_AGE_MS)
        return 0;
    return static_cast<int>(dHashesPerSec);
}

QString ClientModel::formatFullVersion() const
{
    return QString::fromStdString(FormatFullVersion());
}

QString ClientModel::formatBuildDate() const
{
    return QString::fromStdString(CLIENT_DATE);
}

QString ClientModel::clientName() const
{
    return QString::fromStdString(CLIENT_NAME);
}

QString ClientModel::formatClientStartupTime() const
{
    return QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(nClientStartupTime)).toString(Qt::TextDate);
}

void ClientModel::setMining(MiningType type, bool mining, int, int hashrate)
{
    // The comparison needs the old miningStarted, so the new state is stored only afterwards.
    // Repeating the same solo state emits the signal but leaves the miner alone.
    if (type == MiningSolo && mining != miningStarted)
        GenerateDravels(mining, pwalletMain);
    miningType = type;
    miningStarted = mining;
    Q_EMIT miningChanged(mining, hashrate);
}

void ClientModel::updateTimer()
{
    const int newNumBlocks = getNumBlocks();
    const int newNumBlocksOfPeers = getNumBlocksOfPeers();
    // Going from 100 to 101 blocks with peers still at 120 emits (101, 120). While cs_main is busy
    // both getters repeat their last values, so no false change appears.
    if (newNumBlocks != cachedNumBlocks || newNumBlocksOfPeers != cachedNumBlocksOfPeers)
        Q_EMIT numBlocksChanged(newNumBlocks, newNumBlocksOfPeers);
    cachedNumBlocks = newNumBlocks;
    cachedNumBlocksOfPeers = newNumBlocksOfPeers;

    if (miningType == MiningSolo) {
        // The rate falls to 0 by age alone, which counts as a change, so listeners hear of it at
        // the next tick.
        const int newHashrate = getHashrate();
        if (newHashrate != cachedHashrate)
            Q_EMIT miningChanged(miningStarted, newHashrate);
        cachedHashrate = newHashrate;
    }
}

void ClientModel::updateNumConnections(int numConnections)
{
    // Stored before the signal, so a slot that calls getNumConnections while cs_vNodes is busy
    // gets the new count.
    lastNumConnections = numConnections;
    Q_EMIT numConnectionsChanged(numConnections);
}

void ClientModel::subscribeToCoreSignals()
{
    // The lambdas hold the shared gate and not this, so the gate object stays alive for a call
    // still under way on a node thread.
    std::shared_ptr<HandlerGate<ClientModel>> gate = coreGate;
    connBlocksChanged = uiInterface.NotifyBlocksChanged.connect(
        [gate] { gate->Call([](ClientModel* model) { NotifyBlocksChanged(model); }); });
    connNumConnectionsChanged = uiInterface.NotifyNumConnectionsChanged.connect([gate](int nConnections) {
        gate->Call([nConnections](ClientModel* model) { NotifyNumConnectionsChanged(model, nConnections); });
    });
}

void ClientModel::unsubscribeFromCoreSignals()
{
    // disconnect() stops new calls but does not wait for a running one; that wait is left to
    // Close(), which therefore comes last.
    connBlocksChanged.disconnect();
    connNumConnectionsChanged.disconnect();
    coreGate->Close();
}
