/*
 * Turns the miner's raw bytes into whole lines and sorts each line into one kind. The splitter
 * carries an unfinished line, and whether it is dropping an overlong one, from one Feed to the
 * next. The two line readers keep no state, so they can be called on any line in any order.
 */
#include "gui/mineroutput.h"

#include <cmath>

namespace {

QString LineText(const QByteArray& line)
{
    // Decoding waits for the whole line, so a UTF-8 character split between two reads comes out
    // intact.
    const qsizetype nZero = line.indexOf('\0');
    return QString::fromUtf8(nZero < 0 ? line : line.left(nZero));
}

} // namespace

QStringList MinerOutputSplitter::Feed(const QByteArray& bytes)
{
    QStringList lines;
    qsizetype nStart = 0;
    while (nStart < bytes.size()) {
        const qsizetype nEnd = bytes.indexOf('\n', nStart);
        const QByteArray piece = bytes.mid(nStart, nEnd < 0 ? -1 : nEnd - nStart);
        if (!fDropping) {
            // A line of exactly 4096 bytes is kept. One byte more discards what was gathered, and
            // the flag then holds until the line feed, even across calls.
            if (pending.size() + piece.size() > MINER_LINE_MAX) {
                pending.clear();
                fDropping = true;
            } else {
                pending.append(piece);
            }
        }
        if (nEnd < 0)
            break;
        if (!fDropping && !pending.isEmpty()) {
            const QString line = LineText(pending);
            if (!line.isEmpty())
                lines.append(line);
        }
        pending.clear();
        fDropping = false;
        nStart = nEnd + 1;
    }
    return lines;
}

MinerLine ParseMinerLine(const QString& line, int nThreads)
{
    MinerLine result;
    if (!line.startsWith(QLatin1Char('[')) || line.contains(QLatin1String("JSON protocol")) ||
        line.contains(QLatin1String("HTTP hdr")))
        return result;

    const struct {
        const char* pszMark;
        MinerLine::Kind kind;
    } marks[] = {
        {"(yay!!!)", MinerLine::ShareAccepted},
        {"(booooo)", MinerLine::ShareRejected},
        {"LONGPOLL detected new block", MinerLine::NewBlock},
        {"Supported options:", MinerLine::BadOptions},
        {"The requested URL returned error: 403", MinerLine::AuthFailed},
        {"HTTP request failed", MinerLine::ConnectFailed},
        {"JSON-RPC call failed", MinerLine::ProtocolFailed},
    };
    // The first match wins, so the order counts: a line with both "HTTP request failed" and the
    // 403 text is AuthFailed, and an accepted share that also shows "khash/s" is not read as a
    // rate.
    for (const auto& mark : marks) {
        if (line.contains(QLatin1String(mark.pszMark))) {
            result.kind = mark.kind;
            return result;
        }
    }

    result.kind = MinerLine::Plain;
    const qsizetype nThreadAt = line.indexOf(QLatin1String("thread "));
    if (nThreadAt < 0 || !line.contains(QLatin1String("khash/s")))
        return result;
    qsizetype nDigitsEnd = nThreadAt + 7;
    // isDigit also accepts digits of other scripts, hence the ASCII test. An empty or overflowing
    // run of digits makes toInt fail, and the line stays Plain.
    while (nDigitsEnd < line.size() && line[nDigitsEnd].isDigit() && line[nDigitsEnd].unicode() < 128)
        nDigitsEnd++;
    bool fNumber = false;
    const int nThread = line.mid(nThreadAt + 7, nDigitsEnd - nThreadAt - 7).toInt(&fNumber);
    const qsizetype nComma = line.indexOf(QLatin1Char(','));
    if (!fNumber || nThread < 0 || nThread >= nThreads || nComma < 0)
        return result;

    // From the first "," on, without the unit (a blank and "khash/s").
    QString strRate = line.mid(nComma);
    // For "thread 0: 16384 hashes, 2.45 khash/s" the text is ", 2.45 khash/s"; cutting 8
    // characters leaves ", 2.45", and the removals leave "2.45".
    strRate.chop(8);
    strRate.remove(QLatin1String(", "));
    strRate.remove(QLatin1Char(' '));
    strRate.remove(QLatin1Char('\n'));
    bool fRate = false;
    const double dRate = strRate.toDouble(&fRate);
    result.kind = MinerLine::ThreadRate;
    result.nThread = nThread;
    result.dRate = fRate && std::isfinite(dRate) && dRate >= 0 ? dRate : 0;
    return result;
}

QString MinerLineTime(const QString& line)
{
    if (!line.contains(QLatin1Char('[')))
        return QString();
    // The stamp with its brackets is 21 characters. "[2026-12-28 10:00:01]" becomes "2026-12-28
    // 10:00:01", and from position 11 on that is "10:00:01"; a shorter text gives an empty string.
    QString strTime = line.left(21);
    strTime.remove(QLatin1Char('['));
    strTime.remove(QLatin1Char(']'));
    return strTime.mid(11);
}
