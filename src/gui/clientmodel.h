// The desktop's view of the node as a whole (not of the wallet): heights,
// connections, difficulty, the last block's time, warnings, version texts,
// and the mining state of the running program, with the mining page's
// settings held in memory only (the pool password included: nothing of them
// is written anywhere).
//
// A 500 ms timer polls the node and turns changes into signals; the
// connection count arrives as the node's notification. The node's state is
// read under its locks without ever waiting on the GUI thread (a node thread
// may hold cs_main while it waits for a box the GUI thread shows): each read
// tries the lock and, while it is busy, answers what it read last.
//
// GUI thread only, except the two handlers bound to the hub, which run on
// the node's threads and only post to the model.
#ifndef LUMORA_GUI_CLIENTMODEL_H
#define LUMORA_GUI_CLIENTMODEL_H

#include "gui/handlergate.h"

#include <boost/signals2/connection.hpp>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class OptionsModel;
class QTimer;

// Seconds since 1970 at which the program started (static initialisation).
extern const int64_t nClientStartupTime;

// The built-in miner's rate counts as current for this long after its
// meter window opened (ms); older, the rate reads 0.
constexpr int64_t HASHRATE_WINDOW_AGE_MS = 8000;

class ClientModel : public QObject
{
    Q_OBJECT

public:
    enum MiningType {
        MiningSolo = 0, // the built-in miner threads
        MiningPool = 1, // the external miner program
    };

    // Starts the poll timer and subscribes to the hub's notifications.
    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);
    // Unsubscribes first (waiting for a handler call in progress).
    ~ClientModel() override;

    OptionsModel* getOptionsModel() const { return optionsModel; }

    // Node state; each answers the last value it read while the lock it
    // needs is busy.
    int getNumConnections() const;       // peers in vNodes (cs_vNodes), else the last notification
    int getNumBlocks() const;            // nBestHeight
    int getNumBlocksAtStartup();         // nBestHeight at the first call, ever after
    int getNumBlocksOfPeers() const;     // GetNumBlocksOfPeers()
    double GetDifficulty() const;        // of the best block; 1.0 without one
    QDateTime getLastBlockDate() const;  // the best block's time (UTC)
    bool isTestNet() const;
    bool inInitialBlockDownload() const;
    QString getStatusBarWarnings() const; // GetWarnings("statusbar")
    // The built-in miner's rate (hashes per second): 0 when its meter
    // window opened more than HASHRATE_WINDOW_AGE_MS ago by the meter's
    // clock, else dHashesPerSec truncated.
    int getHashrate() const;

    QString formatFullVersion() const;
    QString formatBuildDate() const;
    QString clientName() const;
    // nClientStartupTime in local time, Qt::TextDate.
    QString formatClientStartupTime() const;

    // The mining page's settings and the mining state.
    MiningType getMiningType() const { return miningType; }
    int getMiningThreads() const { return miningThreads; }
    bool getMiningStarted() const { return miningStarted; }
    bool getMiningDebug() const { return miningDebug; }
    int getMiningScanTime() const { return miningScanTime; }
    QString getMiningServer() const { return miningServer; }
    QString getMiningPort() const { return miningPort; }
    QString getMiningUsername() const { return miningUsername; }
    QString getMiningPassword() const { return miningPassword; }
    void setMiningDebug(bool debug) { miningDebug = debug; }
    void setMiningScanTime(int scantime) { miningScanTime = scantime; }
    void setMiningServer(const QString& server) { miningServer = server; }
    void setMiningPort(const QString& port) { miningPort = port; }
    void setMiningUsername(const QString& username) { miningUsername = username; }
    void setMiningPassword(const QString& password) { miningPassword = password; }
    // Switches the built-in miner (GenerateDravels on pwalletMain) when type
    // is solo and mining differs from the state last set; stores type and
    // mining (threads is not used) and emits miningChanged(mining, hashrate).
    void setMining(MiningType type, bool mining, int threads, int hashrate);

Q_SIGNALS:
    void numConnectionsChanged(int count);
    void numBlocksChanged(int count, int countOfPeers);
    void miningChanged(bool mining, int count);
    // For the main window's error display; the model itself raises none.
    void error(const QString& title, const QString& message, bool modal);

public Q_SLOTS:
    // The poll: numBlocksChanged when either height changed, and in solo
    // mode miningChanged when the rate changed. Heights are kept while
    // cs_main is busy.
    void updateTimer();
    void updateNumConnections(int numConnections);

private:
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    OptionsModel* optionsModel;

    int cachedNumBlocks = 0;
    int cachedNumBlocksOfPeers = 0;
    int cachedHashrate = 0;

    MiningType miningType = MiningSolo;
    int miningThreads = 1;
    bool miningStarted;
    bool miningDebug = false;
    int miningScanTime = 5;
    QString miningServer;
    QString miningPort;
    QString miningUsername;
    QString miningPassword;

    int numBlocksAtStartup = -1;

    // What the node answered last (kept while its lock is busy).
    mutable int lastNumConnections = 0;
    mutable int lastNumBlocks = 0;
    mutable int lastNumBlocksOfPeers = 0;
    mutable double lastDifficulty = 1.0;
    mutable int64_t lastBestTime = 0;
    mutable bool lastInitialBlockDownload = true;
    mutable QString lastStatusBarWarnings;

    QTimer* pollTimer;

    std::shared_ptr<HandlerGate<ClientModel>> coreGate;
    boost::signals2::connection connBlocksChanged;
    boost::signals2::connection connNumConnectionsChanged;
};

#endif // LUMORA_GUI_CLIENTMODEL_H
