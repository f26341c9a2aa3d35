/*
 * Runs the mining page: it starts and stops a pool miner as a child process, or switches solo
 * mining through the model, and shows what happens in a list. Pool mining changes state through
 * the process's signals, while solo mining calls the same two slots, minerStarted and
 * minerFinished, directly. Miner output passes through the splitter and the line parser into share
 * counts and thread rates, from which updateSpeed fills the labels and informs the model. The
 * slots share processRunning and initThreads, which startPressed must set before anything starts.
 */
#include "gui/miningpage.h"

#include "gui/ui_miningpage.h"
#include "util/args.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <climits>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int READ_INTERVAL_MS = 500;

// In the child before exec: killed when this process dies; ends at once
// when it already has (the child then belongs to another parent).
void DieWithParent(pid_t parent)
{
    // The signal is armed before the parent is checked. The other way round, a parent that died
    // between the two calls would go unnoticed and the miner would run on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
}

} // namespace

// Returns the miner's absolute path, or an empty string with the reason in *pstrError, which must
// not be null. A -minerd value that fails a test is an error; the search through PATH is not tried
// in its place.
QString FindMinerProgram(QString* pstrError)
{
    const QString strSet = QString::fromStdString(GetArg("-minerd", ""));
    if (!strSet.isEmpty()) {
        const QFileInfo info(strSet);
        if (!QDir::isAbsolutePath(strSet)) {
            *pstrError = QCoreApplication::translate("MiningPage", "Mining error: -minerd must be an absolute path");
            return QString();
        }
        if (!info.isFile() || !info.isExecutable()) {
            *pstrError = QCoreApplication::translate("MiningPage", "Mining error: %1 is not a program").arg(strSet);
            return QString();
        }
        return info.absoluteFilePath();
    }
    QStringList vPath;
    const QStringList vEntries = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Relative entries are left out, so the result does not depend on the current directory:
    // "/usr/bin:.:bin" leaves only "/usr/bin".
    for (const QString& strEntry : vEntries)
        if (QDir::isAbsolutePath(strEntry))
            vPath.append(strEntry);
    // Given an empty list, findExecutable would search PATH itself and bring the relative entries
    // back, so that case is handled here.
    const QString strFound =
        vPath.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("minerd"), vPath);
    if (strFound.isEmpty())
        *pstrError = QCoreApplication::translate("MiningPage", "Mining error");
    return strFound;
}

MiningPage::MiningPage(QWidget* parent) : QWidget(parent), ui(new Ui_MiningPage)
{
    ui->setupUi(this);
    setFixedSize(400, 420);

    minerProcess = new QProcess(this);
    // Standard error is merged into standard output, so a single readAll gets both.
    minerProcess->setProcessChannelMode(QProcess::MergedChannels);
    // Taken here, in the parent, because the modifier runs in the child, where getpid would give
    // the child's own number.
    const pid_t self = getpid();
    minerProcess->setChildProcessModifier([self] { DieWithParent(self); });

    readTimer = new QTimer(this);

    connect(readTimer, &QTimer::timeout, this, &MiningPage::readProcessOutput);
    connect(ui->startButton, &QPushButton::pressed, this, &MiningPage::startPressed);
    connect(ui->typeBox, &QComboBox::currentIndexChanged, this, &MiningPage::typeChanged);
    connect(ui->debugCheckBox, &QCheckBox::toggled, this, &MiningPage::debugToggled);
    connect(minerProcess, &QProcess::started, this, &MiningPage::minerStarted);
    connect(minerProcess, &QProcess::errorOccurred, this, &MiningPage::minerError);
    connect(minerProcess, &QProcess::finished, this, &MiningPage::minerFinished);
    connect(minerProcess, &QProcess::readyRead, this, &MiningPage::readProcessOutput);
}

MiningPage::~MiningPage()
{
    // Comes first because waitForFinished emits finished, and minerFinished must not run on a page
    // that is being destroyed. The widgets' holder is deleted only after the process has ended.
    minerProcess->disconnect(this);
    if (minerProcess->state() != QProcess::NotRunning) {
        minerProcess->kill();
        minerProcess->waitForFinished(-1);
    }
    delete ui;
}

void MiningPage::setModel(ClientModel* modelIn)
{
    // Stored before the miner is killed: the signals are still connected here, so minerFinished
    // runs inside waitForFinished and already finds the new, null model, which it then leaves
    // alone.
    model = modelIn;
    if (model == nullptr) {
        readTimer->stop();
        if (minerProcess->state() != QProcess::NotRunning) {
            minerProcess->kill();
            minerProcess->waitForFinished(-1);
        }
        return;
    }
    loadSettings();
    ui->threadsBox->setValue(model->getMiningThreads());
    ui->typeBox->setCurrentIndex(model->getMiningType() == ClientModel::MiningPool ? 1 : 0);
}

void MiningPage::loadSettings()
{
    if (model == nullptr)
        return;
    // When this changes the box, toggled fires and debugToggled writes the same value back to the
    // model.
    ui->debugCheckBox->setChecked(model->getMiningDebug());
    ui->scantimeBox->setValue(model->getMiningScanTime());
    ui->serverLine->setText(model->getMiningServer());
    ui->portLine->setText(model->getMiningPort());
    ui->usernameLine->setText(model->getMiningUsername());
    ui->passwordLine->setText(model->getMiningPassword());
}

// Called on each start, before mining begins. The thread count and the mining type are not stored
// here; they reach the model through setMining.
void MiningPage::saveSettings()
{
    if (model == nullptr)
        return;
    model->setMiningDebug(ui->debugCheckBox->isChecked());
    model->setMiningScanTime(ui->scantimeBox->value());
    model->setMiningServer(ui->serverLine->text());
    model->setMiningPort(ui->portLine->text());
    model->setMiningUsername(ui->usernameLine->text());
    model->setMiningPassword(ui->passwordLine->text());
}

void MiningPage::startPressed()
{
    // Fixed for the run: it is the bound for thread numbers in ParseMinerLine, the count
    // updateSpeed scales to and the number given to the model.
    initThreads = ui->threadsBox->value();
    const bool fPool = ui->typeBox->currentIndex() == 1;
    // The type box is disabled while mining runs, so the user cannot change the type between start
    // and stop. Pool mining stays marked as running until the killed process reports finished;
    // solo mining has no process and ends at once.
    if (processRunning) {
        if (fPool)
            stopPoolMining();
        else
            minerFinished();
        return;
    }
    saveSettings();
    if (fPool)
        startPoolMining();
    else
        minerStarted();
}

void MiningPage::startPoolMining()
{
    QString strServer = ui->serverLine->text();
    // A server typed with its own scheme keeps it; any other gets the http scheme.
    if (!strServer.contains(QLatin1String("://")))
        strServer.prepend(QStringLiteral("http://"));
    const QString strUrl = QStringLiteral("%1:%2").arg(strServer, ui->portLine->text());
    const QString strUser = ui->usernameLine->text();
    const QString strPassword = ui->passwordLine->text();

    // QProcess passes each item as one argument without a shell, so blanks or quotes in the user
    // name or password need no escaping.
    const QStringList args{QStringLiteral("--algo"),     QStringLiteral("scrypt"),
                           QStringLiteral("--scantime"), ui->scantimeBox->text(),
                           QStringLiteral("--url"),      strUrl,
                           QStringLiteral("--userpass"), QStringLiteral("%1:%2").arg(strUser, strPassword),
                           QStringLiteral("--threads"),  ui->threadsBox->text(),
                           QStringLiteral("--retries"),  QStringLiteral("-1"),
                           QStringLiteral("-P")};

    threadSpeed.clear();
    acceptedShares = rejectedShares = blockAcceptedShares = blockRejectedShares = 0;
    // A killed miner can leave half a line behind, which would otherwise be joined to the first
    // line of this run.
    splitter = MinerOutputSplitter();

    QString strError;
    const QString program = FindMinerProgram(&strError);
    // Nothing has started yet, so processRunning is still false and the button keeps offering a
    // start.
    if (program.isEmpty()) {
        reportToList(strError, 3, QString());
        return;
    }

    if (ui->debugCheckBox->isChecked()) {
        // Only this copy has the password masked; args keeps the real one for the miner.
        QStringList shown = args;
        shown[shown.indexOf(QStringLiteral("--userpass")) + 1] = strUser + QStringLiteral(":****");
        appendRow(program + QLatin1Char(' ') + shown.join(QLatin1Char(' ')));
    }
    if (!strPassword.isEmpty())
        reportToList(tr("The pool password is on the miner's command line: other users of this computer can "
                        "read it there while mining runs."),
                     3, QString());

    ui->mineSpeedLabel->setText(tr("Speed: N/A"));
    ui->shareCount->setText(tr("Accepted: 0 - Rejected: 0"));
    minerProcess->start(program, args, QIODevice::ReadWrite);
    minerProcess->waitForStarted(-1);
    // waitForStarted has returned, so the program either runs or has failed to start. After a
    // failure the state is NotRunning and the timer stays off.
    if (minerProcess->state() != QProcess::NotRunning)
        readTimer->start(READ_INTERVAL_MS);
}

void MiningPage::stopPoolMining()
{
    ui->mineSpeedLabel->setText(QString());
    // Only asks for the end. The row in the list, the button and the model follow in
    // minerFinished, once the process reports finished.
    minerProcess->kill();
    readTimer->stop();
}

// Runs on the process's started signal, or directly from startPressed for solo mining. The model
// is told a speed of 0, since no rate has been read yet.
void MiningPage::minerStarted()
{
    const bool fPool = getMiningType() == ClientModel::MiningPool;
    if (!processRunning) {
        if (fPool)
            reportToList(tr("Mining started!"), 0, QString());
        else
            reportToList(tr("Solo mining started!"), 3, QString());
    }
    processRunning = true;
    resetMiningButton();
    if (model != nullptr)
        model->setMining(getMiningType(), true, initThreads, 0);
}

// Also runs when the pool miner exits by itself, so the page returns to its idle state without a
// press of the button.
void MiningPage::minerFinished()
{
    if (getMiningType() == ClientModel::MiningPool)
        reportToList(tr("Mining stopped"), 3, QString());
    else
        reportToList(tr("Solo mining stopped"), 3, QString());
    appendRow(QString());
    // Must be cleared before resetMiningButton, which takes both the button's text and the state
    // of the fields from it.
    processRunning = false;
    readTimer->stop();
    resetMiningButton();
    if (model != nullptr)
        model->setMining(getMiningType(), false, initThreads, 0);
}

void MiningPage::resetMiningButton()
{
    ui->startButton->setText(processRunning ? QStringLiteral("Stop Mining") : QStringLiteral("Start Mining"));
    enableMiningControls(!processRunning);
}

void MiningPage::minerError(QProcess::ProcessError error)
{
    // A killed miner is reported as Crashed and then as finished, so minerFinished covers it.
    // After FailedToStart no finished signal comes, which makes this the only place to report it.
    if (error == QProcess::FailedToStart)
        reportToList(tr("Mining error"), 3, QString());
}

void MiningPage::readProcessOutput()
{
    const QByteArray output = minerProcess->readAll();
    // Both the timer and readyRead lead here, so one of them often finds that the other has
    // already taken the bytes.
    if (output.isEmpty())
        return;
    const QStringList lines = splitter.Feed(output);
    for (const QString& line : lines)
        handleLine(line);
}

void MiningPage::handleLine(const QString& line)
{
    const MinerLine parsed = ParseMinerLine(line, initThreads);
    if (parsed.kind == MinerLine::Ignored)
        return;
    // With the debug box checked, an event such as an accepted share gives two rows: the miner's
    // own line and the translated message.
    if (ui->debugCheckBox->isChecked())
        appendRow(line.trimmed());

    switch (parsed.kind) {
    case MinerLine::ShareAccepted:
        reportToList(tr("Share accepted"), 1, getTime(line));
        break;
    case MinerLine::ShareRejected:
        reportToList(tr("Share rejected"), 2, getTime(line));
        break;
    case MinerLine::NewBlock:
        reportToList(tr("LONGPOLL detected a new block"), 4, getTime(line));
        break;
    case MinerLine::BadOptions:
        reportToList(tr("Miner didn't start properly. Try checking your settings."), 3, QString());
        break;
    case MinerLine::AuthFailed:
        reportToList(tr("Couldn't connect. Please check your username and password."), 3, QString());
        break;
    case MinerLine::ConnectFailed:
        reportToList(tr("Couldn't connect. Please check pool server and port."), 3, QString());
        break;
    case MinerLine::ProtocolFailed:
        reportToList(tr("Couldn't communicate with server. Retrying in 30 seconds."), 3, QString());
        break;
    case MinerLine::ThreadRate:
        // A thread's new rate replaces its last one, so the sum in updateSpeed counts each thread
        // once.
        threadSpeed[parsed.nThread] = parsed.dRate;
        updateSpeed();
        break;
    case MinerLine::Ignored:
    case MinerLine::Plain:
        break;
    }
}

QString MiningPage::getTime(QString line)
{
    return MinerLineTime(line);
}

// Adds a row, and type decides what is counted: 1 is an accepted share, 2 a rejected one, and 4 a
// new block, which restarts the per-block counts but keeps the totals. Other types only add the
// row. An empty time means now.
void MiningPage::reportToList(QString message, int type, QString time)
{
    // Both values go into one arg call, so a "%1" inside the time or the message is not taken for
    // a placeholder.
    const QString row = QStringLiteral("[%1] - %2")
                            .arg(time.isEmpty() ? QTime::currentTime().toString(Qt::TextDate) : time, message);
    switch (type) {
    case 1:
        acceptedShares++;
        blockAcceptedShares++;
        updateSpeed();
        break;
    case 2:
        rejectedShares++;
        blockRejectedShares++;
        updateSpeed();
        break;
    case 4:
        blockAcceptedShares = 0;
        blockRejectedShares = 0;
        break;
    default:
        break;
    }
    appendRow(row);
}

void MiningPage::appendRow(const QString& text)
{
    ui->list->addItem(text);
    // takeItem hands the row over to the caller, so it has to be deleted here. The oldest rows go
    // first.
    while (ui->list->count() > MINING_LOG_MAX_ROWS)
        delete ui->list->takeItem(0);
    ui->list->scrollToBottom();
}

// Until every thread has reported, the total is an estimate from the mean and is marked with "~".
// With 4 threads and rates of 2 and 3 so far, the sum 5 gives 5 / 2 * 4 = 10 khash/s. With no rate
// at all the speed is 0.
void MiningPage::updateSpeed()
{
    double sum = 0;
    for (double dRate : std::as_const(threadSpeed))
        sum += dRate;
    const int n = static_cast<int>(threadSpeed.size());
    double speed = 0;
    if (n > 0)
        speed = n == initThreads ? sum : sum / n * initThreads;

    const QString strFormat = n == initThreads ? tr("Speed: %1 khash/sec - %2 thread(s)")
                                               : tr("Speed: ~%1 khash/sec - %2 thread(s)");
    ui->mineSpeedLabel->setText(strFormat.arg(speed).arg(initThreads));
    // Each arg call fills the lowest placeholder left, so the two totals come first and the two
    // per-block counts after them, although the text shows them in pairs.
    ui->shareCount->setText(tr("Accepted: %1 (%3) - Rejected: %2 (%4)")
                                .arg(acceptedShares)
                                .arg(rejectedShares)
                                .arg(blockAcceptedShares)
                                .arg(blockRejectedShares));
    // The model gets hashes per second, so 10 khash/s is passed as 10000. The limit is applied
    // before the cast because converting a double beyond the range of int is undefined.
    if (model != nullptr)
        model->setMining(getMiningType(), true, initThreads,
                         static_cast<int>(std::min(speed * 1000, static_cast<double>(INT_MAX))));
}

void MiningPage::enableMiningControls(bool enable)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->typeBox, ui->threadsBox, ui->scantimeBox,
                                                            ui->serverLine, ui->portLine, ui->usernameLine,
                                                            ui->passwordLine})
        widget->setEnabled(enable);
}

// Covers just the fields that pool mining needs; the type and thread boxes stay usable, since solo
// mining has a thread count too.
void MiningPage::enablePoolMiningControls(bool enable)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->scantimeBox, ui->serverLine, ui->portLine,
                                                            ui->usernameLine, ui->passwordLine})
        widget->setEnabled(enable);
}

ClientModel::MiningType MiningPage::getMiningType()
{
    // An index of -1, which a combo box has when nothing is selected, counts as solo.
    return ui->typeBox->currentIndex() == 1 ? ClientModel::MiningPool : ClientModel::MiningSolo;
}

void MiningPage::typeChanged(int index)
{
    if (index != 0 && index != 1)
        return;
    enablePoolMiningControls(index == 1);
}

// Stored at once and not at the next start, because the debug box is not among the controls
// disabled during mining and can change while a miner runs.
void MiningPage::debugToggled(bool checked)
{
    if (model != nullptr)
        model->setMiningDebug(checked);
}
