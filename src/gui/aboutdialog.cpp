#include "gui/aboutdialog.h"

#include "gui/aboutdialog_ui.h"
#include "gui/clientmodel.h"

#include <QFile>
#include <QLabel>
#include <QLayout>

#include <algorithm>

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
    // The word-wrapped about text needs more lines where the fonts are
    // larger than the form's size allows for: the box then grows to show
    // all of it.
    resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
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
