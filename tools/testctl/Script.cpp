/*
 * Builds the step list that a controller plays, either through chained calls or from text with one
 * step per line. Parse goes through the same adding methods as C++ callers, so both ways give the
 * same steps. The handshake and login helpers expand into plain Send and Expect steps, so the
 * player needs no knowledge of them. MessageBuilder lays out the bytes of the protocol messages,
 * and nothing is sent or checked against a client here.
 */
#include "testctl/Script.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testctl {

// Keeps only the low 8 bits, which be16 and be32 rely on: be16(1024) passes 4 and then 1024,
// giving the bytes 04 00.
MessageBuilder& MessageBuilder::u8(uint32_t v) {
    data_.push_back(static_cast<uint8_t>(v));
    return *this;
}
MessageBuilder& MessageBuilder::be16(uint32_t v) { return u8(v >> 8).u8(v); }
MessageBuilder& MessageBuilder::be32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
MessageBuilder& MessageBuilder::bytes(const Bytes& b) {
    data_.insert(data_.end(), b.begin(), b.end());
    return *this;
}
MessageBuilder& MessageBuilder::text(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
}
MessageBuilder& MessageBuilder::zeros(size_t n) {
    data_.insert(data_.end(), n, 0);
    return *this;
}

Script& Script::send(const Bytes& bytes) {
    // The values follow the field order of Step: kind, bytes, count, label, ms. Those a kind does
    // not use stay empty or 0.
    steps_.push_back({Step::Kind::Send, bytes, 0, {}, 0});
    return *this;
}
Script& Script::expect(size_t count, std::string label) {
    steps_.push_back({Step::Kind::Expect, {}, count, std::move(label), 0});
    return *this;
}
Script& Script::sleep(int ms) {
    steps_.push_back({Step::Kind::Sleep, {}, 0, {}, ms});
    return *this;
}
Script& Script::close() {
    steps_.push_back({Step::Kind::Close, {}, 0, {}, 0});
    return *this;
}
Script& Script::hold() {
    steps_.push_back({Step::Kind::Hold, {}, 0, {}, 0});
    return *this;
}

// The client's version is expected to be as long as the one sent, 12 bytes for the default. The
// number of security types goes out as one byte before the list, so the list may hold at most 255;
// the client answers with the one byte it chose.
Script& Script::handshake(const std::string& version, const Bytes& securityTypes) {
    send(MessageBuilder().text(version));
    expect(version.size(), "version");
    send(MessageBuilder().u8(static_cast<uint32_t>(securityTypes.size())).bytes(securityTypes));
    return expect(1, "security");
}

Bytes Script::ServerInitMessage(const ServerInit& init) {
    MessageBuilder m;
    m.be16(init.width).be16(init.height);
    // The RFB pixel format, 16 bytes: 32 bits per pixel, depth 24, little-endian, true colour, a
    // maximum of 255 per colour, red, green and blue shifted by 16, 8 and 0, then padding.
    m.u8(32).u8(24).u8(0).u8(1).be16(255).be16(255).be16(255).u8(16).u8(8).u8(0).zeros(3);
    // The length counts bytes, and no terminator follows. With the 11-byte default name the whole
    // message has 4 + 16 + 4 + 11 + 12 = 47 bytes.
    m.be32(static_cast<uint32_t>(init.name.size())).text(init.name);
    m.be32(0);  // vendor field
    m.be32(init.sessionId);
    for (uint8_t b : init.config) m.u8(b);
    return m;
}

// Each Expect holds back the next Send until the client has answered or the wait has ended, so the
// result does not overtake the credentials, nor the server initialisation the client's one byte.
Script& Script::loginOk(const ServerInit& init) {
    send(Bytes(24, 0));
    expect(48, "credentials");
    send(MessageBuilder().be32(0));
    expect(1, "clientinit");
    return send(ServerInitMessage(init));
}

// Same as loginOk up to the credentials. The result is then 1, followed by the reason with its
// length in front; no client init is expected, and the connection stays open unless a close step
// is added.
Script& Script::loginRefused(const std::string& reason) {
    send(Bytes(24, 0));
    expect(48, "credentials");
    return send(MessageBuilder().be32(1).be32(static_cast<uint32_t>(reason.size())).text(reason));
}

// Digits are paired across separators, so "4 a" is the single byte 4a. A bad character or an odd
// last digit clears ok but does not stop the reading: "4a:F" returns 4a and reports false. A
// caller that passes no ok gets the bytes without that warning.
Bytes FromHex(const std::string& hex, bool* ok) {
    Bytes out;
    int nibble = -1;
    bool good = true;
    for (char ch : hex) {
        // isspace is undefined for negative values, which a plain char above 127 may have, hence
        // the cast.
        if (std::isspace(static_cast<unsigned char>(ch)) || ch == ':' || ch == ',') continue;
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else {
            good = false;
            continue;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    if (nibble >= 0) good = false;
    if (ok != nullptr) *ok = good;
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

namespace {
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end is kept as it is. One before any character other than n, t
        // or 0 yields that character, so a doubled backslash gives a single one.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n == '0' ? '\0' : n);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}
}  // namespace

// Steps are appended to out as the lines are read, so after a failure it holds those from the
// lines before the bad one. Blank lines and lines starting with # are skipped but still counted,
// which keeps the number in the error right.
bool Script::Parse(const std::string& text, Script& out, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        std::string rest;
        std::getline(words, rest);
        // Removes just the one separating space, so send-text can send text that itself begins
        // with spaces.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (verb == "send") {
            bool ok = false;
            Bytes b = FromHex(rest, &ok);
            if (!ok) return fail("bad hex");
            out.send(b);
        } else if (verb == "send-update") {
            // X Y W H ENCODING CURSOR PAYLOAD: one framebuffer update of one
            // rectangle; the payload is hex, @FILE (its bytes) or - (none),
            // and its length field follows from it.
            std::istringstream a(rest);
            // X, Y, W, H, then encoding and cursor. The payload is read as one word, so hex bytes
            // may be separated by colons or commas but not by spaces.
            long v[6];
            std::string payloadWord;
            if (!(a >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> payloadWord))
                return fail("send-update needs X Y W H ENCODING CURSOR PAYLOAD");
            Bytes payload;
            if (payloadWord[0] == '@') {
                std::ifstream in(payloadWord.substr(1), std::ios::binary);
                if (!in) return fail("cannot read " + payloadWord.substr(1));
                payload.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            } else if (payloadWord != "-") {
                bool ok = false;
                payload = FromHex(payloadWord, &ok);
                if (!ok) return fail("bad hex");
            }
            MessageBuilder m;
            // Message type 0, a padding byte and a count of one rectangle. With its four 16-bit
            // and three 32-bit fields, 24 bytes come before the payload.
            m.u8(0).u8(0).be16(1);
            for (int i = 0; i < 4; ++i) m.be16(static_cast<uint32_t>(v[i]));
            // The cast keeps the bit pattern of a negative number: encoding -1 goes out as ff ff
            // ff ff.
            m.be32(static_cast<uint32_t>(v[4])).be32(static_cast<uint32_t>(v[5]));
            m.be32(static_cast<uint32_t>(payload.size())).bytes(payload);
            out.send(m);
        } else if (verb == "send-text") {
            std::string t = Unescape(rest);
            out.send(Bytes(t.begin(), t.end()));
        } else if (verb == "expect") {
            std::istringstream a(rest);
            size_t n = 0;
            std::string label;
            if (!(a >> n)) return fail("expect needs a count");
            a >> label;
            out.expect(n, label.empty() ? "expect" : label);
        } else if (verb == "sleep") {
            out.sleep(std::stoi(rest));
        } else if (verb == "close") {
            out.close();
        } else if (verb == "hold") {
            out.hold();
        } else if (verb == "handshake") {
            std::istringstream a(rest);
            std::string version = "RFB 003.008\n";
            Bytes types;
            std::string word;
            while (a >> word) {
                if (word.rfind("version=", 0) == 0) {
                    version = Unescape(word.substr(8));
                } else {
                    types.push_back(static_cast<uint8_t>(std::stoi(word)));
                }
            }
            // A handshake line without types offers type 1 alone.
            if (types.empty()) types.push_back(1);
            out.handshake(version, types);
        } else if (verb == "login-ok") {
            std::istringstream a(rest);
            ServerInit init;
            unsigned long id = 1;
            unsigned c[4] = {0, 0, 0, 0};
            // Values left off at the end keep their defaults: "login-ok 7 1 2" gives session 7 and
            // config 1, 2, 0, 0, and a bare "login-ok" gives session 1 with zeros.
            a >> id >> c[0] >> c[1] >> c[2] >> c[3];
            init.sessionId = static_cast<uint32_t>(id);
            for (int i = 0; i < 4; ++i) init.config[i] = static_cast<uint8_t>(c[i]);
            out.loginOk(init);
        } else if (verb == "login-refused") {
            out.loginRefused(Unescape(rest));
        } else {
            return fail("unknown step '" + verb + "'");
        }
    }
    return true;
}

}  // namespace testctl
