// The process set-up every test program shares: SIGPIPE ignored as a node
// ignores it, name lookups numeric only (no test resolves a host name
// through DNS), and HOME with the XDG base directories at a fresh temporary
// directory for the whole run, so that a test which logs, opens a database
// or stores desktop settings without choosing its own place writes below it
// and never into the user's ~/.lumora or ~/.config. Death-test children run
// main again and share their parent's home.
#ifndef LUMORA_TESTS_TEST_PROCESS_H
#define LUMORA_TESTS_TEST_PROCESS_H

// Call first in main. False (with a message on standard error) when the
// home cannot be made.
bool EnterTestProcess();
// Call last in main: removes the home when this process made it.
void LeaveTestProcess();

#endif // LUMORA_TESTS_TEST_PROCESS_H
