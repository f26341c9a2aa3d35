// The language choice (-lang, the stored language, the system locale) and
// the four translators: the order they are installed in, that the last one
// wins, Qt's fallback to a shorter name, a language without catalogues, and
// core texts translated through the hub. The catalogues are our own tiny
// ones (tests/gui/translations), built by lrelease.
#include "gui_test_util.h"

#include "gui/corehooks.h"
#include "gui/optionsmodel.h"
#include "gui/translations.h"
#include "util/args.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include <string>

namespace {

const QString CATALOGUES = QStringLiteral(LUMORA_TEST_TRANSLATIONS_DIR);

QString Core(const char* pszText)
{
    return QCoreApplication::translate("dravel-core", pszText);
}

// Which of the four test catalogues answer, and which one answers first.
struct Loaded
{
    std::string strWinner;
    bool fQtDe, fQtDeDe, fDe, fDeDe;
};

Loaded Probe()
{
    auto yes = [](const char* psz) { return Core(psz) == QStringLiteral("yes"); };
    return {Core("probe: which catalogue answers last").toStdString(), yes("probe: qt_de is installed"),
            yes("probe: qt_de_DE is installed"), yes("probe: de is installed"), yes("probe: de_DE is installed")};
}

using TranslationTest = GuiSettingsTest;

TEST_F(TranslationTest, LanguageComesFromLangThenTheStoreThenTheLocale)
{
    mapArgs.erase("-lang");
    LanguageChoice choice = ChooseLanguage();
    EXPECT_EQ(choice.langTerritory, QLocale::system().name());

    QSettings().setValue(QStringLiteral("language"), QStringLiteral("de_AT"));
    {
        OptionsModel model; // soft-sets -lang from the store
        choice = ChooseLanguage();
        EXPECT_EQ(choice.langTerritory, QStringLiteral("de_AT"));
        EXPECT_EQ(choice.lang, QStringLiteral("de"));
    }
    mapArgs["-lang"] = "fr";
    {
        OptionsModel model; // the command line wins
        choice = ChooseLanguage();
        EXPECT_EQ(choice.langTerritory, QStringLiteral("fr"));
        EXPECT_EQ(choice.lang, QString());
    }
    mapArgs["-lang"] = "pt_BR_x";
    EXPECT_EQ(ChooseLanguage().lang, QStringLiteral("pt_BR"));
}

TEST(Translators, TheMostSpecificCatalogueWinsAndAllAreRemovedAgain)
{
    {
        Translators translators;
        translators.Load({QStringLiteral("de_DE"), QStringLiteral("de")}, CATALOGUES, CATALOGUES);
        EXPECT_EQ(translators.Installed(), 4);
        const Loaded loaded = Probe();
        EXPECT_EQ(loaded.strWinner, "de_DE");
        EXPECT_TRUE(loaded.fQtDe && loaded.fQtDeDe && loaded.fDe && loaded.fDeDe);
    }
    EXPECT_EQ(Probe().strWinner, "probe: which catalogue answers last");
}

TEST(Translators, OnlyCataloguesThatLoadAreInstalled)
{
    {
        // -lang=de: lang is empty, so the first and third find nothing.
        Translators translators;
        translators.Load({QStringLiteral("de"), QString()}, CATALOGUES, CATALOGUES);
        EXPECT_EQ(translators.Installed(), 2);
        const Loaded loaded = Probe();
        EXPECT_EQ(loaded.strWinner, "de");
        EXPECT_TRUE(loaded.fQtDe && loaded.fDe);
        EXPECT_FALSE(loaded.fQtDeDe || loaded.fDeDe);
    }
    {
        // de_CH has no catalogue: Qt falls back to de's.
        Translators translators;
        translators.Load({QStringLiteral("de_CH"), QStringLiteral("de")}, CATALOGUES, CATALOGUES);
        EXPECT_EQ(translators.Installed(), 4);
        EXPECT_EQ(Probe().strWinner, "de");
    }
    for (const char* pszOdd : {"xx_YY", "", "../../etc/passwd", "\xff\xfe"}) {
        SCOPED_TRACE(pszOdd);
        Translators translators;
        translators.Load({QString::fromUtf8(pszOdd), QString()}, CATALOGUES, CATALOGUES);
        EXPECT_EQ(Probe().strWinner, "probe: which catalogue answers last");
    }
}

TEST(Translators, CoreTextsAreTranslatedThroughTheHub)
{
    EXPECT_EQ(_("Done loading"), "Done loading");
    CoreHookConnections hooks;
    Translators translators;
    translators.Load({QStringLiteral("de"), QString()}, CATALOGUES, CATALOGUES);
    EXPECT_EQ(_("Done loading"), "Fertig geladen");
    EXPECT_EQ(_("Loading wallet..."), "Loading wallet...");
}

} // namespace
