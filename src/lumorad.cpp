// lumorad: the node without a window.
//
// Today it runs the first steps of start-up that exist: it parses the command
// line, checks the data directory and reads the configuration file. The node
// itself (block chain, network, wallet, JSON-RPC) is not built yet, so it then
// says so and exits.
#include "util/args.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (!ParseCommandLineAndConfig(argc, argv)) return 1;
    printf("lumorad: options and configuration read from %s; the node itself is not built yet.\n",
           GetDataDir(true).string().c_str());
    return 0;
}
