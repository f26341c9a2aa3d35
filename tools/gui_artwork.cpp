// Draws the desktop program's pictures (src/gui/res) with QPainter, so that
// every picture the program shows is the project's own and can be drawn
// again: gui_artwork <output folder> writes icons/dravel.png and
// images/splash.png below the folder. Runs on the offscreen platform unless
// QT_QPA_PLATFORM names another.
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>

#include <cstdio>

namespace {

const QColor COIN_EDGE(0x1d, 0x3f, 0x6e);
const QColor COIN_LIGHT(0xfd, 0xe6, 0x8a);
const QColor COIN_DARK(0xe0, 0xa8, 0x2e);

// The coin: a gold disc with a dark rim and an "L" struck in it, filling a
// square of nSize pixels at (x, y).
void DrawCoin(QPainter& painter, qreal x, qreal y, qreal nSize)
{
    const QRectF outer(x, y, nSize, nSize);
    const qreal rim = nSize * 0.06;
    painter.setPen(Qt::NoPen);
    painter.setBrush(COIN_EDGE);
    painter.drawEllipse(outer);

    QRadialGradient face(outer.center() - QPointF(nSize * 0.15, nSize * 0.15), nSize * 0.6);
    face.setColorAt(0.0, COIN_LIGHT);
    face.setColorAt(1.0, COIN_DARK);
    painter.setBrush(face);
    painter.drawEllipse(outer.adjusted(rim, rim, -rim, -rim));

    // The letter as two bars, so that no font is needed.
    const qreal unit = nSize / 10.0;
    painter.setBrush(COIN_EDGE);
    painter.drawRect(QRectF(x + 3.4 * unit, y + 2.4 * unit, 1.3 * unit, 5.0 * unit));
    painter.drawRect(QRectF(x + 3.4 * unit, y + 6.1 * unit, 3.4 * unit, 1.3 * unit));
}

// A transparent square of nSize pixels.
QImage Transparent(int nSize)
{
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage Icon(int nSize)
{
    QImage image = Transparent(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCoin(painter, 0, 0, nSize);
    return image;
}

// A field of nWidth by nHeight pixels, night blue, darker towards the bottom.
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

// The splash: a night-blue field, the coin, the name and a line for the
// start-up texts, which the program writes at the bottom.
QImage Splash()
{
    const int nWidth = 480;
    QImage image = NightSky(nWidth, 320);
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

// An arrow across a square of nSize pixels, from the left edge to the
// right (fIn: pointing in, from the right edge to the left), in colour.
void DrawArrow(QPainter& painter, qreal nSize, qreal y, bool fIn, const QColor& colour)
{
    const qreal unit = nSize / 10.0;
    QPolygonF arrow;
    arrow << QPointF(1 * unit, y - 0.9 * unit) << QPointF(6 * unit, y - 0.9 * unit) << QPointF(6 * unit, y - 2.4 * unit)
          << QPointF(9 * unit, y) << QPointF(6 * unit, y + 2.4 * unit) << QPointF(6 * unit, y + 0.9 * unit)
          << QPointF(1 * unit, y + 0.9 * unit);
    if (fIn) {
        for (QPointF& point : arrow)
            point.setX(nSize - point.x());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(arrow);
}

const QColor ARROW_IN(0x2e, 0x8b, 0x3a);
const QColor ARROW_OUT(0xc0, 0x39, 0x2b);

// The console's line icons: a coin with an arrow coming in, going out, or
// both.
QImage TxIcon(bool fIn, bool fOut)
{
    const int nSize = 32;
    QImage image = Transparent(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCoin(painter, 4, 4, 24);
    if (fIn && fOut) {
        DrawArrow(painter, nSize, nSize * 0.3, true, ARROW_IN);
        DrawArrow(painter, nSize, nSize * 0.7, false, ARROW_OUT);
    } else {
        DrawArrow(painter, nSize, nSize * 0.5, fIn, fIn ? ARROW_IN : ARROW_OUT);
    }
    return image;
}

// The clear button's icon: a red disc with a white bar.
QImage RemoveIcon()
{
    const int nSize = 32;
    QImage image = Transparent(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ARROW_OUT);
    painter.drawEllipse(QRectF(2, 2, nSize - 4, nSize - 4));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(8, 14, nSize - 16, 4));
    return image;
}

// The about picture: the coin on a night-blue band, taller than wide.
QImage About()
{
    QImage image = NightSky(96, 160);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCoin(painter, 12, 12, 72);
    return image;
}

bool Save(const QImage& image, const QDir& dir, const QString& strFile)
{
    const QString strPath = dir.filePath(strFile);
    if (!QDir().mkpath(QFileInfo(strPath).path()) || !image.save(strPath, "PNG")) {
        std::fprintf(stderr, "gui_artwork: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

} // namespace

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
    const bool fOk = Save(Icon(64), dir, QStringLiteral("icons/dravel.png")) &&
                     Save(TxIcon(true, false), dir, QStringLiteral("icons/tx_input.png")) &&
                     Save(TxIcon(false, true), dir, QStringLiteral("icons/tx_output.png")) &&
                     Save(TxIcon(true, true), dir, QStringLiteral("icons/tx_inout.png")) &&
                     Save(RemoveIcon(), dir, QStringLiteral("icons/remove.png")) &&
                     Save(Splash(), dir, QStringLiteral("images/splash.png")) &&
                     Save(About(), dir, QStringLiteral("images/about.png"));
    return fOk ? 0 : 1;
}
