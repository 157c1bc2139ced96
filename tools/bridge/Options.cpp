/*
 * Turns the argument list into an Options value and decides whether the chosen listeners may run
 * without a bridge password. Each option is checked as it is read, with addresses going through
 * ParseEndpoint; rules that span several options are checked after the last argument. Results are
 * built in local copies and handed over only on success, so a failed parse leaves the caller's
 * value alone and sets the error text. SecurityRefusal works on the finished options and relies on
 * the listen addresses being numeric, which the parser enforces.
 */
#include "bridge/Options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace bridge {

namespace {

// Built by appending: GCC 12 at -O3 sees a false overlap in "\"" + std::string(...).
std::string Quote(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    s.append(text);
    s += '"';
    return s;
}

// The whole text must be one decimal number. "80x" fails because parsing stops before the end,
// "-1" fails the range check, and a number too big for an int comes back as an error code. `port`
// is written only on success.
bool ParsePort(std::string_view text, bool allowZero, int& port) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || v < (allowZero ? 0 : 1) || v > 65535) return false;
    port = v;
    return true;
}

}  // namespace

std::string Endpoint::text() const {
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Splits the text by its form: a leading bracket, more than one colon, or else HOST with an
// optional :PORT. The split only finds the host and port text; the checks after it are shared by
// all three forms.
bool ParseEndpoint(std::string_view text, int defaultPort, bool requirePort, bool allowZero, Endpoint& out,
                   std::string& error) {
    Endpoint e;
    std::string_view port;
    bool havePort = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = Quote(text) + " opens a bracket it does not close";
            return false;
        }
        e.host = std::string(text.substr(1, close - 1));
        e.ipv6 = true;
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = Quote(text) + " has something other than :PORT after the address";
                return false;
            }
            // "[::1]:" still counts as having a port, so its empty port text is refused below
            // instead of being replaced by the default.
            port = rest.substr(1);
            havePort = true;
        }
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        // A bare IPv6 address: a port would be ambiguous, so it takes none.
        e.host = std::string(text);
        // With `requirePort` set this form fails further down: "::1" has to be written as
        // "[::1]:5900" there.
        e.ipv6 = true;
    } else {
        const size_t colon = text.find(':');
        // Without a colon, find gives npos and substr takes the whole text as the host.
        e.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            havePort = true;
        }
    }
    if (e.host.empty()) {
        error = Quote(text) + " names no address";
        return false;
    }
    // The library's address field holds 51 characters and its NUL.
    if (e.host.size() > 51 || e.host.find('\0') != std::string::npos) {
        error = "the address \"" + e.host.substr(0, 60) + "\" is longer than 51 characters";
        return false;
    }
    if (havePort) {
        if (!ParsePort(port, allowZero, e.port)) {
            error = Quote(port) + " is not a port (" + (allowZero ? "0" : "1") + " to 65535)";
            return false;
        }
    } else if (requirePort) {
        error = Quote(text) + " needs a port: ADDR:PORT or [IPV6]:PORT";
        return false;
    } else {
        e.port = defaultPort;
    }
    if (e.ipv6) {
        in6_addr a6{};
        if (inet_pton(AF_INET6, e.host.c_str(), &a6) != 1) {
            error = Quote(e.host) + " is not an IPv6 address";
            return false;
        }
    }
    out = e;
    return true;
}

// inet_pton only reads the text and looks nothing up, so "localhost" is not numeric.
bool IsNumericAddress(const Endpoint& e) {
    if (e.ipv6) {
        in6_addr a6{};
        return inet_pton(AF_INET6, e.host.c_str(), &a6) == 1;
    }
    in_addr a4{};
    return inet_pton(AF_INET, e.host.c_str(), &a4) == 1;
}

// An address that cannot be parsed counts as not loopback, which makes SecurityRefusal ask for a
// password.
bool IsLoopback(const Endpoint& e) {
    if (e.ipv6) {
        in6_addr a6{};
        if (inet_pton(AF_INET6, e.host.c_str(), &a6) != 1) return false;
        if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
        // A mapped address keeps its IPv4 part in the last four bytes, so byte 12 is the 127 of
        // ::ffff:127.0.0.1.
        return IN6_IS_ADDR_V4MAPPED(&a6) && a6.s6_addr[12] == 127;
    }
    in_addr a4{};
    if (inet_pton(AF_INET, e.host.c_str(), &a4) != 1) return false;
    return (ntohl(a4.s_addr) >> 24) == 127;
}

// Reads the arguments from left to right; an option given again replaces its earlier value. The
// first problem ends the parse with `error` set.
bool ParseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error) {
    Options o;
    bool haveController = false;
    bool haveUser = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument, whatever it looks like, and moves i past it so that the loop
        // does not read it as an option. `a` still refers to the option itself, which the messages
        // need.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--controller") {
            if (!value(v) || !ParseEndpoint(v, kDefaultControllerPort, false, false, o.controller, error)) {
                // A missing value already produced "--controller needs a value"; the errors of
                // ParseEndpoint do not start with dashes and get the option's name put in front.
                if (error.rfind("--", 0) != 0) error = "--controller: " + error;
                return false;
            }
            haveController = true;
        } else if (a == "--user") {
            if (!value(o.user)) return false;
            if (o.user.empty() || o.user.size() > 24) {
                error = "--user: the user name must be 1 to 24 bytes (the login field's size)";
                return false;
            }
            haveUser = true;
        } else if (a == "--listen" || a == "--web") {
            Endpoint e;
            // The port must be written out, but 0 is accepted and asks for a free one.
            if (!value(v) || !ParseEndpoint(v, 0, true, true, e, error)) {
                if (error.rfind("--", 0) != 0) error = a + ": " + error;
                return false;
            }
            if (!IsNumericAddress(e)) {
                error = a + ": \"" + e.host + "\" is not a numeric IPv4 or IPv6 address (the listener binds exactly it)";
                return false;
            }
            if (a == "--listen") o.listen = e;
            else o.web = e;
        } else if (a == "--view-only") {
            o.viewOnly = true;
        } else if (a == "--record") {
            if (!value(o.record)) return false;
            if (o.record.empty()) {
                error = "--record needs a file name";
                return false;
            }
        } else if (a == "--cert") {
            if (!value(o.cert)) return false;
        } else if (a == "--key") {
            if (!value(o.key)) return false;
        } else if (a == "--reconnect-delay" || a == "--reconnect-max") {
            int ms = 0;
            if (!value(v)) return false;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
            if (v.empty() || ec != std::errc() || p != v.data() + v.size() || ms < 1 || ms > 3600000) {
                error = a + ": \"" + v + "\" is not a number of milliseconds from 1 to 3600000";
                return false;
            }
            (a == "--reconnect-delay" ? o.reconnectDelayMs : o.reconnectMaxMs) = ms;
        } else if (a == "--password" || a.rfind("--password=", 0) == 0) {
            // The "--password=" form is matched too, so that its value does not end up in the
            // unknown-option message below.
            error = "passwords are never taken from the command line: set MOVANI_PASSWORD (or give it on "
                    "standard input) and MOVANI_BRIDGE_PASSWORD";
            return false;
        } else {
            error = "unknown option \"" + a + "\"";
            return false;
        }
    }
    // Help and version skip the checks for required options, but a bad argument anywhere on the
    // line has already failed above.
    if (o.help || o.version) {
        out = o;
        return true;
    }
    if (!haveController) {
        error = "--controller HOST[:PORT] is needed";
        return false;
    }
    if (!haveUser) {
        error = "--user USER is needed";
        return false;
    }
    // True when exactly one of the two is empty; an empty value counts as not given.
    if (o.cert.empty() != o.key.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    // Port 0 is exempt: each listener then gets a free port of its own.
    if (o.web && o.web->host == o.listen.host && o.web->port == o.listen.port && o.web->port != 0) {
        error = "--web and --listen name the same address and port";
        return false;
    }
    out = o;
    return true;
}

std::string SecurityRefusal(const Options& options, bool haveBridgePassword) {
    if (haveBridgePassword) return {};
    if (!IsLoopback(options.listen)) {
        return "listening on " + options.listen.text() +
               ", which is not a loopback address, needs VNC authentication: set MOVANI_BRIDGE_PASSWORD";
    }
    if (options.web && !IsLoopback(*options.web)) {
        return "serving the web page on " + options.web->text() +
               ", which is not a loopback address, needs VNC authentication: set MOVANI_BRIDGE_PASSWORD";
    }
    return {};
}

// The defaults are written out in this text, so a change to those in Options.h has to be repeated
// here.
std::string Usage() {
    return "usage: movani-bridge --controller HOST[:PORT] --user USER [--listen ADDR:PORT] [--web ADDR:PORT]\n"
           "                     [--view-only] [--record FILE] [--cert FILE --key FILE]\n"
           "Serves a management controller's console to VNC clients (RFB 3.8) and to a browser (noVNC).\n"
           "  --controller HOST[:PORT] the controller (port 5900 unless given)\n"
           "  --user USER              the controller's user; its password is MOVANI_PASSWORD, or the\n"
           "                           first line of standard input when that is not set\n"
           "  --listen ADDR:PORT       the VNC listener (default 127.0.0.1:5900; [::1]:5900 for IPv6);\n"
           "                           port 0 picks a free one and prints \"PORT n\" as the first line\n"
           "  --web ADDR:PORT          serves noVNC over HTTP there; its page connects by WebSockets to\n"
           "                           the VNC port (port 0: \"WEB n\" follows the PORT line)\n"
           "  --view-only              ignore the clients' keyboard and pointer\n"
           "  --record FILE            record the controller's video stream to FILE (movani-rec plays it)\n"
           "  --cert FILE --key FILE   TLS for WebSocket clients (wss)\n"
           "  --reconnect-delay MS     after a lost controller, the first wait before logging in again\n"
           "                           (default 1000), doubled for every further attempt up to\n"
           "  --reconnect-max MS       (default 30000)\n"
           "  --version, --help\n"
           "A listener on an address that is not loopback needs VNC authentication with the password in\n"
           "MOVANI_BRIDGE_PASSWORD (VNC authentication compares its first 8 characters). Passwords are\n"
           "never taken from the command line, printed or logged.\n";
}

}  // namespace bridge
