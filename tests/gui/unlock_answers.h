// Answers a wallet model's unlock requests in the tests: each request is
// counted, and while fUnlock is set the wallet is unlocked with the
// passphrase given (else the request is left unanswered, as a cancelled
// passphrase dialog leaves it).
#ifndef LUMORA_TESTS_GUI_UNLOCK_ANSWERS_H
#define LUMORA_TESTS_GUI_UNLOCK_ANSWERS_H

#include "gui/walletmodel.h"

#include <QObject>

#include <gtest/gtest.h>

struct CUnlockAnswers {
    bool fUnlock = false;
    int nRequests = 0;

    CUnlockAnswers(WalletModel& model, const SecureString& strPassphrase)
    {
        connection = QObject::connect(&model, &WalletModel::requireUnlock, [this, &model, &strPassphrase] {
            nRequests++;
            if (fUnlock) {
                EXPECT_TRUE(model.setWalletLocked(false, strPassphrase));
            }
        });
    }
    ~CUnlockAnswers() { QObject::disconnect(connection); }
    CUnlockAnswers(const CUnlockAnswers&) = delete;
    CUnlockAnswers& operator=(const CUnlockAnswers&) = delete;

private:
    QMetaObject::Connection connection;
};

#endif // LUMORA_TESTS_GUI_UNLOCK_ANSWERS_H
