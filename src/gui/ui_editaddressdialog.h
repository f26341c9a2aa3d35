// The form of the address dialog (EditAddressDialog): a label and an
// address field above OK and Cancel. Object names are design: the dialog
// and its tests find the fields by them.
#ifndef LUMORA_GUI_UI_EDITADDRESSDIALOG_H
#define LUMORA_GUI_UI_EDITADDRESSDIALOG_H

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Every pointer is null until setupUi() has run, and retranslateUi() uses them unchecked, so
// setupUi() must come first. The class has no destructor because it owns nothing: the widgets are
// children of the dialog and are deleted with it, after which these pointers dangle.
class Ui_EditAddressDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* labelEdit = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* addressEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* EditAddressDialog)
    {
        // A name the caller has already given is kept. The texts do not depend on it, since their
        // translation context is a literal.
        if (EditAddressDialog->objectName().isEmpty())
            EditAddressDialog->setObjectName(QStringLiteral("EditAddressDialog"));
        EditAddressDialog->resize(457, 126);
        verticalLayout = new QVBoxLayout(EditAddressDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // Built without a parent; addLayout() below hands it to verticalLayout.
        formLayout = new QFormLayout();
        formLayout->setObjectName(QStringLiteral("formLayout"));
        formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

        label = new QLabel(EditAddressDialog);
        label->setObjectName(QStringLiteral("label"));
        labelEdit = new QLineEdit(EditAddressDialog);
        labelEdit->setObjectName(QStringLiteral("labelEdit"));
        // The buddy turns the & of the caption into a focus key: "&Label" makes Alt+L jump to
        // labelEdit.
        label->setBuddy(labelEdit);
        formLayout->setWidget(0, QFormLayout::LabelRole, label);
        formLayout->setWidget(0, QFormLayout::FieldRole, labelEdit);

        label_2 = new QLabel(EditAddressDialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        addressEdit = new QLineEdit(EditAddressDialog);
        addressEdit->setObjectName(QStringLiteral("addressEdit"));
        label_2->setBuddy(addressEdit);
        formLayout->setWidget(1, QFormLayout::LabelRole, label_2);
        formLayout->setWidget(1, QFormLayout::FieldRole, addressEdit);
        verticalLayout->addLayout(formLayout);

        buttonBox = new QDialogButtonBox(EditAddressDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
        verticalLayout->addWidget(buttonBox);

        // Needs all the widgets above, because it writes to them without a check.
        retranslateUi(EditAddressDialog);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, EditAddressDialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, EditAddressDialog, &QDialog::reject);
        // Looks up children by object name for slots named like on_labelEdit_textChanged, so it
        // has to run after the setObjectName() calls. A renamed object loses its slot at run time,
        // with no compile error.
        QMetaObject::connectSlotsByName(EditAddressDialog);
    }

    // Sets captions and tooltips but not the text of the two fields, so a repeat call after a
    // language change keeps what the user typed.
    void retranslateUi(QDialog* EditAddressDialog)
    {
        EditAddressDialog->setWindowTitle(QCoreApplication::translate("EditAddressDialog", "Edit Address"));
        label->setText(QCoreApplication::translate("EditAddressDialog", "&Label"));
        labelEdit->setToolTip(
            QCoreApplication::translate("EditAddressDialog", "The label associated with this address book entry"));
        label_2->setText(QCoreApplication::translate("EditAddressDialog", "&Address"));
        addressEdit->setToolTip(QCoreApplication::translate(
            "EditAddressDialog",
            "The address associated with this address book entry. This can only be modified for sending addresses."));
    }
};

#endif // LUMORA_GUI_UI_EDITADDRESSDIALOG_H
