// getblockcount over one kept-alive JSON-RPC connection to the server in this
// process, against raw loopback round trips of the same sizes (the request's
// bytes one way, the reply's bytes back) to a thread that only reads and
// writes, in one run:
//
//   BM_RPCGetBlockCountKeepAlive   one request and its whole reply per iteration
//   BM_RawLoopbackRoundTrip        the same byte counts, no HTTP, no JSON
// The ratio asked for is the raw rate over the RPC rate (items per second).
#include "rpc/server.h"
#include "util/args.h"
#include "util/log.h"

#include "rpc_http_client.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

const char* const USER = "bench";
const char* const PASSWORD = "a-password-of-twenty-or-more";

std::string Request()
{
    return MakeHTTPRequest(R"({"method":"getblockcount","params":[],"id":1})", std::string(USER) + ":" + PASSWORD);
}

// The server on a free port with its own data directory, for the whole run.
class BenchServer
{
public:
    BenchServer()
    {
        char szTemplate[] = "/tmp/lumora-bench-rpc-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr) m_dir = szTemplate;
        mapArgs["-datadir"] = m_dir.string();
        mapArgs["-rpcuser"] = USER;
        mapArgs["-rpcpassword"] = PASSWORD;
        m_nPort = FindFreePort();
        mapArgs["-rpcport"] = std::to_string(m_nPort);
        ClearDatadirCache();
        StartRPCThreads();
        for (int i = 0; i < 1000; i++) {
            CRawHTTPClient probe(m_nPort);
            if (probe.Connected()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~BenchServer()
    {
        StopRPCThreads();
        CloseDebugLog();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    uint16_t Port() const { return m_nPort; }

private:
    std::filesystem::path m_dir;
    uint16_t m_nPort = 0;
};

BenchServer& Server()
{
    static BenchServer server;
    return server;
}

// The size of one whole reply to Request().
size_t ReplySize()
{
    static const size_t nSize = [] {
        CRawHTTPClient client(Server().Port());
        client.Send(Request());
        std::optional<CHTTPResponse> response = client.ReadResponse();
        return response ? response->strHead.size() + response->strBody.size() : 0;
    }();
    return nSize;
}

bool RecvExactly(int fd, char* buf, size_t nLen)
{
    size_t nGot = 0;
    while (nGot < nLen) {
        const ssize_t n = recv(fd, buf + nGot, nLen - nGot, 0);
        if (n <= 0) return false;
        nGot += static_cast<size_t>(n);
    }
    return true;
}

void BM_RPCGetBlockCountKeepAlive(benchmark::State& state)
{
    CRawHTTPClient client(Server().Port());
    const std::string strRequest = Request();
    for (auto _ : state) {
        client.Send(strRequest);
        std::optional<CHTTPResponse> response = client.ReadResponse();
        if (!response || response->nStatus != 200) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RPCGetBlockCountKeepAlive)->UseRealTime();

void BM_RawLoopbackRoundTrip(benchmark::State& state)
{
    const size_t nRequest = Request().size();
    const size_t nReply = ReplySize();
    const int fdListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof(addr);
    bind(fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(fdListen, 1);
    getsockname(fdListen, reinterpret_cast<sockaddr*>(&addr), &nLen);

    std::thread echo([&] {
        const int fd = accept(fdListen, nullptr, nullptr);
        std::string strIn(nRequest, '\0');
        const std::string strOut(nReply, 'r');
        while (RecvExactly(fd, strIn.data(), nRequest))
            send(fd, strOut.data(), strOut.size(), MSG_NOSIGNAL);
        close(fd);
    });
    CRawHTTPClient client(ntohs(addr.sin_port));
    const std::string strOut(nRequest, 'q');
    std::string strIn(nReply, '\0');
    for (auto _ : state) {
        client.Send(strOut);
        if (!RecvExactly(client.Fd(), strIn.data(), nReply)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    client.Close();
    echo.join();
    close(fdListen);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RawLoopbackRoundTrip)->UseRealTime();

} // namespace
