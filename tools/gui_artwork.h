// The parts of gui_artwork: the coin and the splash (gui_artwork.cpp), the
// window's icons and the spinner (gui_artwork_window.cpp), and the writer of
// the spinner's animated GIF, which Qt reads but cannot write
// (gui_artwork_gif.cpp).
#ifndef LUMORA_TOOLS_GUI_ARTWORK_H
#define LUMORA_TOOLS_GUI_ARTWORK_H

#include <QDir>
#include <QImage>
#include <QList>
#include <QString>

// The coin, filling a square of nSize pixels, in the given face colours.
QImage CoinImage(int nSize, bool fTestNet = false);

// A night-blue field of nWidth by nHeight pixels, darker towards the bottom.
QImage NightSky(int nWidth, int nHeight);

// Writes image as PNG to strFile below dir (folders made as needed).
bool SavePng(const QImage& image, const QDir& dir, const QString& strFile);

// The main window's icons below icons/ and the spinner movies/update_spinner.gif.
bool DrawWindowArtwork(const QDir& dir);

// The transaction pictures below icons/ (gui_artwork_transactions.cpp).
bool DrawTransactionArtwork(const QDir& dir);

// The dialogs' and pages' pictures: images/about.png, images/wallet_bgcoin.png
// (gui_artwork_dialogs.cpp).
bool DrawDialogArtwork(const QDir& dir);

// Writes the frames (all of one size, each shown nDelayCs hundredths of a
// second, looping forever) as a GIF89a file. Every colour of the frames is
// mapped to the nearest of the palette's (at most 256) colours; a palette
// entry that is fully transparent marks transparent pixels.
bool WriteAnimatedGif(const QString& strPath, const QList<QImage>& frames, const QList<QRgb>& palette, int nDelayCs);

#endif // LUMORA_TOOLS_GUI_ARTWORK_H
