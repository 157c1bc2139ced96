// The bridge's command line, the addresses in it, and the rule that decides
// whether a listener needs VNC authentication.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

inline constexpr int kDefaultControllerPort = 5900;
inline constexpr int kDefaultListenPort = 5900;
inline constexpr const char* kDefaultListenAddress = "127.0.0.1";

// HOST[:PORT], [IPV6]:PORT or a bare IPv6 address (no port then).
struct Endpoint {
    std::string host;
    int port = 0;
    bool ipv6 = false;
    std::string text() const;
};

struct Options {
    Endpoint controller;
    std::string user;
    Endpoint listen{kDefaultListenAddress, kDefaultListenPort, false};
    std::optional<Endpoint> web;
    bool viewOnly = false;
    std::string record;
    std::string cert;
    std::string key;
    // The back-off after a lost controller: the first wait, doubled up to the maximum.
    int reconnectDelayMs = 1000;
    int reconnectMaxMs = 30000;
    bool help = false;
    bool version = false;
};

// `requirePort`: the text must name a port (listen addresses); otherwise
// `defaultPort` stands in. Ports are 0..65535; 0 only when `allowZero`.
bool ParseEndpoint(std::string_view text, int defaultPort, bool requirePort, bool allowZero, Endpoint& out,
                   std::string& error);

// A numeric IPv4 or IPv6 address, as a listener binds it.
bool IsNumericAddress(const Endpoint& e);
// 127.0.0.0/8 or ::1 (also as ::ffff:127.x.y.z).
bool IsLoopback(const Endpoint& e);

// False with `error` set for anything that is not a valid command line.
bool ParseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error);

// Why the bridge may not start with these options and a bridge password
// present or not; empty when it may.
std::string SecurityRefusal(const Options& options, bool haveBridgePassword);

std::string Usage();

}  // namespace bridge
