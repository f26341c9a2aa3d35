/*
 * Text changes, focus and clear all funnel into setValid(true), which touches the style sheet only
 * when the state flips.
 */
#include "gui/qvalidatedlineedit.h"

const char* const STYLE_INVALID = "background:#FF8080";

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool validIn)
{
    if (validIn == valid)
        return;
    setStyleSheet(validIn ? QString() : QString::fromLatin1(STYLE_INVALID));
    valid = validIn;
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* event)
{
    setValid(true);
    QLineEdit::focusInEvent(event);
}

void QValidatedLineEdit::markValid()
{
    setValid(true);
}

void QValidatedLineEdit::clear()
{
    // Needed even for an empty field, where clearing changes no text and so textChanged would not
    // reset the mark.
    setValid(true);
    QLineEdit::clear();
}
