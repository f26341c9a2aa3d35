// The dialogs' pictures: the console's clear button (icons/remove.png) and
// the about box's picture (images/about.png).
#include "gui_artwork.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

namespace {

const QColor REMOVE_RED(0xc0, 0x39, 0x2b);

// The clear button's icon: a red disc with a white bar.
QImage RemoveIcon()
{
    const int nSize = 32;
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(REMOVE_RED);
    painter.drawEllipse(QRectF(2, 2, nSize - 4, nSize - 4));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(8, 14, nSize - 16, 4));
    return image;
}

// The about picture: the coin on a night-blue band, taller than wide.
QImage About()
{
    const int nWidth = 96, nHeight = 160;
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, nHeight);
    sky.setColorAt(0.0, QColor(0x10, 0x22, 0x44));
    sky.setColorAt(1.0, QColor(0x05, 0x0c, 0x1c));
    painter.fillRect(image.rect(), sky);
    painter.drawImage(12, 12, CoinImage(72));
    return image;
}

} // namespace

bool DrawDialogArtwork(const QDir& dir)
{
    return SavePng(RemoveIcon(), dir, QStringLiteral("icons/remove.png")) &&
           SavePng(About(), dir, QStringLiteral("images/about.png"));
}
