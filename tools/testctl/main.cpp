// movani-testctl SCRIPT LOG [--long-language]
// Plays SCRIPT as the controller of one connection on a loopback port, which
// it prints as "PORT n". When the script has ended (and, after "hold", the
// client has closed), it writes every message the client sent to LOG, one per
// line: the label or "msg", the type, and the bytes in hex.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "testctl/Controller.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: movani-testctl SCRIPT LOG [--long-language]\n"
                     "steps: send HEX | send-text TEXT | send-update X Y W H ENCODING CURSOR HEX|@FILE|- |\n"
                     "       expect N LABEL | sleep MS | close | hold |\n"
                     "       handshake [version=TEXT] [TYPE...] | login-ok ID C0 C1 C2 C3 | login-refused TEXT\n");
        return 2;
    }
    bool longLanguage = argc > 3 && std::strcmp(argv[3], "--long-language") == 0;
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "movani-testctl: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    testctl::Script script;
    std::string error;
    if (!testctl::Script::Parse(text.str(), script, error)) {
        std::fprintf(stderr, "movani-testctl: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    testctl::Controller controller(script);
    std::printf("PORT %d\n", controller.port());
    std::fflush(stdout);
    controller.start();
    controller.waitForScript(std::chrono::seconds(120));
    bool held = !script.steps().empty() && script.steps().back().kind == testctl::Step::Kind::Hold;
    if (held) controller.waitForClientClose(std::chrono::seconds(120));
    controller.stop();
    std::ofstream log(argv[2]);
    for (const testctl::Message& m : controller.messages(longLanguage)) {
        log << m.label << ' ' << m.type << ' ' << testctl::ToHex(m.bytes) << '\n';
    }
    log << "end " << (controller.clientClosed() ? "client-closed" : "open") << '\n';
    return 0;
}
