#include "gui/corehooks.h"

#include "gui/corehooks_testing.h"
#include "gui/dravelgui.h"
#include "gui/guiutil.h"
#include "hub/ui_interface.h"
#include "util/flags.h"
#include "wallet/wallet.h"

#include <QColor>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSplashScreen>
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

std::atomic<DravelGUI*> guiref{nullptr};
std::atomic<QSplashScreen*> splashref{nullptr};

namespace {

std::atomic<bool> fShutdownQueued{false};

// A blocking call from a node thread: done once it ran on the GUI thread
// (with its answer) or once the window phase ended first.
struct WindowCall
{
    bool fDone = false;
    std::optional<bool> answer;
};

// Guards the pending calls and the change of guiref, so that no call is
// posted for a window that is being taken away.
std::mutex mutexCalls;
std::condition_variable condCalls;
std::vector<std::shared_ptr<WindowCall>> vPendingCalls; // guarded by mutexCalls

using WindowFn = std::function<bool(DravelGUI* window)>;

bool OnGuiThread()
{
    return GUIUtil::blockingGUIThreadConnection() == Qt::DirectConnection;
}

// The GUI thread's end of a posted call. The window is there: taking it
// away would have marked the call done.
void RunPostedCall(const std::shared_ptr<WindowCall>& call, const WindowFn& fn)
{
    DravelGUI* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutexCalls);
        if (call->fDone)
            return;
        window = guiref.load();
    }
    const bool fAnswer = fn(window);
    {
        std::lock_guard<std::mutex> lock(mutexCalls);
        if (!call->fDone) {
            call->fDone = true;
            call->answer = fAnswer;
            vPendingCalls.erase(std::remove(vPendingCalls.begin(), vPendingCalls.end(), call), vPendingCalls.end());
        }
    }
    condCalls.notify_all();
}

// Runs fn with the window on the GUI thread and waits for its answer: at
// once on the GUI thread, else posted. No answer (fn not run) without a
// window, or when the window phase ends before fn ran. The answer travels in
// the shared call, never through the caller's stack, which a released
// caller has left.
std::optional<bool> CallWindow(WindowFn fn)
{
    if (OnGuiThread()) {
        DravelGUI* window = guiref.load();
        if (window == nullptr)
            return std::nullopt;
        return fn(window);
    }
    auto call = std::make_shared<WindowCall>();
    std::unique_lock<std::mutex> lock(mutexCalls);
    QCoreApplication* app = QCoreApplication::instance();
    if (guiref.load() == nullptr || app == nullptr)
        return std::nullopt;
    vPendingCalls.push_back(call);
    QMetaObject::invokeMethod(
        app, [call, fn = std::move(fn)] { RunPostedCall(call, fn); }, Qt::QueuedConnection);
    condCalls.wait(lock, [&] { return call->fDone; });
    return call->answer;
}

// Posts fn to the GUI thread without waiting; it runs there with the window,
// or fnNoWindow runs when the window phase has ended by then.
void PostToWindow(std::function<void(DravelGUI* window)> fn, std::function<void()> fnNoWindow)
{
    std::lock_guard<std::mutex> lock(mutexCalls);
    QCoreApplication* app = QCoreApplication::instance();
    if (guiref.load() == nullptr || app == nullptr) {
        fnNoWindow();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), fnNoWindow = std::move(fnNoWindow)] {
            DravelGUI* window = guiref.load();
            if (window != nullptr)
                fn(window);
            else
                fnNoWindow();
        },
        Qt::QueuedConnection);
}

void ShowWithoutWindow(const std::string& strMessage, const std::string& strCaption)
{
    noui_ThreadSafeMessageBox(strMessage, strCaption, 0);
}

// The window's slot error, called by name on the GUI thread.
void InvokeError(DravelGUI* window, const QString& title, const QString& message, bool fModal)
{
    QMetaObject::invokeMethod(window, "error", Qt::DirectConnection,
                              Q_ARG(QString, title), Q_ARG(QString, message), Q_ARG(bool, fModal));
}

} // namespace

void SetGuiRef(DravelGUI* window)
{
    {
        std::lock_guard<std::mutex> lock(mutexCalls);
        guiref = window;
        if (window == nullptr) {
            for (const std::shared_ptr<WindowCall>& call : vPendingCalls)
                call->fDone = true;
            vPendingCalls.clear();
        }
    }
    condCalls.notify_all();
}

void ThreadSafeMessageBox(const std::string& strMessage, const std::string& strCaption, int nStyle)
{
    const bool fModal = (nStyle & CClientUIInterface::BOX_MODAL) != 0;
    const QString title = QString::fromStdString(strCaption);
    const QString message = QString::fromStdString(strMessage);
    if (fModal) {
        const std::optional<bool> answer = CallWindow([title, message](DravelGUI* window) {
            InvokeError(window, title, message, true);
            return true;
        });
        if (!answer)
            ShowWithoutWindow(strMessage, strCaption);
        return;
    }
    PostToWindow([title, message](DravelGUI* window) { InvokeError(window, title, message, false); },
                 [strMessage, strCaption] { ShowWithoutWindow(strMessage, strCaption); });
}

bool ThreadSafeAskFee(int64_t nFeeRequired, const std::string&)
{
    if (guiref.load() == nullptr)
        return false;
    if (nFeeRequired < ASK_FEE_THRESHOLD || nFeeRequired <= nTransactionFee || fDaemon)
        return true;
    const std::optional<bool> answer = CallWindow([nFeeRequired](DravelGUI* window) {
        bool fPayFee = false;
        QMetaObject::invokeMethod(window, "askFee", Qt::DirectConnection,
                                  Q_ARG(qint64, nFeeRequired), Q_ARG(bool*, &fPayFee));
        return fPayFee;
    });
    return answer.value_or(false);
}

void ThreadSafeHandleURI(const std::string& strURI)
{
    const QString uri = QString::fromStdString(strURI);
    CallWindow([uri](DravelGUI* window) {
        QMetaObject::invokeMethod(window, "handleURI", Qt::DirectConnection,
                                  Q_ARG(QString, uri));
        return true;
    });
}

void InitMessage(const std::string& strMessage)
{
    const QString message = QString::fromStdString(strMessage);
    auto show = [message] {
        QSplashScreen* splash = splashref.load();
        if (splash == nullptr)
            return;
        splash->showMessage(message, Qt::AlignBottom | Qt::AlignHCenter, QColor(255, 255, 200));
        QCoreApplication::processEvents();
    };
    if (OnGuiThread()) {
        show();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

void QueueShutdown()
{
    fShutdownQueued = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
}

std::string Translate(const char* psz)
{
    return QCoreApplication::translate("dravel-core", psz).toStdString();
}

bool ShutdownQueued()
{
    return fShutdownQueued;
}

void ResetShutdownQueuedForTest()
{
    fShutdownQueued = false;
}

CoreHookConnections::CoreHookConnections()
{
    vConnections.push_back(uiInterface.ThreadSafeMessageBox.connect(&::ThreadSafeMessageBox));
    vConnections.push_back(uiInterface.ThreadSafeAskFee.connect(&::ThreadSafeAskFee));
    vConnections.push_back(uiInterface.ThreadSafeHandleURI.connect(&::ThreadSafeHandleURI));
    vConnections.push_back(uiInterface.InitMessage.connect(&::InitMessage));
    vConnections.push_back(uiInterface.QueueShutdown.connect(&::QueueShutdown));
    vConnections.push_back(uiInterface.Translate.connect(&::Translate));
}

CoreHookConnections::~CoreHookConnections()
{
    for (boost::signals2::connection& connection : vConnections)
        connection.disconnect();
}
