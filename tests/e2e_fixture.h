// Test helper for end-to-end runs of several real lumorad processes on
// loopback: CLumoradNode gives each node the data directory, lumora.conf,
// free ports and loopback-only arguments of CLumoradTest; replies are read
// as JSON (result, or error code and message); waits poll in short steps
// under a generous bound; a fixture chain can be cut to its first records
// for -loadblock.
#ifndef LUMORA_TESTS_E2E_FIXTURE_H
#define LUMORA_TESTS_E2E_FIXTURE_H

#include "fixture_chain.h"
#include "lumorad_process.h"

#include "json/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One JSON-RPC reply: the result, or the error's code and message.
struct CRPCReply
{
    bool fAnswered = false;  // an HTTP reply with a JSON body came
    json::Value result;
    bool fError = false;
    int nCode = 0;
    std::string strMessage;
};

inline CRPCReply ReadReply(const std::optional<CHTTPResponse>& response)
{
    CRPCReply reply;
    json::Value body;
    if (!response || !json::read_string(response->strBody, body) || body.type() != json::obj_type)
        return reply;
    reply.fAnswered = true;
    reply.result = json::find_value(body.get_obj(), "result");
    const json::Value& error = json::find_value(body.get_obj(), "error");
    if (error.type() == json::obj_type) {
        reply.fError = true;
        const json::Value& code = json::find_value(error.get_obj(), "code");
        const json::Value& message = json::find_value(error.get_obj(), "message");
        if (code.type() == json::int_type) reply.nCode = code.get_int();
        if (message.type() == json::str_type) reply.strMessage = message.get_str();
    }
    return reply;
}

// Polls fn in short steps until it holds (true) or nTimeoutMs passed.
inline bool WaitUntil(const std::function<bool()>& fn, int nTimeoutMs = LUMORAD_WAIT_MS)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!fn()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The member of an object (null when it is none or not an object).
inline const json::Value& Member(const json::Value& obj, const char* pszName)
{
    static const json::Value null;
    return obj.type() == json::obj_type ? json::find_value(obj.get_obj(), pszName) : null;
}

// The member names of an object, in order.
inline std::vector<std::string> KeysOf(const json::Value& value)
{
    std::vector<std::string> vKeys;
    if (value.type() == json::obj_type)
        for (const json::Pair& pair : value.get_obj()) vKeys.push_back(pair.name);
    return vKeys;
}

// A node of a multi-node test: what CLumoradTest sets up for its one node
// (data directory, lumora.conf, ports, calls, lumora-cli), for as many
// nodes as the test needs. fTestNet picks the network of its calls, its
// lumora-cli runs and its debug.log.
class CLumoradNode : public CLumoradTest
{
public:
    explicit CLumoradNode(bool fTestNet = true) : m_fTestNet(fTestNet) { SetUp(); }
    ~CLumoradNode() override { TearDown(); }
    void TestBody() override {}

    using CLumoradTest::Call;
    using CLumoradTest::WaitReady;
    using CLumoradTest::WriteConf;

    // The loopback arguments (with -testnet on the test network), then vExtra.
    std::vector<std::string> NodeArgs(const std::vector<std::string>& vExtra = {}) const
    {
        std::vector<std::string> vAll;
        if (m_fTestNet) vAll.push_back("-testnet");
        vAll.insert(vAll.end(), vExtra.begin(), vExtra.end());
        return Args(vAll);
    }

    CRPCReply Rpc(const std::string& strMethod, const std::string& strParams = "[]", int nTimeoutMs = 30000) const
    {
        return ReadReply(Call(strMethod, strParams, nTimeoutMs));
    }
    // The result of a call that must succeed (null after a failure, which
    // the test sees as a failed expectation).
    json::Value Result(const std::string& strMethod, const std::string& strParams = "[]") const
    {
        const CRPCReply reply = Rpc(strMethod, strParams);
        EXPECT_TRUE(reply.fAnswered && !reply.fError) << strMethod << " " << strParams << ": " << reply.nCode << " "
                                                      << reply.strMessage;
        return reply.result;
    }
    int64_t IntResult(const std::string& strMethod, const std::string& strParams = "[]") const
    {
        const json::Value result = Result(strMethod, strParams);
        return result.type() == json::int_type ? result.get_int64() : -1;
    }

    CProgramResult Cli(const std::vector<std::string>& vArgs) const { return RunCli(vArgs, m_fTestNet); }

    std::string Log() const { return DebugLog(m_fTestNet); }
    std::filesystem::path Dir() const { return NetDir(m_fTestNet); }
    uint16_t Port() const { return m_nPort; }
    uint16_t RPCPort() const { return m_nRPCPort; }
    const std::string& Password() const { return m_strPassword; }
    std::string PeerAddress() const { return "127.0.0.1:" + std::to_string(m_nPort); }

    // Waits until the debug log holds strText (at or after nFrom).
    bool WaitLog(const std::string& strText, size_t nFrom = 0) const
    {
        return WaitUntil([&] {
            const std::string strLog = Log();
            return strLog.size() > nFrom && strLog.find(strText, nFrom) != std::string::npos;
        });
    }
    // Waits until getblockcount answers nHeight (the import of -loadblock
    // runs beside the server).
    bool WaitHeight(int nHeight) const
    {
        return WaitUntil([&] {
            const CRPCReply reply = Rpc("getblockcount", "[]", 2000);
            return reply.fAnswered && reply.result.type() == json::int_type && reply.result.get_int() == nHeight;
        });
    }

private:
    bool m_fTestNet;
};

// The path of a fixture chain's block file.
inline std::filesystem::path FixtureBlockFile(const std::string& strChain)
{
    return FixtureDir() / strChain / "blk0001.dat";
}

// Writes the first nRecords records of a fixture chain's block file (each
// magic, 32-bit little-endian size, block) to pathOut: a chain cut at height
// nRecords - 1 for -loadblock. False when the file has fewer records.
inline bool WriteChainPrefix(const std::string& strChain, size_t nRecords, const std::filesystem::path& pathOut)
{
    const std::string strFile = ReadWholeFile(FixtureBlockFile(strChain));
    size_t nPos = 0;
    for (size_t i = 0; i < nRecords; i++) {
        if (nPos + 8 > strFile.size()) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(strFile.data() + nPos + 4);
        const size_t nSize = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<size_t>(p[3]) << 24);
        nPos += 8 + nSize;
        if (nPos > strFile.size()) return false;
    }
    std::ofstream(pathOut, std::ios::binary) << strFile.substr(0, nPos);
    return true;
}

#endif // LUMORA_TESTS_E2E_FIXTURE_H
