// The multiplayer server program: start-up, then the main loop until a
// shutdown request ends the process.

#include "VskServer.h"

int main(int argc, char** argv) {
    // One server for the whole run; it ends the process itself.
    static VskServer server;
    if (!server.init(argc, argv)) return 1;
    server.run();
    return 0;
}
