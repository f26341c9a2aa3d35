// An exhausted allocation is a failure of this node, not a verdict: it leaves
// the interpreter, signature checks, pool admission and block connection as
// std::bad_alloc, with no score and no invalid marking, while every other
// exception inside the interpreter still fails the script. The failures are
// injected through the interpreter's test seam.
#include "connect_fixture.h"

#include "chain/status.h"
#include "script/interpreter.h"
#include "script/sign.h"
#include "validation/chain.h"
#include "validation/mempool_accept.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

ScriptFaultPoint g_point = ScriptFaultPoint::EvalScript;
bool g_fBadAlloc = true;

void Fail(ScriptFaultPoint point)
{
    if (point != g_point)
        return;
    if (g_fBadAlloc)
        throw std::bad_alloc();
    throw std::runtime_error("injected failure");
}

// Makes every call at point fail for the scope, with std::bad_alloc or
// another exception.
class ScopedScriptFault
{
public:
    ScopedScriptFault(ScriptFaultPoint point, bool fBadAlloc)
    {
        g_point = point;
        g_fBadAlloc = fBadAlloc;
        SetScriptFaultHookForTest(Fail);
    }
    ~ScopedScriptFault() { SetScriptFaultHookForTest(nullptr); }
    ScopedScriptFault(const ScopedScriptFault&) = delete;
    ScopedScriptFault& operator=(const ScopedScriptFault&) = delete;
};

class ResourceFailureTest : public FixtureChainTest
{
};

} // namespace

TEST_F(ResourceFailureTest, InterpreterLetsOnlyBadAllocThrough)
{
    const CTransaction tx;
    std::vector<valtype> stack;
    {
        ScopedScriptFault fault(ScriptFaultPoint::EvalScript, true);
        EXPECT_THROW(EvalScript(stack, CScript() << OP_1, tx, 0, 0), std::bad_alloc);
    }
    EXPECT_NE(Log().find("ERROR: EvalScript() : std::bad_alloc: resource failure, no verdict\n"), std::string::npos);
    {
        ScopedScriptFault fault(ScriptFaultPoint::EvalScript, false);
        EXPECT_FALSE(EvalScript(stack, CScript() << OP_1, tx, 0, 0));
    }
    EXPECT_TRUE(EvalScript(stack, CScript() << OP_1, tx, 0, 0));

    // Through OP_CHECKSIG: a spend of coinbase 1 (fixture key 1).
    const CTransaction& txFrom = m_main[1].vtx[0];
    const CTransaction txSpend = SpendTo(txFrom, 0, 1, 500);
    {
        ScopedScriptFault fault(ScriptFaultPoint::CheckSig, true);
        EXPECT_THROW(VerifySignature(txFrom, txSpend, 0, true, 0), std::bad_alloc);
    }
    {
        ScopedScriptFault fault(ScriptFaultPoint::CheckSig, false);
        EXPECT_FALSE(VerifySignature(txFrom, txSpend, 0, true, 0));
    }
    EXPECT_TRUE(VerifySignature(txFrom, txSpend, 0, true, 0));
}

TEST_F(ResourceFailureTest, PoolAdmissionNeitherScoresNorRefuses)
{
    ImportMainTo(34);
    LOCK(cs_main);
    // Main 34:vtx[1] pays fixture key 134 and stays unspent.
    CTransaction tx = SpendTo(m_main[34].vtx[1], 0, 134, 500);
    {
        ScopedScriptFault fault(ScriptFaultPoint::CheckSig, true);
        EXPECT_THROW(AcceptToMemoryPool(tx, txdb(), true, nullptr), std::bad_alloc);
    }
    EXPECT_EQ(tx.nDoSScore, 0);
    EXPECT_FALSE(mempool.exists(tx.GetHash()));

    EXPECT_TRUE(AcceptToMemoryPool(tx, txdb(), true, nullptr));
    EXPECT_EQ(tx.nDoSScore, 0);
}

TEST_F(ResourceFailureTest, BlockConnectionMarksNothingInvalid)
{
    ImportMainTo(30);
    LOCK(cs_main);
    // Block 31 spends coinbase 1: its connection checks a signature.
    {
        ScopedScriptFault fault(ScriptFaultPoint::CheckSig, true);
        EXPECT_THROW(ImportFixtureBlock(txdb(), m_main[31]), std::bad_alloc);
    }
    // The caller's handle still holds the connection's open transaction.
    txdb().TxnRollback();
    EXPECT_EQ(nBestHeight, 30);
    EXPECT_EQ(bnBestInvalidWork, CBigNum(0));
    EXPECT_EQ(m_main[31].nDoSScore, 0);
    EXPECT_EQ(Log().find("InvalidChainFound"), std::string::npos);
    uint256 hashBest;
    ASSERT_TRUE(txdb().ReadHashBestChain(hashBest));
    EXPECT_EQ(hashBest, m_main[30].GetHash());

    // The same block connects once memory is back.
    CBlockIndex* pindex = LookupIndex(m_main[31].GetHash());
    ASSERT_NE(pindex, nullptr);
    ASSERT_TRUE(SetBestChain(m_main[31], txdb(), pindex));
    EXPECT_EQ(nBestHeight, 31);
}
