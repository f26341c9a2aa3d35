/*
 * Runs the desktop entry in the current process and turns what a user would see into lines of a
 * text file. RunEntryChild registers InstallProbe before it calls LumoraQtMain, since a
 * pre-routine must be known when the application object is constructed. From then on two sources
 * drive the Probe: Show events passing through its application-wide filter, and a timer that looks
 * for a modal box to answer.
 */
#include "entry_probe.h"

#include "gui/entry.h"
#include "hub/ui_interface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* ENTRY_CHILD_FLAG = "--entry-child";

// Opens, appends and closes for each line, so what was reported is already in the file if the
// process ends abruptly. Without a path, or if the file cannot be opened, the line is dropped
// silently.
void Report(const QString& line)
{
    const QByteArray path = qgetenv("LUMORA_ENTRY_PROBE_REPORT");
    if (path.isEmpty())
        return;
    FILE* file = std::fopen(path.constData(), "a");
    if (file == nullptr)
        return;
    QString text = line;
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    std::fclose(file);
}

class Probe : public QObject
{
public:
    explicit Probe(QObject* parent) : QObject(parent)
    {
        // Polling works while the code that opened a box is blocked in it, because the box's own
        // event loop still delivers timers.
        connect(&timer, &QTimer::timeout, this, &Probe::AnswerBox);
        timer.start(20);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* splash = qobject_cast<QSplashScreen*>(watched)) {
            if (!fSplashSeen) {
                fSplashSeen = true;
                Report(QStringLiteral("splash shown"));
                connect(splash, &QSplashScreen::messageChanged, this,
                        [](const QString& message) { Report(QStringLiteral("splash message|") + message); });
            }
        } else if (auto* window = qobject_cast<QMainWindow*>(watched)) {
            if (!fWindowSeen) {
                fWindowSeen = true;
                Report(QStringLiteral("window shown|minimized=%1").arg(window->isMinimized() ? 1 : 0));
                Report(QStringLiteral("identity|%1|%2|%3")
                           .arg(QCoreApplication::organizationName(), QCoreApplication::organizationDomain(),
                                QCoreApplication::applicationName()));
                QPointer<QMainWindow> pWindow(window);
                // Acts from the event loop, after the show event has been handled. The window may
                // be gone by then; QPointer then yields null and "close" does nothing.
                QTimer::singleShot(0, this, [pWindow] { Act(pWindow); });
            }
        }
        return false;
    }

private:
    static void Act(QMainWindow* window)
    {
        const QByteArray action = qgetenv("LUMORA_ENTRY_PROBE_ACTION");
        if (action == "quit")
            uiInterface.QueueShutdown();
        else if (action == "close" && window != nullptr)
            window->close();
        else if (action == "throw")
            throw std::runtime_error("probe exception");
    }

    void AnswerBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box still visible at the next tick is not reported twice. QPointer clears itself when
        // the box is destroyed, so a later box at the same address counts as new.
        if (box == nullptr || !box->isVisible() || box == pLastBox)
            return;
        pLastBox = box;
        Report(QStringLiteral("box|") + box->windowTitle() + QLatin1Char('|') + box->text());
        if (QAbstractButton* button = box->defaultButton())
            button->click();
        else if (!box->buttons().isEmpty())
            box->buttons().first()->click();
    }

    QTimer timer;
    QPointer<QMessageBox> pLastBox;
    bool fSplashSeen = false;
    bool fWindowSeen = false;
};

// Runs from the application object's constructor.
void InstallProbe()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new Probe(app));
}

} // namespace

bool IsEntryChild(int argc, char** argv)
{
    return argc > 1 && std::strcmp(argv[1], ENTRY_CHILD_FLAG) == 0;
}

int RunEntryChild(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qAddPreRoutine(InstallProbe);
    std::vector<char*> vArgs{argv[0]};
    for (int i = 2; i < argc; i++)
        vArgs.push_back(argv[i]);
    // The entry gets argv without the flag: for argc 3 that is the program name and one argument,
    // count 2, with this closing null left uncounted.
    vArgs.push_back(nullptr);
    return LumoraQtMain(argc - 1, vArgs.data());
}
