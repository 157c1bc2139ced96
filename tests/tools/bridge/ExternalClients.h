// Programs of other makers as the bridge's clients: a headless Chromium
// driven over its DevTools pipe, an X server without a screen, and where
// each is found.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "imageio/Png.h"

// The program's path on PATH, or empty.
std::string FindProgram(const std::string& name);

// A child process, ended (SIGTERM, then SIGKILL) when the object goes.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // `keep` are descriptors of this process that the child gets as 3, 4, ...
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::vector<int> keep = {});
    pid_t pid() const { return pid_; }
    void end();

private:
    pid_t pid_ = -1;
};

// Chromium, headless, over --remote-debugging-pipe: one page.
class Browser {
public:
    ~Browser();
    // `insecure`: certificates nobody signed are taken (a test's own).
    bool start(std::string& error, bool insecure = false);
    bool open(const std::string& url, std::string& error);
    // Runs `expression` in the page; its value as a JSON text (strings quoted).
    bool evaluate(const std::string& expression, std::string& value, std::string& error);
    // A key pressed and released, as the DevTools Input domain types it.
    bool typeKey(const std::string& key, const std::string& code, int keyCode);
    bool screenshot(const std::string& path);

private:
    bool call(const std::string& method, const std::string& params, std::string& result, bool onPage = true);
    Child process_;
    int toChrome_ = -1;
    int fromChrome_ = -1;
    int nextId_ = 1;
    std::string sessionId_;
    std::string pending_;
    std::string profile_;
};

// The top-left `w` x `h` pixels of the X display's root window as 0xRRGGBB.
bool GrabRoot(const std::string& display, int w, int h, std::vector<uint32_t>& pixels);

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath);

// A JSON string's value after "name": in `json` (no unescaping but \" and \\).
std::string JsonString(const std::string& json, const std::string& name);
// Base64 to bytes.
std::vector<uint8_t> FromBase64(const std::string& text);
bool PngFromBytes(const std::vector<uint8_t>& png, imageio::RgbImage& image);
