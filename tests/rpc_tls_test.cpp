// The server and the client with -rpcssl: certificates made with the
// openssl tool, TLS 1.2 and later only, the client's check of the server's
// certificate before it sends credentials, refused peers, cipher lists.
#include "rpc_server_fixture.h"
#include "run_program.h"

#include "jsonrpc/client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sstream>

namespace {

// Makes a self-signed P-256 certificate and its key with the openssl tool.
bool MakeCertificate(const std::filesystem::path& pathCert, const std::filesystem::path& pathKey)
{
    if (!std::filesystem::exists("/usr/bin/openssl")) {
        ADD_FAILURE() << "the program /usr/bin/openssl is missing (scripts/install-deps.sh installs the package openssl)";
        return false;
    }
    const CProgramResult result =
        RunProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                        "-nodes", "-keyout", pathKey.string(), "-out", pathCert.string(), "-days", "2",
                                        "-subj", "/CN=127.0.0.1"});
    return result.nExit == 0 && std::filesystem::exists(pathCert) && std::filesystem::exists(pathKey);
}

// A TLS handshake from a client limited to the given highest version (with
// every cipher and security level allowed, so that only the server can
// refuse); on success also one request, whose reply status is returned.
// Returns 0 when the handshake fails.
int TLSRequest(uint16_t nPort, int nMaxVersion, const std::string& strRequest)
{
    CRawHTTPClient tcp(nPort);
    if (!tcp.Connected()) return -1;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "ALL:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, nMaxVersion);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, tcp.Fd());
    int nStatus = 0;
    if (SSL_connect(ssl) == 1) {
        SSL_write(ssl, strRequest.data(), static_cast<int>(strRequest.size()));
        char buf[4096];
        const int n = SSL_read(ssl, buf, sizeof(buf) - 1);
        if (n > 9) nStatus = atoi(std::string(buf, static_cast<size_t>(n)).c_str() + 9);
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return nStatus;
}

class RPCTLSTest : public RPCServerTest
{
protected:
    void SetUp() override
    {
        RPCServerTest::SetUp();
        ASSERT_TRUE(MakeCertificate(m_dir / "server.cert", m_dir / "server.pem"));
        SetArg("-rpcssl", "1");
    }

    // lumora-cli against the server, with extra arguments before the command.
    CProgramResult RunCli(std::vector<std::string> vArgs)
    {
        std::vector<std::string> vAll = {"-datadir=" + m_dir.string(), "-rpcssl", "-rpcport=" + std::to_string(m_nPort),
                                         std::string("-rpcuser=") + USER, std::string("-rpcpassword=") + PASSWORD};
        vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
        return RunProgram(LUMORA_CLI, vAll);
    }
};

} // namespace

TEST_F(RPCTLSTest, ClientTalksToItsServer)
{
    ASSERT_TRUE(StartServer());
    const CProgramResult result = RunCli({"getblockcount"});
    EXPECT_EQ(result.nExit, 0) << result.strStderr;
    EXPECT_EQ(result.strStdout, "-1\n");
    EXPECT_EQ(result.strStderr, "");
}

TEST_F(RPCTLSTest, VersionsBelow12AreRefused)
{
    ASSERT_TRUE(StartServer());
    const std::string strRequest = MakeHTTPRequest(R"({"method":"getblockcount","id":1})", Credentials());
    EXPECT_EQ(TLSRequest(m_nPort, TLS1_VERSION, strRequest), 0);
    EXPECT_EQ(TLSRequest(m_nPort, TLS1_1_VERSION, strRequest), 0);
    EXPECT_EQ(TLSRequest(m_nPort, TLS1_2_VERSION, strRequest), 200);
    EXPECT_EQ(TLSRequest(m_nPort, TLS1_3_VERSION, strRequest), 200);
}

// A server with another certificate gets neither credentials nor a request.
TEST_F(RPCTLSTest, ClientRefusesAForeignCertificate)
{
    ASSERT_TRUE(StartServer());
    const std::filesystem::path pathForeign = m_dir / "foreign.cert";
    ASSERT_TRUE(MakeCertificate(pathForeign, m_dir / "foreign.pem"));
    const CProgramResult result = RunCli({"-rpcsslcertificatechainfile=" + pathForeign.string(), "getblockcount"});
    EXPECT_EQ(result.nExit, EXIT_CODE_CLIENT_ERROR);
    EXPECT_EQ(result.strStdout, "");
    EXPECT_EQ(result.strStderr,
              "error: the server's certificate is not the first certificate in " + pathForeign.string() + "\n");

    const CProgramResult missing = RunCli({"-rpcsslcertificatechainfile=nosuch.cert", "getblockcount"});
    EXPECT_EQ(missing.nExit, EXIT_CODE_CLIENT_ERROR);
    EXPECT_EQ(missing.strStderr,
              "error: cannot read the server certificate from " + (m_dir / "nosuch.cert").string() + "\n");

    StopServer();
    const std::string strLog = DebugLog();
    EXPECT_EQ(strLog.find("method="), std::string::npos);
    EXPECT_EQ(strLog.find("incorrect password"), std::string::npos);
}

TEST_F(RPCTLSTest, RefusedPeerIsClosedWithoutAReply)
{
    SetRPCClientFilterForTest([](const boost::asio::ip::address&) { return false; });
    ASSERT_TRUE(StartServer());
    CRawHTTPClient client(m_nPort);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(client.Buffered(), "");
}

// A refused cipher list and an unreadable certificate stop the server with
// the set-up message.
TEST_F(RPCTLSTest, SetUpFailuresStopTheServer)
{
    const std::pair<const char*, const char*> vCases[] = {
        {"-rpcsslciphers", "NO-SUCH-CIPHER"},
        {"-rpcsslcertificatechainfile", "garbage.cert"},
    };
    {
        std::ofstream file(m_dir / "garbage.cert", std::ios::trunc);
        file << "not a certificate\n";
    }
    for (const auto& [pszOption, pszValue] : vCases) {
        SCOPED_TRACE(pszOption);
        mapArgs.erase("-rpcsslciphers");
        mapArgs[pszOption] = pszValue;
        const size_t nBoxes = Boxes().size();
        const int nShutdowns = m_nShutdownRequests;
        ASSERT_TRUE(StartRPCThreads());
        StopRPCThreads();
        const std::vector<CRecordedBox> vBoxes = Boxes();
        ASSERT_EQ(vBoxes.size(), nBoxes + 1);
        EXPECT_EQ(vBoxes.back().strMessage.rfind("An error occured while setting up the RPC port ", 0), 0u);
        EXPECT_EQ(m_nShutdownRequests, nShutdowns + 1);
    }
}

// Missing certificate and key files are only logged; handshakes then fail.
TEST_F(RPCTLSTest, MissingFilesAreLogged)
{
    mapArgs["-rpcsslcertificatechainfile"] = "none.cert";
    mapArgs["-rpcsslprivatekeyfile"] = (m_dir / "none.pem").string();
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(TLSRequest(m_nPort, TLS1_3_VERSION, "x"), 0);
    StopServer();
    const std::string strLog = DebugLog();
    EXPECT_NE(strLog.find("ThreadRPCServer ERROR: missing server certificate file " + (m_dir / "none.cert").string()),
              std::string::npos);
    EXPECT_NE(strLog.find("ThreadRPCServer ERROR: missing server private key file " + (m_dir / "none.pem").string()),
              std::string::npos);
}
