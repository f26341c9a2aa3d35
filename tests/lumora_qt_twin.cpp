// TEST HARNESS ONLY: the test twin of lumora-qt. It runs the desktop
// program's entry unchanged (LumoraQtMain) with a scripted part that the
// application's construction installs (a Qt pre-routine), so that the
// program itself carries no test hook.
//
// The scripted part finds the wallet model the entry builds (it watches the
// child objects it is given) and, on the GUI thread, writes every role of
// every cell of the transaction table and the address table as JSON to the
// file named by LUMORA_TWIN_DUMP:
//   - whenever the file <LUMORA_TWIN_DUMP>.request appears (checked every
//     100 ms; the request file is removed once the dump is in place), and
//   - when the application is about to quit.
// With each request the scripted user also exports the history and the
// address book page through their own export (its file question answered
// with <LUMORA_TWIN_DUMP>.history.csv and .addresses.csv), before the dump.
// The dump is written to a temporary file and renamed over the old one, so a
// reader never sees half of it. The scripted user (lumora_qt_twin_user.h)
// plays the steps of <LUMORA_TWIN_DUMP>.script on the window. Its form:
//   {"transactions": [row, ...], "addresses": [row, ...],
//    "overview": {"<label object name>": text, ...}}
//   row:  {"<column>": {"<role>": value, ...}, ...}, valid values only;
//         texts and numbers as they are, colours as "#rrggbb", dates as
//         seconds since 1970, fonts and pictures by their kind.
#include "lumora_qt_twin_user.h"

#include "gui/addressbookpage.h"
#include "gui/addresstablemodel.h"
#include "gui/entry.h"
#include "gui/exportfile.h"
#include "gui/overviewpage.h"
#include "gui/transactionview.h"
#include "gui/transactiontablemodel.h"
#include "gui/walletmodel.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QApplication>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace {

// The roles a dump holds: Qt's own up to the foreground, and the program's.
constexpr int LAST_QT_ROLE = Qt::ForegroundRole;
constexpr int LAST_OWN_ROLE = TransactionTableModel::RoleFormattedAmount;

QJsonValue ToJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QColor:
        return value.value<QColor>().name();
    case QMetaType::QDateTime:
        return static_cast<qint64>(value.toDateTime().toSecsSinceEpoch());
    case QMetaType::QFont:
        return QStringLiteral("font:") + value.value<QFont>().family();
    case QMetaType::QIcon:
        return QStringLiteral("icon");
    case QMetaType::LongLong:
        return static_cast<qint64>(value.toLongLong());
    default:
        return QJsonValue::fromVariant(value);
    }
}

QJsonArray Rows(const QAbstractItemModel* model)
{
    QJsonArray rows;
    if (model == nullptr)
        return rows;
    for (int row = 0; row < model->rowCount(); row++) {
        QJsonObject cells;
        for (int column = 0; column < model->columnCount(); column++) {
            QJsonObject roles;
            const QModelIndex idx = model->index(row, column);
            for (int role = 0; role <= LAST_OWN_ROLE; role++) {
                if (role > LAST_QT_ROLE && role < Qt::UserRole)
                    continue;
                const QVariant value = idx.data(role);
                if (value.isValid())
                    roles.insert(QString::number(role), ToJson(value));
            }
            cells.insert(QString::number(column), roles);
        }
        rows.append(cells);
    }
    return rows;
}

class TwinScript : public QObject
{
public:
    explicit TwinScript(QObject* parent)
        : QObject(parent), strDump(qEnvironmentVariable("LUMORA_TWIN_DUMP")), user(strDump, this)
    {
        connect(&timer, &QTimer::timeout, this, &TwinScript::Poll);
        timer.start(100);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TwinScript::Dump);
    }

protected:
    // The wallet model is the one object that is given the two tables as
    // children while it is being built.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && pWalletModel.isNull())
            if (auto* walletModel = qobject_cast<WalletModel*>(watched))
                pWalletModel = walletModel;
        return false;
    }

private:
    void Poll()
    {
        if (!strDump.isEmpty())
            user.Poll();
        const QString strRequest = strDump + QStringLiteral(".request");
        if (strDump.isEmpty() || pWalletModel.isNull() || !QFile::exists(strRequest))
            return;
        Export();
        Dump();
        QFile::remove(strRequest);
    }

    // The pages' own exports, as a user would start them.
    void Export()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            QString strTarget;
            if (auto* view = qobject_cast<TransactionView*>(widget)) {
                strTarget = strDump + QStringLiteral(".history.csv");
                GUIUtil::setExportFileNameAnswer([strTarget](const QString&) { return strTarget; });
                view->exportClicked();
            } else if (auto* page = qobject_cast<AddressBookPage*>(widget)) {
                if (page->findChild<QWidget*>(QStringLiteral("deleteButton"))->isHidden())
                    continue; // the receiving page
                strTarget = strDump + QStringLiteral(".addresses.csv");
                GUIUtil::setExportFileNameAnswer([strTarget](const QString&) { return strTarget; });
                page->exportClicked();
            }
        }
        GUIUtil::setExportFileNameAnswer({});
    }

    static QJsonObject OverviewTexts()
    {
        QJsonObject texts;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* page = qobject_cast<OverviewPage*>(widget))
                for (QLabel* label : page->findChildren<QLabel*>())
                    if (!label->objectName().isEmpty())
                        texts.insert(label->objectName(), label->text());
        return texts;
    }

    void Dump()
    {
        if (strDump.isEmpty() || pWalletModel.isNull())
            return;
        QJsonObject dump;
        dump.insert(QStringLiteral("transactions"), Rows(pWalletModel->getTransactionTableModel()));
        dump.insert(QStringLiteral("addresses"), Rows(pWalletModel->getAddressTableModel()));
        dump.insert(QStringLiteral("overview"), OverviewTexts());
        QSaveFile file(strDump);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(dump).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }

    const QString strDump;
    QPointer<WalletModel> pWalletModel;
    TwinUser user;
    QTimer timer;
};

void InstallScript()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new TwinScript(app));
}

} // namespace

int main(int argc, char* argv[])
{
    qAddPreRoutine(InstallScript);
    return LumoraQtMain(argc, argv);
}
