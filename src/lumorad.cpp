// lumorad: the node without a window.
//
// Today it runs the first steps of start-up that exist: it parses the command
// line, checks the data directory and reads the configuration file. The node
// itself (block chain, network, wallet, JSON-RPC) is not built yet, so it then
// says so and exits.
#include "util/args.h"

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    ParseParameters(argc, argv);
    if (GetDataDir(false).empty()) {
        fprintf(stderr, "Error: Specified directory does not exist\n");
        return 1;
    }
    try {
        ReadConfigFile(mapArgs, mapMultiArgs);
    } catch (const std::exception& e) {
        fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        return 1;
    }
    printf("lumorad: options and configuration read from %s; the node itself is not built yet.\n",
           GetDataDir(true).string().c_str());
    return 0;
}
