// One input's script check (validation/scriptcheck.h).
#include "validation/scriptcheck.h"

#include "primitives/transaction.h"
#include "script/sign.h"
#include "util/log.h"

#include <string>

// An empty script can be a real output script, so m_fFound, and not an empty copy, records that
// the pointer was null.
CScriptCheck::CScriptCheck(const CTransaction& txTo, unsigned int nIn, const CScript* pscriptPubKey,
                           bool fStrictPayToScriptHash)
    : m_ptxTo(&txTo), m_nIn(nIn), m_fFound(pscriptPubKey != nullptr),
      m_scriptPubKey(pscriptPubKey ? *pscriptPubKey : CScript()), m_fStrictPayToScriptHash(fStrictPayToScriptHash)
{
}

ScriptCheckResult CScriptCheck::operator()() const
{
    if (!m_fFound)
        return ScriptCheckResult::Invalid;
    const CScript& scriptSig = m_ptxTo->vin[m_nIn].scriptSig;
    if (VerifyScript(scriptSig, m_scriptPubKey, *m_ptxTo, m_nIn, m_fStrictPayToScriptHash, 0))
        return ScriptCheckResult::Valid;
    // The second run, without the strict rule, only tells which kind of failure this is. When the
    // rule was off, the first run was already the loose one and its failure is final.
    if (m_fStrictPayToScriptHash && VerifyScript(scriptSig, m_scriptPubKey, *m_ptxTo, m_nIn, false, 0))
        return ScriptCheckResult::FailsStrictOnly;
    return ScriptCheckResult::Invalid;
}

bool CScriptCheck::Report(ScriptCheckResult result) const
{
    const std::string strId = m_ptxTo->GetHash().ToShortString(10);
    if (result == ScriptCheckResult::FailsStrictOnly)
        return error("ConnectInputs() : %s P2SH VerifySignature failed", strId.c_str());
    // The score is written without a lock, which is why no check of this transaction may still be
    // running.
    m_ptxTo->nDoSScore += 100;
    return error("ConnectInputs() : %s VerifySignature failed", strId.c_str());
}
