// lumora-qt: the desktop program, the node with its window in one process.
// Its body is the desktop layer's entry (gui/entry.h).
#include "gui/entry.h"

int main(int argc, char* argv[])
{
    return LumoraQtMain(argc, argv);
}
