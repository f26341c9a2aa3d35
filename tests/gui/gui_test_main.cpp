// Entry of the GUI tests (or, with --entry-child, of the desktop program
// under a probe: entry_probe.h): the shared test process set-up
// (test_process.h), then one QApplication for the whole run, on the
// offscreen platform unless QT_QPA_PLATFORM names another (so that test
// discovery and a bare run need no display), then GoogleTest.
#include "entry_probe.h"
#include "gui_test_util.h"
#include "test_process.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

// LeakSanitizer (LUMORA_SANITIZE builds), in the program itself so that a
// bare run and CTest's run see the same. Suppressed, system libraries only:
// fontconfig's caches, which the desktop program leaves allocated when a
// runaway exception ends it while its application object still lives (the
// entry's child run, entry_test.cpp), and libdbus's connection to a test's
// private session bus, which it keeps for the process once a call has gone
// out on it (the notifier's tests).
#if defined(__SANITIZE_ADDRESS__)
#define LUMORA_GUI_TESTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_GUI_TESTS_ASAN 1
#endif
#endif
#ifdef LUMORA_GUI_TESTS_ASAN
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// ThreadSanitizer (LUMORA_TSAN builds), in the program itself since CTest's
// ENVIRONMENT of discovered tests takes one entry: races are failures.
// Suppressed, as in tests/tsan.supp: Berkeley DB's own lock order, the
// hand-over of a posted or blocking queued call inside the uninstrumented
// QtCore, whose event queue and semaphore ThreadSanitizer cannot see (the
// event and its arguments are made inside these functions on the posting
// thread and dropped on the receiving one: a queued signal's text shares
// its data with the sender's copy), and the wake-up of a worker thread's
// event dispatcher (glib's event descriptor, made by the thread that owns
// the dispatcher and written by the thread that posts to it, after a
// hand-over inside QtCore), the end of a finished Qt thread's data, freed at
// exit by the main thread, and the window's first use of the session bus
// (its notifier), whose connection thread drops what QtCore made for it on
// the GUI thread, and the buffers of implicitly shared texts and arrays that
// QtCore makes on one thread and frees or grows on another after such a
// hand-over: QtCore's own mutexes and reference counts are futexes and
// atomics ThreadSanitizer cannot see.
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:libdb_cxx-5.3.so\n"
           "race:QMetaObject::invokeMethod\n"
           "race:QMetaCallEvent::QMetaCallEvent\n"
           "race:QMetaMethod::invoke\n"
           "race:QMetaType::create\n"
           "race:QMetaType::destroy\n"
           "race:libglib-2.0.so\n"
           "race:QCoreApplicationPrivate::cleanupThreadData\n"
           "race:DravelGUI::DravelGUI\n"
           "race:QArrayData::allocate\n"
           "race:QArrayData::reallocateUnaligned\n";
}
#endif
#endif

// The desktop's compiled-in resources (src/gui/res), as the entry registers
// them; at namespace scope, as the resource's initialiser is.
static void InitGuiResources()
{
    Q_INIT_RESOURCE(dravel);
}

int main(int argc, char** argv)
{
    if (IsEntryChild(argc, argv))
        return RunEntryChild(argc, argv);
    if (!EnterTestProcess())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));

    InitGuiResources();
    int nResult = 1;
    {
        QApplication app(argc, argv);
        InstallGuiTestMessageHandler();
        ::testing::InitGoogleTest(&argc, argv);
        nResult = RUN_ALL_TESTS();
    }
    LeaveTestProcess();
    return nResult;
}
