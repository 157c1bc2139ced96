// movani-bridge: a management controller's console for any VNC client and
// for the browser (noVNC), over one controller session.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Options.h"
#include "bridge/Secrets.h"
#include "bridge/SessionLink.h"
#include "bridge/VncServer.h"
#include "bridge/WebServer.h"
#include "movani_version.h"

#ifndef MOVANI_NOVNC_DIR
// Runs the bridge from start to end: it checks the options and secrets, starts the VNC server and,
// if asked, the web server, then stays in SessionLink::Run until a signal or a failure. The
// session and the VNC server refer to each other, so the order in which they are made and stopped
// matters. Standard output carries the ports for a calling program, and messages go to standard
// error. The exit status is 0 after a normal stop, 1 when running fails and 2 for bad options or
// settings.
#define MOVANI_NOVNC_DIR "/usr/share/novnc"
#endif

namespace {

int Fail(const std::string& why, int code = 1) {
    std::fprintf(stderr, "movani-bridge: %s\n", why.c_str());
    return code;
}

// Also the session's status callback; flushed so that each line shows at once.
void Say(const std::string& line) {
    std::fprintf(stderr, "movani-bridge: %s\n", line.c_str());
    std::fflush(stderr);
}

bool IsFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    // Signals are taken by one thread of their own; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Done before a thread is started, because new threads inherit the mask; sigwait below needs
    // the signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a client that has gone then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    bridge::Options options;
    std::string error;
    if (!bridge::ParseCommandLine(args, options, error)) {
        std::fprintf(stderr, "movani-bridge: %s\n%s", error.c_str(), bridge::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", bridge::Usage().c_str());
        return 0;
    }
    if (options.version) {
        std::printf("movani-bridge %s\n", MOVANI_VERSION);
        return 0;
    }

    std::string bridgePassword;
    // A variable that is set but empty counts as no password.
    const bool haveBridgePassword = bridge::TakeSetting("MOVANI_BRIDGE_PASSWORD", bridgePassword) && !bridgePassword.empty();
    const std::string refusal = bridge::SecurityRefusal(options, haveBridgePassword);
    if (!refusal.empty()) return Fail(refusal, 2);

    std::string webDir;
    if (options.web) {
        const char* dir = std::getenv("MOVANI_NOVNC_DIR");
        // The environment goes before the built-in directory, and an empty value counts as unset.
        // Slashes at the end are cut off, but a lone "/" stays.
        webDir = dir != nullptr && *dir != '\0' ? dir : MOVANI_NOVNC_DIR;
        while (webDir.size() > 1 && webDir.back() == '/') webDir.pop_back();
        if (!IsFile(webDir + "/vnc.html")) {
            return Fail("--web needs noVNC's files, and " + webDir +
                            "/vnc.html is not there (install Debian's novnc package, or set MOVANI_NOVNC_DIR)",
                        2);
        }
    }
    for (const std::string* f : {&options.cert, &options.key}) {
        if (!f->empty() && !IsFile(*f)) return Fail("cannot read " + *f, 2);
    }

    std::string password;
    // Standard input is read just when the variable gives nothing.
    if (!bridge::TakeSetting("MOVANI_PASSWORD", password) &&
        !bridge::ReadSecretLine("Password for the controller: ", password)) {
        return Fail("no controller password: set MOVANI_PASSWORD or give it on standard input", 2);
    }
    // Counts bytes, not letters: 20 letters, five of them two bytes long in UTF-8, make 25 and are
    // refused.
    if (password.size() > 24) {
        bridge::Wipe(password);
        return Fail("the controller password is longer than the 24 bytes of the login field", 2);
    }

    bridge::VncConfig vnc;
    vnc.listen = options.listen;
    vnc.password = bridgePassword;
    vnc.cert = options.cert;
    vnc.key = options.key;
    vnc.viewOnly = options.viewOnly;
    bridge::Wipe(bridgePassword);
    bridge::VncServer server;
    // The link exists before the server so that the clients' input has somewhere to go.
    bridge::LinkConfig link;
    link.controller = options.controller;
    link.user = options.user;
    link.password = password;
    link.record = options.record;
    link.backoff = {options.reconnectDelayMs, options.reconnectMaxMs};
    bridge::Wipe(password);
    // Made after the server, so destroyed before it, while the reference it holds is still good.
    bridge::SessionLink session(std::move(link), server, Say);
    if (!server.Start(vnc, session, error)) return Fail(error);
    // On every way out the clients go before the session they type into.
    struct StopFirst {
        // Declared after the session, so its destructor runs first, on the early returns too.
        // After the Stop at the end of main it does nothing.
        bridge::VncServer& server;
        ~StopFirst() { server.Stop(); }
    } stopFirst{server};
    // Start has made the server's own copy.
    bridge::Wipe(vnc.password);
    bridge::WebServer web;
    if (options.web && !web.Start(*options.web, webDir, options.cert, options.key, error)) return Fail(error);
    std::printf("PORT %d\n", server.port());
    if (options.web) std::printf("WEB %d\n", web.port());
    // Into a pipe, standard output is buffered in blocks, and a program waiting for the ports
    // would not see them yet.
    std::fflush(stdout);
    Say("serving VNC on " + bridge::Endpoint{options.listen.host, server.port(), options.listen.ipv6}.text() +
        (options.web ? std::string(", noVNC on ") + (options.cert.empty() ? "http" : "https") + "://" +
                           bridge::Endpoint{options.web->host, web.port(), options.web->ipv6}.text() + "/vnc.html"
                     : ""));

    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        session.Interrupt();
    });
    // Not joined, because Run can also end by itself with an error; no signal comes then, and a
    // join would wait for one.
    signals.detach();

    std::string reason;
    const int rc = session.Run(reason);
    web.Stop();
    server.Stop();
    if (rc != 0) return Fail(reason);
    return 0;
}
