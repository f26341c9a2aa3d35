// Draws the desktop program's pictures (src/gui/res) with QPainter, so that
// every picture the program shows is the project's own and can be drawn
// again: gui_artwork <output folder> writes icons/dravel.png,
// images/splash.png, the window's icons, its spinner, the transaction
// pictures and the dialogs' pictures below the folder. Runs on the offscreen platform unless
// QT_QPA_PLATFORM names another.
#include "gui_artwork.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRadialGradient>
#include <QString>

#include <cstdio>

namespace {

const QColor COIN_EDGE(0x1d, 0x3f, 0x6e);
const QColor COIN_LIGHT(0xfd, 0xe6, 0x8a);
const QColor COIN_DARK(0xe0, 0xa8, 0x2e);
// The test network's coin is green.
const QColor TESTNET_LIGHT(0xb8, 0xf0, 0xb0);
const QColor TESTNET_DARK(0x3c, 0xa0, 0x46);

// The coin: a gold disc with a dark rim and an "L" struck in it, filling a
// square of nSize pixels at (x, y).
void DrawCoin(QPainter& painter, qreal x, qreal y, qreal nSize, bool fTestNet = false)
{
    const QRectF outer(x, y, nSize, nSize);
    const qreal rim = nSize * 0.06;
    painter.setPen(Qt::NoPen);
    painter.setBrush(COIN_EDGE);
    painter.drawEllipse(outer);

    QRadialGradient face(outer.center() - QPointF(nSize * 0.15, nSize * 0.15), nSize * 0.6);
    face.setColorAt(0.0, fTestNet ? TESTNET_LIGHT : COIN_LIGHT);
    face.setColorAt(1.0, fTestNet ? TESTNET_DARK : COIN_DARK);
    painter.setBrush(face);
    painter.drawEllipse(outer.adjusted(rim, rim, -rim, -rim));

    // The letter as two bars, so that no font is needed.
    const qreal unit = nSize / 10.0;
    painter.setBrush(COIN_EDGE);
    painter.drawRect(QRectF(x + 3.4 * unit, y + 2.4 * unit, 1.3 * unit, 5.0 * unit));
    painter.drawRect(QRectF(x + 3.4 * unit, y + 6.1 * unit, 3.4 * unit, 1.3 * unit));
}

// The splash: a night-blue field, the coin, the name and a line for the
// start-up texts, which the program writes at the bottom.
QImage Splash()
{
    const int nWidth = 480, nHeight = 320;
    QImage image = NightSky(nWidth, nHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCoin(painter, 40, 90, 120);

    painter.setPen(COIN_LIGHT);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(52);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRectF(180, 100, 280, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumora"));
    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(18);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xc8, 0xd4, 0xe8));
    painter.drawText(QRectF(182, 166, 280, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("peer-to-peer cash"));
    painter.setPen(QColor(0x2a, 0x44, 0x70));
    painter.drawLine(QPointF(40, 262), QPointF(nWidth - 40, 262));
    return image;
}

} // namespace

QImage CoinImage(int nSize, bool fTestNet)
{
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCoin(painter, 0, 0, nSize, fTestNet);
    return image;
}

QImage NightSky(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, nHeight);
    sky.setColorAt(0.0, QColor(0x10, 0x22, 0x44));
    sky.setColorAt(1.0, QColor(0x05, 0x0c, 0x1c));
    painter.fillRect(image.rect(), sky);
    return image;
}

bool SavePng(const QImage& image, const QDir& dir, const QString& strFile)
{
    const QString strPath = dir.filePath(strFile);
    if (!QDir().mkpath(QFileInfo(strPath).path()) || !image.save(strPath, "PNG")) {
        std::fprintf(stderr, "gui_artwork: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: gui_artwork <output folder>\n");
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool fOk = SavePng(CoinImage(64), dir, QStringLiteral("icons/dravel.png")) &&
                     SavePng(Splash(), dir, QStringLiteral("images/splash.png")) && DrawWindowArtwork(dir) &&
                     DrawTransactionArtwork(dir) && DrawDialogArtwork(dir);
    return fOk ? 0 : 1;
}
