// The child side of the tests that run the desktop program's entry in a
// process of its own (entry_test.cpp): this program run as
//
//   lumora_gui_tests --entry-child <lumora-qt arguments>
//
// runs LumoraQtMain under a probe that the application's construction
// installs (a Qt pre-routine, so the entry itself carries no test hook). The
// probe appends one line per event to the file named by
// LUMORA_ENTRY_PROBE_REPORT:
//
//   splash shown                     the splash screen appeared
//   splash message|<text>            a start-up text on the splash
//   window shown|minimized=<0 or 1>  the main window appeared
//   identity|<organisation>|<domain>|<application>   (with the window)
//   box|<title>|<text>               a modal box, which it then answers
//                                    with its default button
//
// ("\n" in a text is written as "\\n"), and once the window is shown acts
// as LUMORA_ENTRY_PROBE_ACTION says: "quit" (the hub's QueueShutdown, as
// the JSON-RPC "stop" raises it), "close" (closes the window), "throw" (an
// exception escapes an event handler) or nothing.
#ifndef LUMORA_TESTS_GUI_ENTRY_PROBE_H
#define LUMORA_TESTS_GUI_ENTRY_PROBE_H

// True when argv asks for the entry child; then RunEntryChild is the
// program's whole run.
bool IsEntryChild(int argc, char** argv);
int RunEntryChild(int argc, char** argv);

#endif // LUMORA_TESTS_GUI_ENTRY_PROBE_H
