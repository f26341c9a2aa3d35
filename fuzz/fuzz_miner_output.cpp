// The pool miner's output as the mining page reads it: any bytes, cut into
// pieces at random, through the line splitter and the line reader. No line
// it hands out is longer than the longest kept or holds a line feed, the
// splitter keeps no more than one unfinished line, and a rate line names a
// thread below the count with a finite rate of at least 0. QtCore only.
#include "gui/mineroutput.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const int nThreads = data[0] % 100;
    const uint8_t nCutSeed = data[1];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    MinerOutputSplitter splitter;
    qsizetype nAt = 0;
    unsigned nCut = nCutSeed;
    while (nAt < bytes.size()) {
        nCut = nCut * 1103515245u + 12345u;
        const qsizetype nPiece = 1 + static_cast<qsizetype>((nCut >> 16) % 9000);
        const QStringList lines = splitter.Feed(bytes.mid(nAt, nPiece));
        nAt += nPiece;
        for (const QString& line : lines) {
            if (line.isEmpty() || line.contains(QLatin1Char('\n')) || line.toUtf8().size() > 3 * MINER_LINE_MAX)
                std::abort();
            const MinerLine parsed = ParseMinerLine(line, nThreads);
            if (parsed.kind == MinerLine::ThreadRate &&
                (parsed.nThread < 0 || parsed.nThread >= nThreads || !std::isfinite(parsed.dRate) || parsed.dRate < 0))
                std::abort();
            (void)MinerLineTime(line);
        }
    }
    return 0;
}
