// One recipient of the send page: address (typed, pasted or picked from the
// address book), label and amount. GUI thread.
#ifndef LUMORA_GUI_SENDCOINSENTRY_H
#define LUMORA_GUI_SENDCOINSENTRY_H

#include "gui/sendcoinsrecipient.h"

#include <QFrame>
#include <QString>

#include <memory>

class Ui_SendCoinsEntry;
class WalletModel;

class SendCoinsEntry : public QFrame
{
    Q_OBJECT

public:
    explicit SendCoinsEntry(QWidget* parent = nullptr);
    ~SendCoinsEntry() override;

    // Not owned; may be null. Follows its display unit and clears the entry.
    void setModel(WalletModel* model);
    // Checks both fields and marks every wrong one: an amount that parses,
    // above 0 and at most the money range; an address of this network.
    bool validate();
    SendCoinsRecipient getValue() const;
    // Address, then label (the label lookup of the address is overwritten),
    // then amount. An amount the field cannot show exactly (outside the
    // money range or above the field's maximum) leaves the field empty and
    // marked, never another amount.
    void setValue(const SendCoinsRecipient& value);
    // True when the address is empty; label and amount are not looked at.
    bool isClear() const;
    void setFocus();
    // Chains payTo, the buttons, the label and the amount after previous;
    // returns the last widget of the chain.
    QWidget* setupTabChain(QWidget* previous);

Q_SIGNALS:
    void removeEntry(SendCoinsEntry* entry);

public Q_SLOTS:
    void setRemoveEnabled(bool enabled);
    void clear();

private Q_SLOTS:
    void on_deleteButton_clicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();
    void updateDisplayUnit();

private:
    std::unique_ptr<Ui_SendCoinsEntry> ui;
    WalletModel* model = nullptr;
};

#endif // LUMORA_GUI_SENDCOINSENTRY_H
