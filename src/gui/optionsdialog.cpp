/*
 * Ties the settings widgets to the options model and decides when they may be written. The
 * constructor prepares the widgets and the mapper, and setModel() then binds the rows and loads
 * them. From there an edit reaches enableSaveButtons() through viewModified, and OK or Apply runs
 * proxyReadyToSave() before the mapper submits. fProxyIpValid links the two paths: once a check
 * marks the address bad, edits leave the buttons off until a later check passes.
 */
#include "gui/optionsdialog.h"

#include "gui/dravelamountfield.h"
#include "gui/dravelunits.h"
#include "gui/monitoreddatamapper.h"
#include "gui/optionsdialog_ui.h"
#include "gui/optionsmodel.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/qvaluecombobox.h"
#include "netbase/lookup.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

bool IsProxyAddress(const QString& strHost)
{
    CService addr;
    return LookupNumeric(strHost.toStdString().c_str(), addr);
}

// The language list's text for a locale name ("de" or "de_DE").
QString LanguageItemText(const QString& name)
{
    const QLocale locale(name);
    // With an underscore the territory is shown too: de_DE gives Deutsch - Deutschland (de_DE),
    // while de gives Deutsch (de).
    if (name.contains(QLatin1Char('_')))
        return locale.nativeLanguageName() + QStringLiteral(" - ") + locale.nativeTerritoryName() +
               QStringLiteral(" (") + name + QStringLiteral(")");
    return locale.nativeLanguageName() + QStringLiteral(" (") + name + QStringLiteral(")");
}

} // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_OptionsDialog)
{
    ui->setupUi(this);

    ui->socksVersion->setEnabled(false);
    ui->socksVersion->addItem(QStringLiteral("5"), 5);
    ui->socksVersion->addItem(QStringLiteral("4"), 4);
    ui->socksVersion->setCurrentIndex(0);

    // Disabled by hand because toggled fires only on a change: loading an unchecked box emits
    // nothing, loading a checked one enables the fields.
    ui->proxyIp->setEnabled(false);
    ui->proxyPort->setEnabled(false);
    ui->proxyPort->setValidator(new QIntValidator(0, 65535, this));
    connect(ui->connectSocks, &QCheckBox::toggled, ui->socksVersion, &QWidget::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyIp, &QWidget::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyPort, &QWidget::setEnabled);
    ui->proxyIp->installEventFilter(this);

    // Nothing on the Window tab is bound on this platform: its tab is hidden.
    ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tabWindow), false);

    ui->lang->addItem(QStringLiteral("(") + tr("default") + QStringLiteral(")"), QVariant(QString()));
    const QStringList names = QDir(QStringLiteral(":translations")).entryList();
    // The entry name is used whole as locale name and stored value, so a file suffix would end up
    // in both.
    for (const QString& name : names)
        ui->lang->addItem(LanguageItemText(name), QVariant(name));

    ui->unit->setModel(new DravelUnits(this));

    // clicked and activated stay silent when the mapper loads values, whereas toggled and
    // currentIndexChanged could raise the restart warning on opening.
    connect(ui->connectSocks, &QCheckBox::clicked, this, &OptionsDialog::showRestartWarning_Proxy);
    connect(ui->lang, qOverload<int>(&QComboBox::activated), this, &OptionsDialog::showRestartWarning_Lang);

    mapper = new MonitoredDataMapper(this);
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // Each setting is a row, so sections are rows; changing the orientation clears existing
    // mappings and therefore comes before setMapper().
    mapper->setOrientation(Qt::Vertical);
    connect(mapper, &MonitoredDataMapper::viewModified, this, &OptionsDialog::enableSaveButtons);
    // toFirst() fills the widgets, which may emit viewModified, and emits currentIndexChanged
    // afterwards, so loading ends with the buttons disabled.
    connect(mapper, &QDataWidgetMapper::currentIndexChanged, this, &OptionsDialog::disableSaveButtons);
    connect(this, &OptionsDialog::proxyIpValid, this, &OptionsDialog::setSaveButtonState);
}

OptionsDialog::~OptionsDialog()
{
    delete ui;
}

void OptionsDialog::setModel(OptionsModel* modelIn)
{
    model = modelIn;
    if (model == nullptr)
        return;
    connect(model, &OptionsModel::displayUnitChanged, this, &OptionsDialog::updateDisplayUnit);
    // QDataWidgetMapper::setModel() drops all mappings, so binding follows it, and toFirst() comes
    // last because it fills only widgets already bound.
    mapper->setModel(model);
    setMapper();
    mapper->toFirst();
    ui->transactionFee->setDisplayUnit(model->getDisplayUnit());
}

void OptionsDialog::setMapper()
{
    // The order is the order of writing: the proxy use and version before
    // the host and port.
    mapper->addMapping(ui->transactionFee, OptionsModel::RowFee);
    mapper->addMapping(ui->dravelAtStartup, OptionsModel::RowStartAtStartup);
    mapper->addMapping(ui->detachDatabases, OptionsModel::RowDetachDatabases);
    mapper->addMapping(ui->mapPortUpnp, OptionsModel::RowMapPortUPnP);
    mapper->addMapping(ui->connectSocks, OptionsModel::RowProxyUse);
    mapper->addMapping(ui->socksVersion, OptionsModel::RowProxySocksVersion);
    mapper->addMapping(ui->proxyIp, OptionsModel::RowProxyIP);
    mapper->addMapping(ui->proxyPort, OptionsModel::RowProxyPort);
    mapper->addMapping(ui->lang, OptionsModel::RowLanguage);
    mapper->addMapping(ui->unit, OptionsModel::RowDisplayUnit);
    mapper->addMapping(ui->displayAddresses, OptionsModel::RowDisplayAddresses);
}

void OptionsDialog::enableSaveButtons()
{
    if (fProxyIpValid)
        setSaveButtonState(true);
}

void OptionsDialog::disableSaveButtons()
{
    setSaveButtonState(false);
}

void OptionsDialog::setSaveButtonState(bool fState)
{
    ui->applyButton->setEnabled(fState);
    ui->okButton->setEnabled(fState);
}

void OptionsDialog::on_okButton_clicked()
{
    // Enter can press this button without the address field losing focus, so the focus-out check
    // may not have run on the current text.
    if (!proxyReadyToSave())
        return;
    mapper->submit();
    accept();
}

void OptionsDialog::on_cancelButton_clicked()
{
    reject();
}

void OptionsDialog::on_applyButton_clicked()
{
    if (!proxyReadyToSave())
        return;
    mapper->submit();
    // Comes after submit() because a bound widget that changes during it would enable Apply again.
    // OK stays as it was.
    ui->applyButton->setEnabled(false);
}

void OptionsDialog::showRestartWarning_Proxy()
{
    if (fRestartWarningDisplayed_Proxy)
        return;
    QMessageBox::warning(this, tr("Warning"), tr("This setting will take effect after restarting Lumora."),
                         QMessageBox::Ok);
    fRestartWarningDisplayed_Proxy = true;
}

void OptionsDialog::showRestartWarning_Lang()
{
    if (fRestartWarningDisplayed_Lang)
        return;
    QMessageBox::warning(this, tr("Warning"), tr("This setting will take effect after restarting Lumora."),
                         QMessageBox::Ok);
    fRestartWarningDisplayed_Lang = true;
}

void OptionsDialog::updateDisplayUnit()
{
    if (model != nullptr)
        ui->transactionFee->setDisplayUnit(model->getDisplayUnit());
}

bool OptionsDialog::eventFilter(QObject* object, QEvent* event)
{
    // FocusOut also comes when the whole window loses activation, so the check can run without the
    // user moving to another field.
    if (object == ui->proxyIp && event->type() == QEvent::FocusOut)
        checkProxyAddress();
    return QDialog::eventFilter(object, event);
}

bool OptionsDialog::checkProxyAddress()
{
    const bool fValid = IsProxyAddress(ui->proxyIp->text());
    markProxy(fValid);
    return fValid;
}

void OptionsDialog::markProxy(bool fValid)
{
    if (fValid) {
        fProxyIpValid = true;
        ui->statusLabel->clear();
    } else {
        ui->proxyIp->setValid(false);
        fProxyIpValid = false;
        ui->statusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        ui->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
    Q_EMIT proxyIpValid(fValid);
}

bool OptionsDialog::proxyReadyToSave()
{
    if (!ui->connectSocks->isChecked())
        return true;
    if (!checkProxyAddress())
        return false;
    bool fPort = false;
    const int nPort = ui->proxyPort->text().toInt(&fPort);
    // The validator limits typing but not text set by the mapper, so the range is tested again:
    // empty text does not parse, 70000 parses but is not acceptable input, and 0 passes the
    // validator but is refused here.
    if (fPort && nPort != 0 && ui->proxyPort->hasAcceptableInput())
        return true;
    // The host is fine: an edit of the port enables the buttons again.
    ui->statusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    ui->statusLabel->setText(tr("The supplied proxy address is invalid."));
    // The passed address check has just enabled the buttons, so they are switched off again;
    // fProxyIpValid stays true.
    disableSaveButtons();
    return false;
}
