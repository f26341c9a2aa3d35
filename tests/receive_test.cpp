// Receiving: splitting the receive stream into messages, resynchronising on
// foreign bytes, invalid headers and wrong checksums, waiting for the rest
// of a message, the send-buffer pause, and the reports of failing handlers.
#include "net_fixture.h"

namespace {

std::string Header(const char* pszCommand, uint32_t nSize, uint32_t nChecksum)
{
    CMessageHeader hdr(pszCommand, nSize);
    hdr.nChecksum = nChecksum;
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << hdr;
    return ss.str();
}

std::string Unread(CNode* pnode)
{
    LOCK(pnode->cs_dsRecv);
    return pnode->dsRecv.str();
}

} // namespace

// Each case: bytes fed to a handshaken peer (version 60001: pings are
// answered), the commands it answers with, the log line, and what stays
// unread.
TEST_F(PeerTest, FramingFaultsAndResynchronisation)
{
    const std::string strPing = Frame("ping", static_cast<uint64_t>(9));
    const std::string strGarbage30(30, 'g');
    struct Case {
        const char* pszName;
        std::string strBytes;
        std::vector<std::string> vAnswers;
        std::string strLog;     // "" : none expected
        std::string strUnread;
    };
    const std::vector<Case> cases = {
        {"empty payload", Frame("getaddr"), {}, "", ""},
        {"30 bytes without magic", strGarbage30, {}, "\n\nPROCESSMESSAGE MESSAGESTART NOT FOUND\n\n",
         strGarbage30.substr(6)},
        {"24 bytes without magic", std::string(24, 'g'), {}, "", std::string(24, 'g')},
        {"7 bytes before a message", "1234567" + strPing, {"pong"}, "\n\nPROCESSMESSAGE SKIPPED 7 BYTES\n\n", ""},
        {"half a message", strPing.substr(0, 28), {}, "", strPing.substr(0, 28)},
        {"size above the limit", Header("ping", 0x02000001, 0) + strPing, {"pong"},
         "\n\nPROCESSMESSAGE: ERRORS IN HEADER ping\n\n\n", ""},
        {"size at the limit", Header("ping", 0x02000000, 0) + strPing, {}, "", Header("ping", 0x02000000, 0) + strPing},
        // The scan resumes inside the skipped payload, which is a message.
        {"wrong checksum", Header("tx", static_cast<uint32_t>(strPing.size()), 1) + strPing, {"pong"},
         "ProcessMessages(tx, 32 bytes) : CHECKSUM ERROR nChecksum=", ""},
        {"command with a gap", Header("ve", 0, 0x5df6e0e2).replace(7, 1, 1, 'x') + strPing, {"pong"},
         "ERRORS IN HEADER", ""},
    };
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CNode* pnode = AddPeer(nHost++);
        Handshake(pnode, 60001);
        NewLog();
        Feed(pnode, c.strBytes);
        EXPECT_EQ(Commands(TakeSent(pnode)), c.vAnswers);
        const std::string strLog = NewLog();
        if (!c.strLog.empty())
            EXPECT_TRUE(Contains(strLog, c.strLog)) << strLog;
        else
            EXPECT_FALSE(Contains(strLog, "PROCESSMESSAGE")) << strLog;
        EXPECT_EQ(Unread(pnode), c.strUnread);
        EXPECT_EQ(pnode->nMisbehaviorScore.load(), 0);
    }
}

TEST_F(PeerTest, AnUnfinishedMessageCompletesLater)
{
    CNode* pnode = AddPeer();
    Handshake(pnode, 60001);
    const std::string strPing = Frame("ping", static_cast<uint64_t>(9));
    for (size_t i = 0; i < strPing.size(); i++) {
        Feed(pnode, strPing.substr(i, 1));
        EXPECT_EQ(TakeSent(pnode).empty(), i + 1 < strPing.size());
    }
    EXPECT_TRUE(Unread(pnode).empty());
}

// A handler's stream failures are reported and the next message is
// processed; a short payload in its own words.
TEST_F(PeerTest, HandlerFailuresAreReported)
{
    CNode* pnode = AddPeer();
    Handshake(pnode, 60001);
    NewLog();
    Feed(pnode, FrameRaw("ping", "abcd") + FrameRaw("inv", "\xff\xff\xff\xff\xff\xff\xff\xff\xff") +
                    Frame("ping", static_cast<uint64_t>(3)));
    EXPECT_EQ(Commands(TakeSent(pnode)), std::vector<std::string>{"pong"});
    const std::string strLog = NewLog();
    EXPECT_TRUE(Contains(strLog, "ProcessMessages(ping, 4 bytes) : Exception '"));
    EXPECT_TRUE(Contains(strLog, "end of data"));
    EXPECT_TRUE(Contains(strLog, "caught, normally caused by a message being shorter than its stated length\n"));
    EXPECT_TRUE(Contains(strLog, "ProcessMessage(ping, 4 bytes) FAILED\n"));
    EXPECT_TRUE(Contains(strLog, "ProcessMessages(inv, 9 bytes) : Exception '"));
    EXPECT_TRUE(Contains(strLog, "size too large"));
    EXPECT_TRUE(Contains(strLog, "ProcessMessage(inv, 9 bytes) FAILED\n"));
}

// While the peer's send stream holds SendBufferLimit() bytes nothing is
// processed; once it drains, the waiting messages are.
TEST_F(PeerTest, ProcessingPausesWhileTheSendBufferIsFull)
{
    mapArgs["-maxsendbuffer"] = "1";
    CNode* pnode = AddPeer();
    Handshake(pnode, 60001);
    pnode->PushMessage("block", std::string(1000, 'b'));
    Feed(pnode, Frame("ping", static_cast<uint64_t>(1)));
    EXPECT_EQ(Commands(TakeSent(pnode)), std::vector<std::string>{"block"});
    EXPECT_FALSE(Unread(pnode).empty());
    Feed(pnode, "");
    EXPECT_EQ(Commands(TakeSent(pnode)), std::vector<std::string>{"pong"});
}
