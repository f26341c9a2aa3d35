// The About box: the version placeholder without a model, the client's full
// version with one, the licence text as the checkout's LICENSE words it, all
// of it shown.
#include "gui_test_util.h"

#include "file_text.h"

#include "gui/aboutdialog.h"
#include "gui/clientmodel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QLabel* Label(AboutDialog& dialog, const char* pszName)
{
    return dialog.findChild<QLabel*>(QString::fromLatin1(pszName));
}

TEST(AboutDialogTest, VersionLicenceAndCredits)
{
    AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Lumora"));
    EXPECT_EQ(Label(dialog, "versionLabel")->text(), QStringLiteral("0.2"));
    EXPECT_EQ(Label(dialog, "versionLabel")->textFormat(), Qt::RichText);
    EXPECT_EQ(Label(dialog, "label")->text(), QStringLiteral("<b>Lumora</b> version"));
    dialog.setModel(nullptr);
    EXPECT_EQ(Label(dialog, "versionLabel")->text(), QStringLiteral("0.2"));

    ClientModel model(nullptr);
    dialog.setModel(&model);
    EXPECT_EQ(Label(dialog, "versionLabel")->text(), model.formatFullVersion());

    const QString license = QString::fromStdString(ReadWholeFile(LUMORA_LICENSE_FILE));
    ASSERT_TRUE(license.startsWith(QStringLiteral("MIT License\n\nCopyright (c) 2026 The Lumora developers\n")));
    EXPECT_EQ(LicenseText(), license);
    // The label flows each of LICENSE's paragraphs into one line of its own
    // wrapping.
    QStringList paragraphs = license.trimmed().split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 5);
    for (QString& paragraph : paragraphs)
        paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString flowed = paragraphs.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n");
    const QString about = Label(dialog, "label_2")->text();
    EXPECT_TRUE(about.startsWith(flowed));
    for (const char* pszLibrary : {"Qt", "OpenSSL", "Berkeley DB", "Boost", "miniupnpc", "nlohmann-json"})
        EXPECT_TRUE(about.mid(flowed.size()).contains(QString::fromLatin1(pszLibrary))) << pszLibrary;
    EXPECT_FALSE(Label(dialog, "label_4")->pixmap().isNull());
}

// Shown in the program's 12-point font, the box is tall enough for the
// whole about text at its width.
TEST(AboutDialogTest, ShowsTheWholeText)
{
    const QFont saved = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("Arial"), 12));
    {
        AboutDialog dialog;
        dialog.show();
        QApplication::processEvents();
        QLabel* about = Label(dialog, "label_2");
        EXPECT_EQ(dialog.width(), 593);
        EXPECT_GE(about->height(), about->heightForWidth(about->width()));
    }
    QApplication::setFont(saved);
}

TEST(AboutDialogTest, OkCloses)
{
    AboutDialog dialog;
    ModalAnswerer answerer({[](QWidget* widget) {
        widget->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    }});
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
