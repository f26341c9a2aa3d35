// The language of the desktop program and the translators that carry it.
// The core's texts are translated in the context "dravel-core" (through the
// hub's Translate, gui/corehooks.h), the desktop's in their class names.
#ifndef LUMORA_GUI_TRANSLATIONS_H
#define LUMORA_GUI_TRANSLATIONS_H

#include <QString>
#include <QTranslator>

struct LanguageChoice
{
    QString langTerritory; // -lang, else the system locale's name (as "de_DE")
    QString lang;          // langTerritory before its last "_"; empty without one
};

// From -lang (which the options model soft-sets from the stored language,
// so the command line and the configuration file win over it).
LanguageChoice ChooseLanguage();

// Up to four translators installed on the application, each only when its
// catalogue loads: "qt_" + lang and "qt_" + langTerritory from qtDir, then
// lang and langTerritory from ownDir (Qt's search rules, which also try a
// name shortened at "_" and "."). Later ones are asked first, so the most
// specific catalogue wins. Removed from the application when this goes.
// GUI thread.
class Translators
{
public:
    Translators() = default;
    ~Translators();
    Translators(const Translators&) = delete;
    Translators& operator=(const Translators&) = delete;

    // Call once.
    void Load(const LanguageChoice& choice, const QString& qtDir, const QString& ownDir);

    // How many were installed.
    int Installed() const;

private:
    void Install(int nSlot, const QString& fileName, const QString& dir);

    // In load order: Qt's by language, by language and territory, then ours.
    QTranslator vTranslators[4];
    bool vfInstalled[4] = {false, false, false, false};
};

#endif // LUMORA_GUI_TRANSLATIONS_H
