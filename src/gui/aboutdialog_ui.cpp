/*
 * Builds the widgets and layouts of the About box on a dialog handed in by the caller and fills in
 * the texts. setupUi puts a picture on the left and a column of text and buttons on the right,
 * then calls retranslateUi, which writes to the labels just made. Because retranslateUi sets whole
 * texts and never appends, it can run again by itself when the language changes.
 */
#include "gui/aboutdialog_ui.h"

#include "gui/aboutdialog.h"
#include "gui/formwidgets.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Selectable text with clickable links and an I-beam cursor.
QLabel* TextLabel(QWidget* parent, const char* pszName)
{
    auto* label = GUIUtil::NamedWidget<QLabel>(parent, pszName);
    label->setCursor(QCursor(Qt::IBeamCursor));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByKeyboard |
                                   Qt::TextSelectableByMouse);
    return label;
}

// text with the line breaks inside each paragraph (paragraphs are parted by
// a blank line) turned into blanks: LICENSE breaks its lines for a
// terminal, and the word-wrapped label would break them once more.
QString FlowedParagraphs(const QString& text)
{
    // Trimming first keeps the final line break from ending up as a trailing blank. For example
    // "a\nb\n\nc\n" splits into "a\nb" and "c" and comes back as "a b\n\nc".
    QStringList paragraphs = text.trimmed().split(QStringLiteral("\n\n"));
    for (QString& paragraph : paragraphs)
        paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

void Ui_AboutDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("AboutDialog"));
    dialog->resize(593, 331);
    horizontalLayout_2 = new QHBoxLayout(dialog);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_4 = new QLabel(dialog);
    label_4->setObjectName(QStringLiteral("label_4"));
    // Ignored takes the picture's own height out of the layout's reckoning, and the cap of 96
    // pixels limits what the label may take instead.
    label_4->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored));
    label_4->setMaximumSize(QWIDGETSIZE_MAX, 96);
    label_4->setPixmap(QPixmap(QStringLiteral(":/images/about")));
    // The picture is taller than the label may grow: its top (the coin)
    // shows.
    label_4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    horizontalLayout_2->addWidget(label_4, 0, Qt::AlignTop);

    // Made without a parent; the addLayout call below hands it to horizontalLayout_2, which owns
    // it from then on.
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label = TextLabel(dialog, "label");
    horizontalLayout->addWidget(label);
    versionLabel = TextLabel(dialog, "versionLabel");
    // retranslateUi leaves this label alone, so a version text set later outlives a change of
    // language.
    versionLabel->setText(QStringLiteral("0.2"));
    versionLabel->setTextFormat(Qt::RichText);
    horizontalLayout->addWidget(versionLabel);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout);
    label_2 = TextLabel(dialog, "label_2");
    QFont font = label_2->font();
    // font is a copy of the label's own font, so family and style stay and just the size differs.
    font.setPointSize(11);
    label_2->setFont(font);
    label_2->setWordWrap(true);
    verticalLayout_2->addWidget(label_2);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    buttonBox->setCenterButtons(true);
    verticalLayout_2->addWidget(buttonBox);
    horizontalLayout_2->addLayout(verticalLayout_2);

    // Has to follow the creation of label and label_2, since it writes to both.
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Finds the dialog's children by object name, so it comes after the names are set.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_AboutDialog::retranslateUi(QDialog* dialog)
{
    // Translations are looked up under this context; with another one the texts would stay in the
    // source language.
    const auto tr = [](const char* psz) { return QCoreApplication::translate("AboutDialog", psz); };
    dialog->setWindowTitle(tr("About Lumora"));
    label->setText(tr("<b>Lumora</b> version"));
    // The licence stays as LICENSE words it; only the credit line is ours to
    // translate.
    label_2->setText(FlowedParagraphs(LicenseText()) + QStringLiteral("\n\n") +
                     tr("This product links Qt, OpenSSL, Berkeley DB, Boost, miniupnpc and nlohmann-json, each "
                        "under its own licence."));
}
