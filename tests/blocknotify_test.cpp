// -blocknotify and the wallets' locator: neither during the initial block
// download; afterwards the command runs with every "%s" replaced by the new
// best block's hash.
#include "connect_fixture.h"

#include "chain/status.h"
#include "util/args.h"
#include "util/time.h"
#include "validation/blocknotify.h"
#include "validation/chain.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST_F(FixtureChainTest, BlockNotifySubstitutesTheHashOutsideInitialDownload)
{
    const std::filesystem::path pathScript = m_dir / "notify.sh";
    const std::filesystem::path pathOut = m_dir / "notified.txt";
    {
        std::ofstream script(pathScript);
        script << "#!/bin/sh\necho \"$1 $2\" >> '" << pathOut.string() << "'\n";
    }
    mapArgs["-blocknotify"] = "/bin/sh '" + pathScript.string() + "' %s %s";
    RegisterWallet(&m_wallet);

    // Blocks of 2014 against the real clock: the initial download.
    ImportMainTo(5);
    ASSERT_TRUE(WaitForBlockNotify(10000));
    EXPECT_FALSE(std::filesystem::exists(pathOut));
    EXPECT_EQ(m_wallet.nLocators, 0);

    // A clock ten minutes after the fixture chain: the tip is recent.
    SetMockTime(m_main.back().nTime + 600);
    {
        LOCK(cs_main);
        ResetInitialBlockDownloadForTest();
        ASSERT_FALSE(IsInitialBlockDownload());
        ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[6]));
    }
    ASSERT_TRUE(WaitForBlockNotify(10000));
    const std::string strHash = m_main[6].GetHash().GetHex();
    EXPECT_EQ(ReadFile(pathOut), strHash + " " + strHash + "\n");
    EXPECT_EQ(m_wallet.nLocators, 1);
}

// The wait shutdown uses is bounded: it returns false while a command still
// runs and true once it has ended.
TEST(BlockNotifyWaitTest, WaitIsBoundedAndSeesTheEnd)
{
    const std::filesystem::path pathFlag =
        std::filesystem::temp_directory_path() / ("lumora-blocknotify-" + std::to_string(getpid()));
    std::filesystem::remove(pathFlag);
    ASSERT_TRUE(WaitForBlockNotify(10000));

    StartBlockNotify("while [ ! -e '" + pathFlag.string() + "' ]; do sleep 0.01; done");
    EXPECT_EQ(BlockNotifyRunning(), 1);
    EXPECT_FALSE(WaitForBlockNotify(20));

    std::ofstream(pathFlag).put('1');
    EXPECT_TRUE(WaitForBlockNotify(10000));
    EXPECT_EQ(BlockNotifyRunning(), 0);
    std::filesystem::remove(pathFlag);
}

TEST(BlockNotifyWaitTest, EveryPercentSIsReplaced)
{
    EXPECT_EQ(SubstituteBlockHash("notify %s and %s", "ab"), "notify ab and ab");
    EXPECT_EQ(SubstituteBlockHash("%s%s", "%s"), "%s%s");
    EXPECT_EQ(SubstituteBlockHash("none", "ab"), "none");
}
