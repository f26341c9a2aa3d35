/*
 * Lays out a dialog with a rich-text label on top, three password rows, a bold line under them and
 * OK and Cancel buttons. setupUi creates the widgets and then calls retranslateUi, which fills in
 * the title and the row labels and so needs those labels to exist. The top label and the bold line
 * get no text here.
 */
#include "gui/ui_askpassphrasedialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace {

QLineEdit* PasswordField(QDialog* dialog, const char* pszName)
{
    QLineEdit* edit = new QLineEdit(dialog);
    edit->setObjectName(QLatin1String(pszName));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* Label(QDialog* dialog, const char* pszName)
{
    QLabel* label = new QLabel(dialog);
    label->setObjectName(QLatin1String(pszName));
    return label;
}

} // namespace

void Ui_AskPassphraseDialog::setupUi(QDialog* dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("AskPassphraseDialog"));
    dialog->resize(598, 198);
    dialog->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
    dialog->setMinimumSize(550, 0);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    warningLabel = Label(dialog, "warningLabel");
    warningLabel->setTextFormat(Qt::RichText);
    warningLabel->setWordWrap(true);
    verticalLayout->addWidget(warningLabel);

    // Created without a parent; verticalLayout takes it over in addLayout below, which also puts
    // the rows between the top label and the buttons.
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    passLabel1 = Label(dialog, "passLabel1");
    passEdit1 = PasswordField(dialog, "passEdit1");
    passLabel2 = Label(dialog, "passLabel2");
    passEdit2 = PasswordField(dialog, "passEdit2");
    passLabel3 = Label(dialog, "passLabel3");
    passEdit3 = PasswordField(dialog, "passEdit3");
    formLayout->setWidget(0, QFormLayout::LabelRole, passLabel1);
    formLayout->setWidget(0, QFormLayout::FieldRole, passEdit1);
    formLayout->setWidget(1, QFormLayout::LabelRole, passLabel2);
    formLayout->setWidget(1, QFormLayout::FieldRole, passEdit2);
    formLayout->setWidget(2, QFormLayout::LabelRole, passLabel3);
    formLayout->setWidget(2, QFormLayout::FieldRole, passEdit3);

    capsLabel = Label(dialog, "capsLabel");
    // Changes a copy of the label's own font, so family and size stay as they were and only the
    // weight differs.
    QFont bold = capsLabel->font();
    bold.setBold(true);
    capsLabel->setFont(bold);
    capsLabel->setAlignment(Qt::AlignCenter);
    // Uses only the field column of the fourth row, which centres the text under the edits and not
    // under the whole form.
    formLayout->setWidget(3, QFormLayout::FieldRole, capsLabel);
    verticalLayout->addLayout(formLayout);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Matches slots of the dialog named on_object_signal with child widgets by object name, so it
    // has to run after the widgets exist and have their names.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_AskPassphraseDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("AskPassphraseDialog", "Passphrase Dialog"));
    passLabel1->setText(QCoreApplication::translate("AskPassphraseDialog", "Enter passphrase"));
    passLabel2->setText(QCoreApplication::translate("AskPassphraseDialog", "New passphrase"));
    passLabel3->setText(QCoreApplication::translate("AskPassphraseDialog", "Repeat new passphrase"));
}
