// The About box: the version placeholder without a model, the client's full
// version with one, and the licence text as the checkout's LICENSE holds it.
#include "gui_test_util.h"

#include "file_text.h"

#include "gui/aboutdialog.h"
#include "gui/clientmodel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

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
    const QString about = Label(dialog, "label_2")->text();
    EXPECT_TRUE(about.startsWith(license));
    for (const char* pszLibrary : {"Qt", "OpenSSL", "Berkeley DB", "Boost", "miniupnpc", "nlohmann-json"})
        EXPECT_TRUE(about.mid(license.size()).contains(QString::fromLatin1(pszLibrary))) << pszLibrary;
    EXPECT_FALSE(Label(dialog, "label_4")->pixmap().isNull());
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
