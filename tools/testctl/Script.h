// What a scripted controller does on its side of one connection: bytes to
// send, bytes to wait for (recorded under a label), pauses and a close.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testctl {

using Bytes = std::vector<uint8_t>;

struct Step {
    enum class Kind { Send, Expect, Sleep, Close, Hold, Mark };
    Kind kind;
    Bytes bytes;         // Send
    size_t count = 0;    // Expect: bytes to wait for
    std::string label;   // Expect, Mark
    int ms = 0;          // Sleep
};

// Appends big-endian numbers and raw bytes to a message under construction.
class MessageBuilder {
public:
    MessageBuilder& u8(uint32_t v);
    MessageBuilder& be16(uint32_t v);
    MessageBuilder& be32(uint32_t v);
    MessageBuilder& bytes(const Bytes& b);
    MessageBuilder& text(const std::string& s);
    MessageBuilder& zeros(size_t n);
    const Bytes& data() const { return data_; }
    operator Bytes() const { return data_; }

private:
    Bytes data_;
};

struct ServerInit {
    uint32_t sessionId = 1;
    uint8_t config[4] = {0, 0, 0, 0};
    std::string name = "movani test";
    uint16_t width = 1024;
    uint16_t height = 768;
};

class Script {
public:
    Script& send(const Bytes& bytes);
    Script& expect(size_t count, std::string label);
    Script& sleep(int ms);
    // Closes the connection at this point; later steps are not run.
    Script& close();
    // Keeps the connection open, recording, until the client closes it or
    // the controller is stopped.
    Script& hold();

    // The version and security exchange; the client's answers are recorded
    // as "version" and "security".
    Script& handshake(const std::string& version = "RFB 003.008\n", const Bytes& securityTypes = {1});
    // Challenge, credentials ("credentials"), result 0, client init
    // ("clientinit") and the server initialisation.
    Script& loginOk(const ServerInit& init = {});
    Script& loginRefused(const std::string& reason);

    const std::vector<Step>& steps() const { return steps_; }

    // Parses the text form, one step per line (see movani-testctl --help).
    static bool Parse(const std::string& text, Script& out, std::string& error);

    static Bytes ServerInitMessage(const ServerInit& init);

private:
    std::vector<Step> steps_;
};

Bytes FromHex(const std::string& hex, bool* ok = nullptr);
std::string ToHex(const Bytes& bytes);

}  // namespace testctl
