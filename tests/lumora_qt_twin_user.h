// TEST HARNESS ONLY: the scripted user of the lumora-qt test twin. It plays a
// list of steps against the real window with QTest mouse and key events,
// each from a timer tick of its own on the GUI thread, so a step that opens a
// modal dialog (whose exec() runs a nested event loop) is followed by the
// next step inside that loop, as a user answers the dialog.
//
// The test writes the steps as a JSON array to <dump>.script (written whole,
// e.g. by a rename); the user removes the file, plays the steps in order and
// writes <dump>.result after each finished step:
//   {"done": bool, "failed": index or -1, "error": text,
//    "results": [{"step": index, "text": text}, ...]}
// "done" is true once every step has finished, or at the first failure (the
// remaining steps are not played). A step:
//   {"do": "action", "text": T}          the window's action with text T (its
//                                        mnemonic "&" left out): its toolbar
//                                        button clicked, else triggered as from
//                                        its menu
//   {"do": "click", "name": N}           left click on the widget named N
//   {"do": "click", "button": T}         ... on the button with text T
//   {"do": "doubleclick", "name": N}     two quick clicks: the second comes
//                                        while what the first opened (a
//                                        question, say) is open
//   {"do": "type", "name": N, "text": T} focus N and type T, a key a character
//   {"do": "key", "keys": K, "name": N}  the key sequence K ("Return", "Alt+S")
//                                        on N, or on the focus widget
//   {"do": "select", "name": N, "text": T}  the combo box item with text T
//   {"do": "tab", "name": N, "text": T}  a click on the tab T of tab widget N
//   {"do": "answer", "button": B}        the open message box's standard button
//                                        B ("Yes", "Ok", ...); its text is the
//                                        step's result
//   {"do": "savefile", "path": P}        the next file-save question is
//                                        answered with P
//   {"do": "waitfor", "modal": C}        until a modal dialog of class or object
//                                        name C is open (its title and text are
//                                        the result); "modal": "" waits until
//                                        none is open; with "contains": T,
//                                        one whose text holds T
//   {"do": "waitfor", "name": N, "contains": T}  until N's text contains T
//   {"do": "read", "name": N}            the result is N's text
//   {"do": "pause", "ms": M}
// Widgets are found by object name among the visible ones, inside the open
// modal dialog when there is one; "in": A narrows the search to the
// descendants of the visible widget named A. A wait gives up after
// "timeout" ms (default 60000).
#ifndef LUMORA_TESTS_LUMORA_QT_TWIN_USER_H
#define LUMORA_TESTS_LUMORA_QT_TWIN_USER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class TwinUser : public QObject
{
public:
    // strDump: the dump path the script and result files are named after.
    TwinUser(const QString& strDump, QObject* parent);

    // Loads a script file when one is there, none is playing and the
    // window is shown.
    void Poll();

private:
    void Next();
    void Schedule(int nMillis);
    // Plays one step; false (with strError set) when it cannot be played.
    // fAgain is set when a wait must be tried again on a later tick.
    bool Play(const QJsonObject& step, QString& strText, QString& strError, bool& fAgain);
    // Records the end of a step (a failure when strError is set).
    void Finished(int nStep, const QString& strText, const QString& strError);
    void WriteResult();

    const QString strScriptFile;
    const QString strResultFile;
    QJsonArray steps;
    int nNext = 0;       // the next step to start
    int nDepth = 0;      // steps started and not yet returned (nested loops)
    qint64 nWaitStart = -1;
    bool fPlaying = false;
    int nScript = 0; // the scripts loaded so far
    int nFailed = -1;
    QString strFailure;
    QJsonArray results;
};

#endif // LUMORA_TESTS_LUMORA_QT_TWIN_USER_H
