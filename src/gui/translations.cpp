/*
 * Splits the chosen locale name into language and territory, then loads catalogues into fixed
 * slots whose flags tell the destructor and Installed which translators the application holds.
 */
#include "gui/translations.h"

#include "util/args.h"

#include <QCoreApplication>
#include <QLocale>


LanguageChoice ChooseLanguage()
{
    LanguageChoice choice;
    choice.langTerritory = QString::fromStdString(GetArg("-lang", QLocale::system().name().toStdString()));
    // For "de_DE" the position is 2 and lang becomes "de"; a plain "de" leaves lang empty.
    const qsizetype nSeparator = choice.langTerritory.lastIndexOf(QLatin1Char('_'));
    if (nSeparator >= 0)
        choice.lang = choice.langTerritory.left(nSeparator);
    return choice;
}

Translators::~Translators()
{
    for (int i = 0; i < 4; i++) {
        if (vfInstalled[i])
            QCoreApplication::removeTranslator(&vTranslators[i]);
    }
}

void Translators::Load(const LanguageChoice& choice, const QString& qtDir, const QString& ownDir)
{
    Install(0, QStringLiteral("qt_") + choice.lang, qtDir);
    Install(1, QStringLiteral("qt_") + choice.langTerritory, qtDir);
    Install(2, choice.lang, ownDir);
    Install(3, choice.langTerritory, ownDir);
}

int Translators::Installed() const
{
    int n = 0;
    for (bool fInstalled : vfInstalled)
        n += fInstalled ? 1 : 0;
    return n;
}

void Translators::Install(int nSlot, const QString& fileName, const QString& dir)
{
    // The flag stays false when loading or installing fails, so the destructor removes only what
    // was added.
    if (vTranslators[nSlot].load(fileName, dir))
        vfInstalled[nSlot] = QCoreApplication::installTranslator(&vTranslators[nSlot]);
}
