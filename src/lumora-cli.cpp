// lumora-cli: the command-line JSON-RPC client. Reads the options and
// lumora.conf as the node does, sends one command and prints the answer.
#include "jsonrpc/client.h"
#include "util/args.h"

int main(int argc, char* argv[])
{
    if (!ParseCommandLineAndConfig(argc, argv)) return 1;
    return ExitStatusOfCode(CommandLineRPC(argc, argv));
}
