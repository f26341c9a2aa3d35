#include "gui/aboutdialog.h"

#include "gui/aboutdialog_ui.h"
#include "gui/clientmodel.h"

#include <QFile>
#include <QLabel>

QString LicenseText()
{
    QFile file(QStringLiteral(":/text/license"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui_AboutDialog)
{
    ui->setupUi(this);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::setModel(ClientModel* model)
{
    if (model != nullptr)
        ui->versionLabel->setText(model->formatFullVersion());
}

void AboutDialog::on_buttonBox_accepted()
{
    close();
}
