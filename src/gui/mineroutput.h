// What the mining page reads of the pool miner's output: the splitter that
// turns the merged output, in whatever pieces it arrives, into whole lines,
// and the reading of one line. Pure, QtCore only (the fuzz target builds it
// alone).
//
// The lines the page counts start with a bracketed time stamp, as
//   [2026-12-28 10:00:00] thread 0: 16384 hashes, 2.45 khash/s
//   [2026-12-28 10:00:01] accepted: 1/1 (100.00%), 4.90 khash/s (yay!!!)
// Output is untrusted: any bytes, any length.
#ifndef LUMORA_GUI_MINEROUTPUT_H
#define LUMORA_GUI_MINEROUTPUT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The longest line kept (bytes, without its line feed); the rest of a
// longer one is dropped up to its line feed.
constexpr int MINER_LINE_MAX = 4096;

class MinerOutputSplitter
{
public:
    // The lines completed by bytes, in order, each read as UTF-8 up to its
    // first zero byte; empty lines are left out. An unfinished last line is
    // kept for the next call.
    QStringList Feed(const QByteArray& bytes);

private:
    QByteArray pending;
    bool fDropping = false; // inside a line longer than MINER_LINE_MAX
};

struct MinerLine
{
    enum Kind {
        Ignored,        // not a line of the miner's log, or one of its protocol dumps
        Plain,          // a log line that counts for nothing
        ShareAccepted,  // "(yay!!!)"
        ShareRejected,  // "(booooo)"
        NewBlock,       // "LONGPOLL detected new block"
        BadOptions,     // "Supported options:"
        AuthFailed,     // "The requested URL returned error: 403"
        ConnectFailed,  // "HTTP request failed"
        ProtocolFailed, // "JSON-RPC call failed"
        ThreadRate,     // "thread N: ..., R khash/s" with N below the thread count
    };

    Kind kind = Ignored;
    int nThread = 0;    // ThreadRate
    double dRate = 0;   // ThreadRate, khash/s (0 when it is no number)
};

// The first of the tests in the order above that matches line (all
// case-sensitive). A rate line's thread number is the whole number after
// the first "thread "; a line without one, without a "," or with a number
// outside 0 to nThreads - 1 is Plain.
MinerLine ParseMinerLine(const QString& line, int nThreads);

// The time of day of a line that starts with a bracketed "YYYY-MM-DD
// HH:MM:SS" stamp; empty for a line without "[".
QString MinerLineTime(const QString& line);

#endif // LUMORA_GUI_MINEROUTPUT_H
