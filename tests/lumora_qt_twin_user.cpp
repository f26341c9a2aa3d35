// TEST HARNESS ONLY: the scripted user of the lumora-qt test twin (see the
// header for the script's form).
#include "lumora_qt_twin_user.h"

#include "gui/exportfile.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

namespace {

// Gap before the next step's tick, and also how often an unmet wait is tried again.
constexpr int STEP_GAP_MS = 50;
constexpr int WAIT_TIMEOUT_MS = 60000;

// Drops every ampersand, so "&Send" matches "Send". Script texts are compared as they stand and
// must be written without any.
QString WithoutMnemonic(QString strText)
{
    return strText.remove(QLatin1Char('&'));
}

// The visible widget named strName: inside the visible widget strIn when
// given, else inside the open modal dialog when there is one, else anywhere.
QWidget* FindWidget(const QString& strName, const QString& strIn)
{
    // The inner call has an empty strIn, so the scope is itself looked up inside the open modal
    // dialog. While one is open, an "in" name outside it is not found.
    QWidget* scope = strIn.isEmpty() ? QApplication::activeModalWidget() : FindWidget(strIn, QString());
    // Ends the search here, since a null scope below means "no modal dialog" and would widen it to
    // the whole application.
    if (!strIn.isEmpty() && scope == nullptr)
        return nullptr;
    QList<QWidget*> candidates;
    if (scope != nullptr) {
        // findChildren() leaves out the object it is called on, so the scope is tested by itself.
        // This lets a step name the dialog or the "in" widget directly.
        if (scope->objectName() == strName)
            candidates.append(scope);
        candidates.append(scope->findChildren<QWidget*>(strName));
    } else {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == strName)
                candidates.append(widget);
    }
    // Several widgets may share a name. isVisible() is also false under a hidden parent, so a copy
    // on a tab page not in front is passed over.
    for (QWidget* widget : candidates)
        if (widget->isVisible())
            return widget;
    return nullptr;
}

QAbstractButton* FindButton(const QString& strText, const QString& strIn)
{
    QWidget* scope = strIn.isEmpty() ? QApplication::activeModalWidget() : FindWidget(strIn, QString());
    const QList<QWidget*> widgets = scope != nullptr ? scope->findChildren<QWidget*>() : QApplication::allWidgets();
    for (QWidget* widget : widgets)
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            if (button->isVisible() && WithoutMnemonic(button->text()) == strText)
                return button;
    return nullptr;
}

// Ignores visibility and modal dialogs, and returns disabled actions too, so that Play() can tell
// "no action" from "action disabled".
QAction* FindAction(const QString& strText)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAction* action : top->findChildren<QAction*>())
            if (WithoutMnemonic(action->text()) == strText)
                return action;
    return nullptr;
}

// What a user reads in the widget.
QString TextOf(QWidget* widget)
{
    // Title and text are joined by a newline, so the "contains" of a wait can match either of
    // them.
    if (auto* box = qobject_cast<QMessageBox*>(widget))
        return box->windowTitle() + QLatin1Char('\n') + box->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->text();
    // A checked box "Foo" reads as "Foo [x]", which lets a script test its state. The mnemonic "&"
    // stays in this text, unlike in the button search.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text() + (button->isCheckable() && button->isChecked() ? QStringLiteral(" [x]") : QString());
    return widget->windowTitle();
}

// The widget that takes typed text: the widget itself when it is an input,
// else its first visible input (a composite field such as the amount box).
QWidget* TextInput(QWidget* widget)
{
    const auto IsInput = [](QWidget* w) {
        return qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
               qobject_cast<QTextEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr;
    };
    if (IsInput(widget))
        return widget;
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (IsInput(child) && child->isVisible())
            return child;
    // With no input inside, the keys go to the widget itself.
    return widget;
}

void TypeText(QWidget* widget, const QString& strText)
{
    // Goes by code points, so a character that takes two UTF-16 units is still one key press.
    for (const char32_t code : strText.toUcs4()) {
        const QString strChar = QString::fromUcs4(&code, 1);
        // QTest's char overload maps ASCII only; other characters need a key event built by hand.
        if (code < 0x80) {
            QTest::keyClick(widget, static_cast<char>(code));
        } else {
            // Qt's key code of a printable character is its upper case.
            const auto key = static_cast<Qt::Key>(strChar.toUpper().toUcs4().value(0, code));
            // The text to insert travels in strChar and the key code is only its companion. For
            // "ß" the upper case is "SS", so the key is S while "ß" is still typed.
            QTest::sendKeyEvent(QTest::Press, widget, key, strChar, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, key, strChar, Qt::NoModifier);
        }
    }
}

// The open modal dialog's text; without one, the visible windows' classes.
QString ModalText(QWidget* modal)
{
    if (modal != nullptr)
        return TextOf(modal);
    // Ends up in the error of a timed-out wait or a failed answer, showing which windows were up
    // instead of the expected dialog.
    QStringList windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            windows.append(QString::fromLatin1(top->metaObject()->className()));
    return QStringLiteral("no modal dialog; windows: ") + windows.join(QStringLiteral(", "));
}

bool ModalMatches(QWidget* modal, const QString& strWanted)
{
    if (strWanted.isEmpty())
        return modal == nullptr;
    // inherits() also accepts base classes: "QDialog" matches an open QMessageBox.
    return modal != nullptr && (modal->inherits(strWanted.toLatin1().constData()) || modal->objectName() == strWanted);
}

// The window is shown once its models are set: before, during the start-up
// (whose messages serve events), its actions would find no models.
bool WindowPhase()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("DravelGUI") && top->isVisible())
            return true;
    return false;
}

} // namespace

TwinUser::TwinUser(const QString& strDump, QObject* parent)
    : QObject(parent), strScriptFile(strDump + QStringLiteral(".script")), strResultFile(strDump + QStringLiteral(".result"))
{
}

void TwinUser::Poll()
{
    // A script file that arrives while another plays stays on disk until a later call finds the
    // player idle.
    if (fPlaying || !QFile::exists(strScriptFile) || !WindowPhase())
        return;
    QFile file(strScriptFile);
    // Nothing has changed yet at this point, so a later call simply tries again.
    if (!file.open(QIODevice::ReadOnly))
        return;
    steps = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    // Removing the script keeps it from being loaded twice. The old result goes before the first
    // step runs, so its "done" cannot be taken for this script's.
    QFile::remove(strScriptFile);
    QFile::remove(strResultFile);
    nNext = 0;
    nDepth = 0;
    // -1 means no wait is running; Next() sets the start time on a wait's first tick.
    nWaitStart = -1;
    nFailed = -1;
    strFailure.clear();
    results = QJsonArray();
    fPlaying = true;
    // Makes ticks still pending from the previous script stale, as each carries the number it was
    // set under.
    nScript++;
    // The first step runs from the event loop, not inside Poll().
    Schedule(0);
}

void TwinUser::Schedule(int nMillis)
{
    // A tick left from an earlier script does nothing.
    QTimer::singleShot(nMillis, this, [this, nOf = nScript] {
        if (nOf == nScript)
            Next();
    });
}

void TwinUser::Next()
{
    // Past the last step, the step still open below finishes the script.
    if (!fPlaying || nFailed >= 0 || nNext >= steps.size())
        return;
    // Kept in a local because ticks inside a dialog opened by this step advance nNext before
    // Play() returns.
    const int nStep = nNext;
    const QJsonObject step = steps.at(nStep).toObject();
    const QString strDo = step.value(QStringLiteral("do")).toString();
    QString strText;
    QString strError;
    bool fAgain = false;
    if (strDo == QStringLiteral("waitfor") || strDo == QStringLiteral("pause")) {
        // A wait holds the script here, ticking, until it is met.
        const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
        if (nWaitStart < 0)
            nWaitStart = nNow;
        const bool fOk = Play(step, strText, strError, fAgain);
        // With "timeout" 200 and ticks every 50 ms, the wait is retried at 0, 50, 100 and 150 ms
        // and fails at the first unmet tick from 200 ms on. The limit holds for "pause" too: one
        // longer than 60000 ms needs its own "timeout".
        if (fOk && fAgain && nNow - nWaitStart < step.value(QStringLiteral("timeout")).toInt(WAIT_TIMEOUT_MS)) {
            Schedule(STEP_GAP_MS);
            return;
        }
        // Cleared so that the next wait starts its own clock.
        nWaitStart = -1;
        // Advanced before Finished(), which compares nNext with the step count to see whether the
        // script is over.
        nNext++;
        // A timed-out wait sets no further tick, so the script stops here.
        if (fOk && fAgain)
            strError = QStringLiteral("timed out; last seen: ") + strText;
        else if (fOk)
            Schedule(STEP_GAP_MS);
        Finished(nStep, strText, strError);
        return;
    }

    // The next tick is set before the step plays, so it also comes inside
    // a modal dialog's loop that the step opens.
    nNext++;
    // Say step 0 clicks a button that opens a question and step 1, the last, answers it. Step 1
    // plays at depth 2 and finishes first, with depth 1 left, so the script is not done. Step 0
    // finishes once the dialog closes, at depth 0, and ends it.
    nDepth++;
    Schedule(STEP_GAP_MS);
    const bool fOk = Play(step, strText, strError, fAgain);
    // Must come before Finished(), which takes depth 0 to mean that no step is still open.
    nDepth--;
    if (nFailed >= 0)
        return; // a later step failed while this one waited in a dialog
    if (!fOk && strError.isEmpty())
        strError = QStringLiteral("failed");
    Finished(nStep, strText, strError);
}

void TwinUser::Finished(int nStep, const QString& strText, const QString& strError)
{
    if (!strError.isEmpty()) {
        nFailed = nStep;
        strFailure = strError;
    } else {
        // Results are in order of finishing, not of starting: a step that opened a dialog comes
        // after the steps played inside it. The index tells them apart.
        results.append(QJsonObject{{QStringLiteral("step"), nStep}, {QStringLiteral("text"), strText}});
    }
    // The result that says "done" is the last one the script writes.
    if (nFailed >= 0 || (nNext >= steps.size() && nDepth == 0))
        fPlaying = false;
    // Written after fPlaying is settled, as "done" is derived from it.
    WriteResult();
}

// Waits report through fAgain and do not block; other steps act at once and may return only after
// a dialog they opened has closed. For a wait, strText holds what was last seen, which Next() puts
// into the time-out error.
bool TwinUser::Play(const QJsonObject& step, QString& strText, QString& strError, bool& fAgain)
{
    const QString strDo = step.value(QStringLiteral("do")).toString();
    const QString strName = step.value(QStringLiteral("name")).toString();
    const QString strIn = step.value(QStringLiteral("in")).toString();
    const QString strArg = step.value(QStringLiteral("text")).toString();

    if (strDo == QStringLiteral("pause")) {
        // Relies on Next() having set nWaitStart. A missing "ms" counts as 0 and ends the pause on
        // its first tick.
        fAgain = QDateTime::currentMSecsSinceEpoch() - nWaitStart < step.value(QStringLiteral("ms")).toInt();
        return true;
    }
    if (strDo == QStringLiteral("waitfor")) {
        if (step.contains(QStringLiteral("modal"))) {
            QWidget* modal = QApplication::activeModalWidget();
            strText = ModalText(modal);
            // Without "contains" the wanted text is empty, which any text contains, so the
            // dialog's class or name alone decides.
            fAgain = !ModalMatches(modal, step.value(QStringLiteral("modal")).toString()) ||
                     !strText.contains(step.value(QStringLiteral("contains")).toString());
            return true;
        }
        QWidget* widget = FindWidget(strName, strIn);
        strText = widget != nullptr ? TextOf(widget) : QString();
        // A missing widget is no error here, only a reason to wait on, so a wait without
        // "contains" waits for the widget to appear.
        fAgain = widget == nullptr || !strText.contains(step.value(QStringLiteral("contains")).toString());
        return true;
    }
    if (strDo == QStringLiteral("savefile")) {
        const QString strPath = step.value(QStringLiteral("path")).toString();
        // Only installs the answer, so this step must come before the one that asks for a file
        // name. The path is captured by value because the function outlives this call.
        GUIUtil::setExportFileNameAnswer([strPath](const QString&) {
            // The reset destroys this function and its copy of the path:
            // the answer is taken out first.
            QString strAnswer = strPath;
            GUIUtil::setExportFileNameAnswer({});
            return strAnswer;
        });
        return true;
    }
    if (strDo == QStringLiteral("action")) {
        QAction* action = FindAction(strArg);
        if (action == nullptr) {
            strError = QStringLiteral("no action ") + strArg;
            return false;
        }
        // trigger() does nothing on a disabled action, so without this check the step would pass
        // without effect.
        if (!action->isEnabled()) {
            strError = QStringLiteral("action disabled: ") + strArg;
            return false;
        }
        // A visible toolbar button is preferred because it takes a real mouse click; otherwise the
        // action is triggered directly.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QToolBar* toolbar : top->findChildren<QToolBar*>())
                if (QWidget* button = toolbar->widgetForAction(action); button != nullptr && button->isVisible()) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return true;
                }
        action->trigger(); // as its menu entry would
        return true;
    }
    if (strDo == QStringLiteral("answer")) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const QString strButton = step.value(QStringLiteral("button")).toString();
        const QMetaObject& meta = QMessageBox::staticMetaObject;
        // Qt's own enum table turns a name such as "Yes" into the button's value, so no list of
        // names is needed here.
        const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
        bool fKnown = false;
        const int nButton = buttons.keyToValue(strButton.toLatin1().constData(), &fKnown);
        // Three cases end in null and share one error: no message box on top, an unknown button
        // name, and a box without that button.
        QAbstractButton* button =
            box != nullptr && fKnown ? box->button(static_cast<QMessageBox::StandardButton>(nButton)) : nullptr;
        if (button == nullptr) {
            strError = QStringLiteral("no message box with ") + strButton + QStringLiteral(": ") +
                       ModalText(QApplication::activeModalWidget());
            return false;
        }
        // Read before the click, which closes the box and may lead to its destruction.
        strText = box->text();
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // "button" wins over "name" when a step has both.
    QWidget* widget = step.contains(QStringLiteral("button")) ? FindButton(step.value(QStringLiteral("button")).toString(), strIn)
                      : strName.isEmpty()                     ? nullptr
                                                              : FindWidget(strName, strIn);
    // Only a key step without a name falls back to the focus widget, then to the modal dialog. A
    // name that is not found stays an error, so keys never land on some other widget.
    if (strDo == QStringLiteral("key") && widget == nullptr && strName.isEmpty()) {
        widget = QApplication::focusWidget();
        if (widget == nullptr)
            widget = QApplication::activeModalWidget();
    }
    if (widget == nullptr) {
        strError = QStringLiteral("no visible widget ") + strName + step.value(QStringLiteral("button")).toString() +
                   (strIn.isEmpty() ? QString() : QStringLiteral(" in ") + strIn);
        return false;
    }

    if (strDo == QStringLiteral("click")) {
        QTest::mouseClick(widget, Qt::LeftButton);
    } else if (strDo == QStringLiteral("doubleclick")) {
        // The second click comes while what the first opened (a question,
        // say) is open, as a quick second click does.
        QPointer<QWidget> target(widget);
        // Set before the first click, because that click may not return until the dialog it opened
        // is closed; the timer then fires inside the dialog's loop. The guarded pointer covers a
        // widget destroyed in between.
        QTimer::singleShot(0, this, [target] {
            if (!target.isNull())
                QTest::mouseClick(target.data(), Qt::LeftButton);
        });
        QTest::mouseClick(widget, Qt::LeftButton);
    } else if (strDo == QStringLiteral("type")) {
        QWidget* input = TextInput(widget);
        input->setFocus(Qt::MouseFocusReason);
        // Ctrl+A only selects the old text, and the first typed character replaces it. With an
        // empty "text" the old content therefore stays.
        if (step.value(QStringLiteral("clear")).toBool())
            QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        TypeText(input, strArg);
    } else if (strDo == QStringLiteral("key")) {
        const QKeySequence keys(step.value(QStringLiteral("keys")).toString());
        // Guards keys[0] below. Of a sequence with several chords, only the first is sent.
        if (keys.isEmpty()) {
            strError = QStringLiteral("no key ") + step.value(QStringLiteral("keys")).toString();
            return false;
        }
        QTest::keyClick(widget, keys[0].key(), keys[0].keyboardModifiers());
    } else if (strDo == QStringLiteral("select")) {
        auto* combo = qobject_cast<QComboBox*>(widget);
        // -1 stands both for a widget that is no combo box and for a missing item.
        const int nWanted = combo != nullptr ? combo->findText(strArg) : -1;
        if (nWanted < 0) {
            strError = QStringLiteral("no item ") + strArg + QStringLiteral(" in ") + strName;
            return false;
        }
        // Arrow keys on the closed box, as a user picks from the keyboard.
        combo->setFocus(Qt::TabFocusReason);
        // The direction is chosen anew for each key: from item 0 to item 2 takes two Downs. The
        // count bounds the loop in case a key does not move the selection.
        for (int n = 0; n < combo->count() && combo->currentIndex() != nWanted; n++)
            QTest::keyClick(combo, combo->currentIndex() < nWanted ? Qt::Key_Down : Qt::Key_Up);
    } else if (strDo == QStringLiteral("tab")) {
        auto* tabs = qobject_cast<QTabWidget*>(widget);
        int nTab = -1;
        // The null test in the condition skips the loop for a widget that is no tab widget,
        // leaving nTab at -1. Of tabs with equal text, the last one is taken.
        for (int i = 0; tabs != nullptr && i < tabs->count(); i++)
            if (WithoutMnemonic(tabs->tabText(i)) == strArg)
                nTab = i;
        if (nTab < 0) {
            strError = QStringLiteral("no tab ") + strArg + QStringLiteral(" in ") + strName;
            return false;
        }
        // Tab rectangles are in the tab bar's coordinates, so the click goes to the bar and not to
        // the tab widget.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(nTab).center());
    } else if (strDo == QStringLiteral("read")) {
        strText = TextOf(widget);
    } else {
        // Reached only once a widget was found; an unknown step without one fails earlier with "no
        // visible widget".
        strError = QStringLiteral("unknown step ") + strDo;
        return false;
    }
    return true;
}

void TwinUser::WriteResult()
{
    const bool fDone = !fPlaying;
    const QJsonObject result{{QStringLiteral("done"), fDone},
                             {QStringLiteral("failed"), nFailed},
                             {QStringLiteral("error"), strFailure},
                             {QStringLiteral("results"), results}};
    // QSaveFile writes to a temporary file and puts it in place on commit, so a test polling the
    // result does not read a half-written one.
    QSaveFile file(strResultFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(result).toJson(QJsonDocument::Compact));
        file.commit();
    }
}
