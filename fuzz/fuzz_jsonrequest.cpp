// Arbitrary JSON as a request object for JSONRequest::parse: it either fills
// a method name and a parameter array, or throws a -32600 error object with
// one of its four messages, never anything else.
#include "rpc/table.h"
#include "util/args.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parser logs each method name: into a data directory whose
    // debug.log is /dev/null.
    char szDir[] = "/tmp/lumora-fuzz-XXXXXX";
    if (mkdtemp(szDir) == nullptr) std::abort();
    std::filesystem::create_symlink("/dev/null", std::filesystem::path(szDir) / "debug.log");
    mapArgs["-datadir"] = szDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    json::Value valRequest;
    if (!json::read_string(std::string(reinterpret_cast<const char*>(data), size), valRequest)) return 0;
    JSONRequest jreq;
    try {
        jreq.parse(valRequest);
    } catch (const json::Object& objError) {
        if (objError.size() != 2 || json::find_value(objError, "code").get_int() != -32600) std::abort();
        const std::string& strMessage = json::find_value(objError, "message").get_str();
        if (strMessage != "Invalid Request object" && strMessage != "Missing method" &&
            strMessage != "Method must be a string" && strMessage != "Params must be an array")
            std::abort();
        return 0;
    }
    if (valRequest.type() != json::obj_type) std::abort();
    if (json::find_value(valRequest.get_obj(), "method").get_str() != jreq.strMethod) std::abort();
    return 0;
}
