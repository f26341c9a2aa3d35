// The transaction pictures of the history and its status column: the
// confirmation progress (icons/transaction_0..4.png, confirmed), the
// direction arrows (icons/tx_input, tx_output, tx_inout) and the mined coin
// (icons/tx_mined).
#include "gui_artwork.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

namespace {

const QColor PROGRESS_RING(0x5a, 0x6b, 0x82);
const QColor PROGRESS_FILL(0x3c, 0x8d, 0xd8);
const QColor CONFIRMED_GREEN(0x2e, 0x9e, 0x4f);
const QColor INPUT_GREEN(0x2e, 0x9e, 0x4f);
const QColor OUTPUT_RED(0xc8, 0x3a, 0x32);

QImage Blank(int nSize)
{
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A confirmation in progress: a ring with nQuarters of four filled.
QImage Progress(int nQuarters)
{
    const int nSize = 32;
    QImage image = Blank(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(3, 3, nSize - 6, nSize - 6);
    painter.setPen(QPen(PROGRESS_RING, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
    if (nQuarters > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PROGRESS_FILL);
        // From twelve o'clock, clockwise (Qt counts sixteenths of a degree).
        painter.drawPie(disc.adjusted(3, 3, -3, -3), 90 * 16, -nQuarters * 90 * 16);
    }
    return image;
}

// Confirmed: a check mark in a green disc.
QImage Confirmed()
{
    const int nSize = 32;
    QImage image = Blank(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CONFIRMED_GREEN);
    painter.drawEllipse(QRectF(2, 2, nSize - 4, nSize - 4));
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[] = {QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)};
    painter.drawPolyline(tick, 3);
    return image;
}

// An arrow across the square: into the tray (fIn) or out of it.
void DrawArrow(QPainter& painter, bool fIn, const QColor& color, qreal y)
{
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal xFrom = fIn ? 27 : 5, xTo = fIn ? 9 : 25;
    painter.drawLine(QPointF(xFrom, y), QPointF(xTo, y));
    const qreal dx = fIn ? 6 : -6;
    const QPointF head[] = {QPointF(xTo + dx, y - 6), QPointF(xTo, y), QPointF(xTo + dx, y + 6)};
    painter.drawPolyline(head, 3);
}

QImage Arrows(bool fIn, bool fOut)
{
    const int nSize = 32;
    QImage image = Blank(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fIn && fOut) {
        DrawArrow(painter, true, INPUT_GREEN, 10);
        DrawArrow(painter, false, OUTPUT_RED, 22);
    } else {
        DrawArrow(painter, fIn, fIn ? INPUT_GREEN : OUTPUT_RED, 16);
    }
    return image;
}

} // namespace

bool DrawTransactionArtwork(const QDir& dir)
{
    bool fOk = true;
    for (int i = 0; i <= 4; i++)
        fOk = fOk && SavePng(Progress(i), dir, QStringLiteral("icons/transaction_%1.png").arg(i));
    return fOk && SavePng(Confirmed(), dir, QStringLiteral("icons/transaction_confirmed.png")) &&
           SavePng(Arrows(true, false), dir, QStringLiteral("icons/tx_input.png")) &&
           SavePng(Arrows(false, true), dir, QStringLiteral("icons/tx_output.png")) &&
           SavePng(Arrows(true, true), dir, QStringLiteral("icons/tx_inout.png")) &&
           SavePng(CoinImage(32), dir, QStringLiteral("icons/tx_mined.png"));
}
