// A GIF89a writer for the spinner: a global palette, one frame after the
// other with a graphic control block each, looping forever. The image data
// is LZW-coded without compression: 9-bit literal codes, and a clear code
// often enough that the code table never needs a wider code, which every
// GIF reader decodes.
#include "gui_artwork.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int CLEAR_CODE = 256;
constexpr int END_CODE = 257;
// Literals between clear codes: the table then ends at code 258 + 249 and
// the codes stay 9 bits wide.
constexpr int LITERALS_PER_CLEAR = 250;

void PutWord(QByteArray& out, int nValue)
{
    out.append(static_cast<char>(nValue & 0xff));
    out.append(static_cast<char>((nValue >> 8) & 0xff));
}

// Packs 9-bit codes least significant bit first into sub-blocks of at most
// 255 bytes.
class CodeWriter
{
public:
    void Put(int nCode)
    {
        nBits |= static_cast<unsigned>(nCode) << nBitCount;
        nBitCount += 9;
        while (nBitCount >= 8) {
            bytes.append(static_cast<char>(nBits & 0xff));
            nBits >>= 8;
            nBitCount -= 8;
        }
    }
    void Finish(QByteArray& out)
    {
        if (nBitCount > 0)
            bytes.append(static_cast<char>(nBits & 0xff));
        for (qsizetype i = 0; i < bytes.size(); i += 255) {
            const QByteArray block = bytes.mid(i, 255);
            out.append(static_cast<char>(block.size()));
            out.append(block);
        }
        out.append('\0');
    }

private:
    QByteArray bytes;
    unsigned nBits = 0;
    int nBitCount = 0;
};

int NearestIndex(QRgb colour, const QList<QRgb>& palette)
{
    if (qAlpha(colour) < 128) {
        for (int i = 0; i < palette.size(); i++)
            if (qAlpha(palette[i]) == 0)
                return i;
    }
    int nBest = 0;
    long nBestDistance = -1;
    for (int i = 0; i < palette.size(); i++) {
        if (qAlpha(palette[i]) == 0)
            continue;
        const long dr = qRed(colour) - qRed(palette[i]);
        const long dg = qGreen(colour) - qGreen(palette[i]);
        const long db = qBlue(colour) - qBlue(palette[i]);
        const long nDistance = dr * dr + dg * dg + db * db;
        if (nBestDistance < 0 || nDistance < nBestDistance) {
            nBest = i;
            nBestDistance = nDistance;
        }
    }
    return nBest;
}

} // namespace

bool WriteAnimatedGif(const QString& strPath, const QList<QImage>& frames, const QList<QRgb>& palette, int nDelayCs)
{
    if (frames.isEmpty() || palette.isEmpty() || palette.size() > 256)
        return false;
    const int nWidth = frames.first().width(), nHeight = frames.first().height();
    int nTransparent = -1;
    for (int i = 0; i < palette.size(); i++)
        if (qAlpha(palette[i]) == 0 && nTransparent < 0)
            nTransparent = i;

    QByteArray out("GIF89a");
    PutWord(out, nWidth);
    PutWord(out, nHeight);
    out.append(static_cast<char>(0xf7)); // global table of 256 colours, 8 bits each
    out.append('\0');                    // background colour index
    out.append('\0');                    // no aspect ratio
    for (int i = 0; i < 256; i++) {
        const QRgb colour = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    // Loop forever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    PutWord(out, 0);
    out.append('\0');

    for (const QImage& frameIn : frames) {
        const QImage frame = frameIn.convertToFormat(QImage::Format_ARGB32);
        if (frame.width() != nWidth || frame.height() != nHeight)
            return false;
        // Graphic control: restore to background, the delay, the transparent index.
        out.append("\x21\xf9\x04", 3);
        out.append(static_cast<char>(nTransparent >= 0 ? 0x09 : 0x08));
        PutWord(out, nDelayCs);
        out.append(static_cast<char>(nTransparent >= 0 ? nTransparent : 0));
        out.append('\0');
        // Image descriptor: the whole canvas, no local table.
        out.append('\x2c');
        PutWord(out, 0);
        PutWord(out, 0);
        PutWord(out, nWidth);
        PutWord(out, nHeight);
        out.append('\0');
        out.append('\x08'); // LZW minimum code size

        CodeWriter codes;
        int nLiterals = 0;
        for (int y = 0; y < nHeight; y++) {
            const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < nWidth; x++) {
                if (nLiterals % LITERALS_PER_CLEAR == 0)
                    codes.Put(CLEAR_CODE);
                codes.Put(NearestIndex(line[x], palette));
                nLiterals++;
            }
        }
        codes.Put(END_CODE);
        codes.Finish(out);
    }
    out.append('\x3b');

    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        std::fprintf(stderr, "gui_artwork: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}
