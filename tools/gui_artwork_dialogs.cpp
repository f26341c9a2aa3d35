// The dialogs' pictures: the about box's picture (images/about.png).
#include "gui_artwork.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

namespace {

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
    return SavePng(About(), dir, QStringLiteral("images/about.png"));
}
