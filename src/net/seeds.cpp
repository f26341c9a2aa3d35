// The contact tables (empty in this build) and their test seams.
#include "net/seeds.h"

#include <mutex>

namespace {

// Guards both tables below. The getters return copies made under it, so a caller's result stays
// valid when a table is replaced later.
std::mutex mutexSeeds;
std::optional<CIRCServer> ircServer;
std::vector<CExternalIPService> vExternalIPServices;

} // namespace

std::vector<std::string> DNSSeeds() { return {}; }

std::optional<CIRCServer> IRCServer()
{
    std::lock_guard<std::mutex> lock(mutexSeeds);
    return ircServer;
}

std::vector<CExternalIPService> ExternalIPServices()
{
    std::lock_guard<std::mutex> lock(mutexSeeds);
    return vExternalIPServices;
}

std::vector<uint32_t> FixedSeeds() { return {}; }

// Replaces the whole entry, so nullopt clears it; a thread that has already taken its copy goes on
// with the old server.
void SetIRCServerForTest(const std::optional<CIRCServer>& server)
{
    std::lock_guard<std::mutex> lock(mutexSeeds);
    ircServer = server;
}

void SetExternalIPServicesForTest(const std::vector<CExternalIPService>& vServices)
{
    std::lock_guard<std::mutex> lock(mutexSeeds);
    vExternalIPServices = vServices;
}
