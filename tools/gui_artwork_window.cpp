// The main window's pictures: the page and action icons of the toolbar and
// menus, the status bar's icons (encryption, mining, connections, sync) and
// the spinner shown while the chain catches up. Simple glyphs drawn on a
// 32-pixel square (the status bar shows them at 16).
#include "gui_artwork.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <cmath>
#include <functional>

namespace {

// The glyphs below use literal coordinates on a 32 by 32 grid, so changing this number alone
// resizes the canvas without scaling the drawings. Only the coin follows it.
constexpr int SIZE = 32;

const QColor INK(0x1d, 0x3f, 0x6e);
const QColor ACCENT(0xe0, 0xa8, 0x2e);
const QColor GOOD(0x2e, 0x9a, 0x3c);
const QColor GREY(0x9a, 0x9a, 0x9a);
const QColor PAPER(0xf4, 0xf1, 0xe6);

using Glyph = std::function<void(QPainter&)>;

// Each glyph gets a fresh painter, so no pen, brush or transform carries over from one icon to the
// next. The fill is needed because a new QImage starts with undefined pixels.
QImage Draw(const Glyph& glyph)
{
    QImage image(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    glyph(painter);
    return image;
}

// Round caps and joins reach half the width past the given points: a 2.5 pen at x = 4 paints from
// 2.75. Keep end points at least that far inside the square, or the stroke is clipped.
QPen Pen(const QColor& colour, qreal width = 2.5)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void House(QPainter& p)
{
    p.setPen(Pen(INK));
    p.setBrush(PAPER);
    p.drawPolygon(QPolygonF({{4, 15}, {16, 4}, {28, 15}, {25, 15}, {25, 28}, {7, 28}, {7, 15}}));
    // The door comes after the walls to lie on top of them, and its bottom edge, 19 + 9 = 28,
    // meets their base line.
    p.setBrush(ACCENT);
    p.drawRect(QRectF(13, 19, 6, 9));
}

void Pickaxe(QPainter& p, const QColor& head)
{
    p.setPen(Pen(QColor(0x8a, 0x5a, 0x2b), 3.5));
    p.drawLine(QPointF(8, 26), QPointF(22, 10));
    // The head is drawn after the handle and so covers its upper end.
    p.setPen(Pen(head, 3.5));
    QPainterPath arc;
    arc.moveTo(6, 12);
    // (16, 2) is a control point that the curve only bends towards; halfway along, the curve is at
    // (16.5, 6.5).
    arc.quadTo(16, 2, 28, 10);
    // Qt fills an open path as if it were closed, so a brush here would fill the area between the
    // curve and its chord.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
}

void Clock(QPainter& p)
{
    p.setPen(Pen(INK));
    p.setBrush(PAPER);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    p.drawLine(QPointF(16, 16), QPointF(16, 9));
    // The short hand points about 121 degrees clockwise from the top, so the clock reads four.
    p.drawLine(QPointF(16, 16), QPointF(21, 19));
}

void Book(QPainter& p)
{
    p.setPen(Pen(INK));
    p.setBrush(PAPER);
    p.drawRoundedRect(QRectF(7, 4, 19, 24), 2, 2);
    p.setBrush(INK);
    p.drawRect(QRectF(7, 4, 4, 24));
    p.setPen(Pen(ACCENT, 2));
    p.drawLine(QPointF(15, 11), QPointF(22, 11));
    p.drawLine(QPointF(15, 16), QPointF(22, 16));
}

void Arrow(QPainter& p, bool fDown)
{
    p.setPen(Pen(INK));
    p.setBrush(Qt::NoBrush);
    if (fDown) {
        p.drawLine(QPointF(16, 4), QPointF(16, 20));
        p.drawPolyline(QPolygonF({{10, 14}, {16, 20}, {22, 14}}));
        p.setPen(Pen(ACCENT));
        p.drawPolyline(QPolygonF({{5, 20}, {5, 27}, {27, 27}, {27, 20}}));
    } else {
        p.drawLine(QPointF(4, 16), QPointF(25, 16));
        p.drawPolyline(QPolygonF({{18, 9}, {25, 16}, {18, 23}}));
        p.setPen(Pen(ACCENT));
        p.drawLine(QPointF(4, 9), QPointF(11, 9));
        p.drawLine(QPointF(4, 23), QPointF(11, 23));
    }
}

void Pencil(QPainter& p)
{
    p.setPen(Pen(INK, 2));
    p.setBrush(ACCENT);
    p.drawPolygon(QPolygonF({{6, 26}, {8, 19}, {22, 5}, {27, 10}, {13, 24}}));
    p.drawLine(QPointF(8, 19), QPointF(13, 24));
}

void Power(QPainter& p)
{
    p.setPen(Pen(QColor(0xb0, 0x30, 0x30), 3));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 60 degrees and sweeping 300 clockwise ends at 120, which leaves a 60-degree gap centred
    // on the top for the vertical stroke.
    p.drawArc(QRectF(6, 7, 20, 20), 60 * 16, -300 * 16);
    p.drawLine(QPointF(16, 4), QPointF(16, 15));
}

void Gear(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(INK);
    for (int i = 0; i < 8; i++) {
        // Without save and restore, the translation and rotation would add up from tooth to tooth,
        // and the discs after the loop would be misplaced too.
        p.save();
        p.translate(16, 16);
        p.rotate(i * 45.0);
        // A tooth spans 8 to 14 from the centre. The disc of radius 10 drawn later hides its inner
        // end, so no seam shows.
        p.drawRect(QRectF(-2.5, -14, 5, 6));
        p.restore();
    }
    p.drawEllipse(QRectF(6, 6, 20, 20));
    p.setBrush(PAPER);
    p.drawEllipse(QRectF(12, 12, 8, 8));
}

void Export(QPainter& p)
{
    p.setPen(Pen(INK));
    p.setBrush(PAPER);
    p.drawRect(QRectF(5, 10, 16, 17));
    p.setPen(Pen(ACCENT));
    p.drawLine(QPointF(13, 18), QPointF(27, 5));
    p.drawPolyline(QPolygonF({{19, 5}, {27, 5}, {27, 13}}));
}

// A clipboard with a sheet on it.
void Clipboard(QPainter& p)
{
    p.setPen(Pen(INK, 2));
    p.setBrush(ACCENT);
    p.drawRoundedRect(QRectF(6, 6, 20, 22), 2, 2);
    p.setBrush(PAPER);
    p.drawRect(QRectF(10, 10, 12, 14));
    p.setBrush(INK);
    p.drawRect(QRectF(12, 3, 8, 5));
}

// Two sheets, one over the other.
void Sheets(QPainter& p)
{
    p.setPen(Pen(INK, 2));
    p.setBrush(PAPER);
    p.drawRect(QRectF(5, 5, 15, 18));
    // The second sheet's opaque fill hides the corner of the first, which puts it in front.
    p.drawRect(QRectF(12, 10, 15, 18));
}

// A red cross.
void Cross(QPainter& p)
{
    p.setPen(Pen(QColor(0xb0, 0x30, 0x30), 4));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

void Padlock(QPainter& p, bool fOpen)
{
    p.setPen(Pen(INK, 3));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(10, 15);
    shackle.lineTo(10, 10);
    // Sweeping -180 from 180 degrees goes clockwise over the top, from (10, 10) to (22, 10).
    shackle.arcTo(QRectF(10, 4, 12, 12), 180, -180);
    shackle.lineTo(22, fOpen ? 8 : 15);
    // Open, the shackle moves right and up: its left leg ends at (16, 13), where the round cap
    // just reaches the body's top edge at 14, and its right end hangs free at (28, 6). The body is
    // drawn afterwards and covers whatever overlaps it.
    p.drawPath(fOpen ? shackle.translated(6, -2) : shackle);
    p.setPen(Pen(INK, 2));
    p.setBrush(fOpen ? GOOD : ACCENT);
    p.drawRoundedRect(QRectF(6, 14, 20, 14), 2, 2);
}

void Floppy(QPainter& p)
{
    p.setPen(Pen(INK, 2));
    p.setBrush(INK);
    p.drawPolygon(QPolygonF({{5, 5}, {23, 5}, {27, 9}, {27, 27}, {5, 27}}));
    p.setBrush(PAPER);
    p.drawRect(QRectF(9, 5, 12, 8));
    p.drawRect(QRectF(9, 18, 14, 9));
}

void Key(QPainter& p)
{
    p.setPen(Pen(ACCENT, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 12, 12));
    // The shaft starts on the ring's lower right edge and runs along the diagonal, so both teeth
    // start at points with equal x and y.
    p.drawLine(QPointF(14, 14), QPointF(27, 27));
    p.drawLine(QPointF(22, 22), QPointF(26, 18));
    p.drawLine(QPointF(25, 25), QPointF(28, 22));
}

void Terminal(QPainter& p)
{
    p.setPen(Pen(INK, 2));
    p.setBrush(QColor(0x20, 0x20, 0x28));
    p.drawRoundedRect(QRectF(3, 6, 26, 20), 2, 2);
    p.setPen(Pen(GOOD, 2.5));
    p.drawPolyline(QPolygonF({{8, 12}, {12, 16}, {8, 20}}));
    p.drawLine(QPointF(15, 21), QPointF(22, 21));
}

// Four bars, the first nLit of them lit.
void Bars(QPainter& p, int nLit)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; i++) {
        p.setBrush(i < nLit ? GOOD : QColor(0xcc, 0xcc, 0xcc));
        // Heights are 6, 12, 18 and 24. Subtracting them from 28 gives all bars the same base
        // line.
        const qreal nHeight = 6 + i * 6;
        p.drawRect(QRectF(3 + i * 7, 28 - nHeight, 5, nHeight));
    }
    // The cross fits in the upper left, above the two shortest bars, whose tops are at 22 and 16.
    if (nLit == 0) {
        p.setPen(Pen(QColor(0xb0, 0x30, 0x30), 2.5));
        p.drawLine(QPointF(5, 5), QPointF(14, 14));
        p.drawLine(QPointF(14, 5), QPointF(5, 14));
    }
}

void Check(QPainter& p)
{
    p.setPen(Pen(GOOD, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{5, 17}, {12, 24}, {27, 8}}));
}

QImage Coin(bool fTestNet)
{
    return CoinImage(SIZE, fTestNet);
}

// One frame of the spinner: a ring with a bright arc at nFrame of nFrames.
QImage SpinnerFrame(int nFrame, int nFrames)
{
    QImage image(SIZE, SIZE, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Without antialiasing, the frame holds just the three colours of the GIF's palette. Blended
    // edge pixels would each be forced to the nearest entry or to transparent by the writer.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 4));
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(QPen(INK, 4));
    // Each frame starts the arc further clockwise: with 12 frames the step is 30 degrees, so frame
    // 3 starts at three o'clock. A frame 12 would equal frame 0, which makes the loop seamless.
    p.drawArc(QRectF(5, 5, 22, 22), static_cast<int>(90 * 16 - nFrame * 360.0 * 16 / nFrames), -100 * 16);
    return image;
}

} // namespace

// Stops at the first picture that cannot be written and returns false; those written before it
// stay in the folder.
bool DrawWindowArtwork(const QDir& dir)
{
    // The name becomes the file name under icons/. Glyphs that take more than the painter are
    // wrapped in lambdas that fix the extra argument.
    const struct {
        const char* pszName;
        Glyph glyph;
    } icons[] = {
        {"overview", House},
        {"mining", [](QPainter& p) { Pickaxe(p, INK); }},
        {"mining_active", [](QPainter& p) { Pickaxe(p, GOOD); }},
        {"mining_inactive", [](QPainter& p) { Pickaxe(p, GREY); }},
        {"history", Clock},
        {"address-book", Book},
        {"receiving_addresses", [](QPainter& p) { Arrow(p, true); }},
        {"send", [](QPainter& p) { Arrow(p, false); }},
        {"edit", Pencil},
        {"editpaste", Clipboard},
        {"editcopy", Sheets},
        {"remove", Cross},
        {"quit", Power},
        {"options", Gear},
        {"export", Export},
        {"lock_closed", [](QPainter& p) { Padlock(p, false); }},
        {"lock_open", [](QPainter& p) { Padlock(p, true); }},
        {"filesave", Floppy},
        {"key", Key},
        {"debugwindow", Terminal},
        {"connect_0", [](QPainter& p) { Bars(p, 0); }},
        {"connect_1", [](QPainter& p) { Bars(p, 1); }},
        {"connect_2", [](QPainter& p) { Bars(p, 2); }},
        {"connect_3", [](QPainter& p) { Bars(p, 3); }},
        {"connect_4", [](QPainter& p) { Bars(p, 4); }},
        {"synced", Check},
    };
    for (const auto& icon : icons)
        if (!SavePng(Draw(icon.glyph), dir, QStringLiteral("icons/%1.png").arg(QLatin1String(icon.pszName))))
            return false;
    if (!SavePng(Coin(true), dir, QStringLiteral("icons/dravel_testnet.png")) ||
        !SavePng(Coin(true), dir, QStringLiteral("icons/toolbar_testnet.png")))
        return false;

    constexpr int FRAMES = 12;
    QList<QImage> frames;
    for (int i = 0; i < FRAMES; i++)
        frames.append(SpinnerFrame(i, FRAMES));
    const QString strSpinner = dir.filePath(QStringLiteral("movies/update_spinner.gif"));
    // The GIF writer opens its file directly, and QFile does not create missing folders.
    if (!QDir().mkpath(QFileInfo(strSpinner).path()))
        return false;
    // The palette must match the colours used in SpinnerFrame. The writer finds the transparent
    // entry by its zero alpha. A delay of 8 hundredths of a second over 12 frames makes one turn
    // last 0.96 seconds.
    return WriteAnimatedGif(strSpinner, frames, {qRgba(0, 0, 0, 0), QColor(0xcc, 0xcc, 0xcc).rgb(), INK.rgb()}, 8);
}
