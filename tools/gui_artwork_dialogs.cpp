// The dialogs' and pages' pictures: the about box's picture
// (images/about.png) and the overview's faint coin (images/wallet_bgcoin.png).
#include "gui_artwork.h"

#include <QPainter>
#include <QRectF>

namespace {

// The about picture: the coin on a night-blue band, taller than wide.
QImage About()
{
    QImage image = NightSky(96, 160);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(12, 12, CoinImage(72));
    return image;
}

// The overview's background: the coin, faint, on a transparent square.
QImage WalletBackgroundCoin()
{
    const int nSize = 128;
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.25);
    painter.drawImage(0, 0, CoinImage(nSize));
    return image;
}

} // namespace

bool DrawDialogArtwork(const QDir& dir)
{
    return SavePng(About(), dir, QStringLiteral("images/about.png")) &&
           SavePng(WalletBackgroundCoin(), dir, QStringLiteral("images/wallet_bgcoin.png"));
}
