// TEST HOOKS ONLY: a seam of message signing for tests; no option or command
// reaches it. Reset it (null) before the test ends.
#ifndef LUMORA_CRYPTO_SIGNMESSAGE_TESTING_H
#define LUMORA_CRYPTO_SIGNMESSAGE_TESTING_H

#include "crypto/key.h"
#include "serialize/uint256.h"

#include <functional>
#include <vector>

// Makes SignMessage's compact signature in place of CKey::SignCompact, with
// the same contract (it may answer false or throw key_error, as that can);
// null restores CKey::SignCompact.
void SetMessageSignerForTest(std::function<bool(const CKey& key, const uint256& hash, std::vector<unsigned char>& vchSig)> fnSign);

#endif // LUMORA_CRYPTO_SIGNMESSAGE_TESTING_H
