// The mining page: solo mining with the node's own miner threads, or pool
// mining with an external miner program ("minerd") run as a child process,
// whose merged output the page reads into a log, share counts and a speed
// that goes to the client model (and on to the window's mining icon).
//
// The page's settings live in the client model for the run only and are
// written nowhere. The pool password reaches the miner only in --userpass;
// it appears in no log row.
//
// The miner never outlives the page or the program: detaching the client
// model (the window does it before the node shuts down) and destroying the
// page kill and reap it, and the child is killed by the system when this
// process dies. GUI thread only.
#ifndef LUMORA_GUI_MININGPAGE_H
#define LUMORA_GUI_MININGPAGE_H

#include "gui/clientmodel.h"
#include "gui/mineroutput.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QWidget>

class QTimer;
class Ui_MiningPage;

// The log keeps this many rows, the newest.
constexpr int MINING_LOG_MAX_ROWS = 1000;

// The pool miner's program: -minerd when set (it must be an absolute path
// to an executable file), else "minerd" in an absolute folder of PATH
// (never the current directory). Empty with the reason in *pstrError when
// there is none.
QString FindMinerProgram(QString* pstrError);

class MiningPage : public QWidget
{
    Q_OBJECT

public:
    explicit MiningPage(QWidget* parent = nullptr);
    // Kills and reaps a running miner without reporting it.
    ~MiningPage() override;

    // Binds the page to the model and copies its settings in. Null detaches
    // it: a running pool miner is killed and reaped first (its end is
    // logged), and the model is not called again.
    void setModel(ClientModel* model);

public Q_SLOTS:
    void startPressed();
    void startPoolMining();
    void stopPoolMining();
    void updateSpeed();
    void loadSettings();
    void saveSettings();
    // Code 0 started, 1 share accepted, 2 share rejected, 3 status or
    // error, 4 new block; time empty: the current time of day.
    void reportToList(QString message, int type, QString time);
    void minerStarted();
    void minerError(QProcess::ProcessError error);
    void minerFinished();
    void readProcessOutput();
    QString getTime(QString line);
    void enableMiningControls(bool enable);
    void enablePoolMiningControls(bool enable);
    ClientModel::MiningType getMiningType();
    void typeChanged(int index);
    void debugToggled(bool checked);

private:
    void resetMiningButton();
    // Appends a row, drops the oldest beyond MINING_LOG_MAX_ROWS, scrolls
    // to the bottom.
    void appendRow(const QString& text);
    void handleLine(const QString& line);

    Ui_MiningPage* ui;
    ClientModel* model = nullptr;
    QProcess* minerProcess;
    QTimer* readTimer;
    MinerOutputSplitter splitter;

    QMap<int, double> threadSpeed;
    int acceptedShares = 0;
    int rejectedShares = 0;
    int blockAcceptedShares = 0;
    int blockRejectedShares = 0;
    int initThreads = 0;
    bool processRunning = false;
};

#endif // LUMORA_GUI_MININGPAGE_H
