// A line edit that can be marked invalid (the style "background:#FF8080")
// and becomes valid again as soon as the user edits or focuses it, or it is
// cleared. GUI thread.
#ifndef LUMORA_GUI_QVALIDATEDLINEEDIT_H
#define LUMORA_GUI_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

// The style sheet of a field marked invalid; a valid one has none.
extern const char* const STYLE_INVALID;

class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QValidatedLineEdit(QWidget* parent = nullptr);
    // Marks the edit valid, then clears it.
    void clear();

public Q_SLOTS:
    // Applies the style of the state; nothing when the state is unchanged.
    void setValid(bool valid);

protected:
    void focusInEvent(QFocusEvent* event) override;

private Q_SLOTS:
    void markValid();

private:
    bool valid = true;
};

#endif // LUMORA_GUI_QVALIDATEDLINEEDIT_H
