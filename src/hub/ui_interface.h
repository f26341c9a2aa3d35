// The node-to-user-interface notification hub.
//
// Core code never calls a user interface directly: it fires the signals of the
// global uiInterface, from whatever thread it runs on. A front end connects its
// handlers before the node starts. Handlers run synchronously on the firing
// thread; a front end with a single user-interface thread marshals the call
// itself and, for ThreadSafeAskFee and for BOX_MODAL boxes, blocks the firing
// thread until it has the answer. Connecting, disconnecting and firing are
// guarded by each signal's own mutex.
#ifndef LUMORA_HUB_UI_INTERFACE_H
#define LUMORA_HUB_UI_INTERFACE_H

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Combiner that calls every handler and yields the last handler's answer, or
// no answer when no handler is connected.
template <typename T>
struct OptionalLastValue
{
    using result_type = std::optional<T>;

    template <typename InputIterator>
    result_type operator()(InputIterator first, InputIterator last) const
    {
        result_type value;
        for (; first != last; ++first) value = *first;
        return value;
    }
};

class CClientUIInterface
{
public:
    // Style bits of ThreadSafeMessageBox.
    enum MessageBoxStyle
    {
        BOX_OK = 0x4,              // an OK button
        BOX_ICON_WARNING = 0x100,  // a warning icon
        BOX_MODAL = 0x40000,       // the handler returns only after the user has closed the box
    };

    CClientUIInterface() = default;
    CClientUIInterface(const CClientUIInterface&) = delete;
    CClientUIInterface& operator=(const CClientUIInterface&) = delete;

    // A message for the user; style is a set of MessageBoxStyle bits.
    boost::signals2::signal<void(const std::string& strMessage, const std::string& strCaption, int nStyle)>
        ThreadSafeMessageBox;

    // Asks whether to pay nFeeRequired base units; the last handler's answer
    // counts. Firing with no handler connected throws
    // boost::signals2::no_slots_error: every front end connects one.
    boost::signals2::signal<bool(int64_t nFeeRequired, const std::string& strCaption),
                            boost::signals2::last_value<bool>>
        ThreadSafeAskFee;

    // A coin URI handed to the running front end.
    boost::signals2::signal<void(const std::string& strURI)> ThreadSafeHandleURI;

    // A start-up progress text, fired on the thread that runs start-up.
    boost::signals2::signal<void(const std::string& strMessage)> InitMessage;

    // The only request to quit: the front end leaves its event loop, then shuts
    // the node down.
    boost::signals2::signal<void()> QueueShutdown;

    // Translation of a user-visible text: the last handler's answer, or no
    // answer when no handler is connected.
    boost::signals2::signal<std::string(const char* psz), OptionalLastValue<std::string>> Translate;

    // A block was added to the index, or a new best invalid chain was recorded.
    boost::signals2::signal<void()> NotifyBlocksChanged;

    // The number of peer connections changed; fired without network locks held.
    boost::signals2::signal<void(int nConnections)> NotifyNumConnectionsChanged;
};

// The process-wide hub. Constructed during static initialisation, so handlers
// may be connected from main onwards; its destruction disconnects them all.
extern CClientUIInterface uiInterface;

// The headless front end: connects noui_ThreadSafeMessageBox and
// noui_ThreadSafeAskFee and nothing else.
void noui_connect();

// Writes "<caption>: <message>\n" to standard error and, with its secrets
// masked (MaskSecretsForLog), to the debug log; ignores the style and never
// blocks.
void noui_ThreadSafeMessageBox(const std::string& strMessage, const std::string& strCaption, int nStyle);

// The message as the debug log may keep it: the value of every line that
// starts with "rpcpassword=" is replaced by "********".
std::string MaskSecretsForLog(const std::string& strMessage);

// Agrees to every fee without asking.
bool noui_ThreadSafeAskFee(int64_t nFeeRequired, const std::string& strCaption);

#endif
