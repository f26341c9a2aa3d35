// The desktop's handlers of the node's notification hub (uiInterface), and
// the main window and splash screen they deliver to.
//
// The handlers may be called on any thread. They reach the window only on
// the GUI thread: a call made there runs at once; from a node thread a
// modal message, the fee question and a URI are posted and wait for the
// GUI thread to run them (blocking their caller), other messages and the
// shutdown request are posted and return at once.
//
// A node thread never waits for a window that will not answer: SetGuiRef
// with null (the entry does it when the event loop has ended, before
// Shutdown stops the node's threads) gives every blocking call still
// waiting, and every later one, the answer without a window.
#ifndef LUMORA_GUI_COREHOOKS_H
#define LUMORA_GUI_COREHOOKS_H

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DravelGUI;
class QSplashScreen;

// The main window while it may receive calls: set right after it is built
// (before AppInit2), null again once the event loop has ended. Written only
// through SetGuiRef (GUI thread); read by the handlers on any thread.
extern std::atomic<DravelGUI*> guiref;
// The splash screen while it is shown, else null. GUI thread.
extern std::atomic<QSplashScreen*> splashref;

// Makes window the handlers' target; null ends the window phase as above.
// GUI thread.
void SetGuiRef(DravelGUI* window);

// Fees below this (one coin, in base units) are paid without asking.
constexpr int64_t ASK_FEE_THRESHOLD = 100000000;

// Without a window: "<caption>: <message>\n" to the debug log (secrets
// masked, MaskSecretsForLog) and standard error. With one: the window's slot
// error(caption, message, modal), modal when style holds BOX_MODAL; no other
// style bit counts.
void ThreadSafeMessageBox(const std::string& strMessage, const std::string& strCaption, int nStyle);
// Without a window: false. With one: true without asking for a fee below
// ASK_FEE_THRESHOLD, one not above nTransactionFee, or with fDaemon set;
// else the answer of the window's slot askFee(fee, &answer). The caption is
// not used.
bool ThreadSafeAskFee(int64_t nFeeRequired, const std::string& strCaption);
// With a window: its slot handleURI(uri); else nothing.
void ThreadSafeHandleURI(const std::string& strURI);
// While the splash is shown: the message at its bottom, centred, in
// (255, 255, 200), then the GUI thread's pending events once. From another
// thread the message is posted to the GUI thread.
void InitMessage(const std::string& strMessage);
// Posts the application's quit and records the request (ShutdownQueued).
void QueueShutdown();
// The text translated in the context "dravel-core" (UTF-8 both ways).
std::string Translate(const char* psz);

// Whether QueueShutdown was called: Qt's quit does nothing while no event
// loop runs (during start-up), so the entry asks this before it runs one.
bool ShutdownQueued();

// The six handlers connected to uiInterface in the order above for the
// life of this object. GUI thread.
class CoreHookConnections
{
public:
    CoreHookConnections();
    ~CoreHookConnections();
    CoreHookConnections(const CoreHookConnections&) = delete;
    CoreHookConnections& operator=(const CoreHookConnections&) = delete;

private:
    std::vector<boost::signals2::connection> vConnections;
};

#endif // LUMORA_GUI_COREHOOKS_H
