/*
 * Drives a headless Chromium as a child process through two pipes of DevTools messages, and holds
 * the helpers the bridge tests need around it: PATH lookup, PNG decoding, X screen grabs and a
 * throwaway certificate. Browser owns the Child and must be started, then opened; open stores the
 * session id with which evaluate, typeKey and screenshot reach the page. They go through call,
 * which sends one message and reads until the answer with the same id arrives. Answers are taken
 * apart by text search, not by a JSON parser.
 */
#include "ExternalClients.h"

#include <X11/Xlib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

// The first executable match in PATH order wins. Empty entries are skipped, and an unset PATH
// falls back to the two usual directories.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "<=" a trailing colon is handled as one last empty entry: for "/bin:" start becomes 5,
    // equal to the size, and the loop ends there.
    while (start <= p.size()) {
        const size_t colon = p.find(':', start);
        const std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string file = dir + "/" + name;
        if (!dir.empty() && access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

Child::~Child() { end(); }

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::vector<int> keep) {
    pid_ = fork();
    if (pid_ == 0) {
        // Makes the child the leader of a new process group, which is what lets end() signal its
        // helpers through the negative pid.
        setpgid(0, 0);
        // The kept descriptors become 3, 4, ...; everything else of ours stays behind.
        std::vector<int> moved;
        // Copies go to 100 and above first, so that filling 3, 4, ... cannot overwrite a
        // descriptor still to be moved. With keep {4, 3}, a direct dup2(4, 3) would destroy the
        // old 3.
        for (int fd : keep) moved.push_back(fcntl(fd, F_DUPFD, 100));
        // dup2 does not carry over the close-on-exec flag, so these numbers survive execv although
        // the pipes were made with O_CLOEXEC.
        for (size_t i = 0; i < moved.size(); ++i) dup2(moved[i], 3 + static_cast<int>(i));
        // Also closes the copies at 100 and above. With two descriptors kept, the loop runs from 5
        // to 1023.
        for (int fd = 3 + static_cast<int>(moved.size()); fd < 1024; ++fd) close(fd);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // Closed unless it landed on a standard descriptor or on one of the kept numbers.
        if (devNull > 2 && devNull >= 3 + static_cast<int>(moved.size())) close(devNull);
        // putenv stores the pointer itself, so the text must outlive this loop; strdup gives it
        // its own memory. The entries add to the inherited environment and do not replace it.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        // execv does not search PATH, so argv[0] has to be a path, such as the one FindProgram
        // returns.
        execv(a[0], a.data());
        // Reached when execv failed. _exit avoids running the parent's exit handlers and flushing
        // its buffered output a second time.
        _exit(127);
    }
    // True means that the fork worked. A program that could not be executed shows up later, as a
    // child that has exited with 127.
    return pid_ > 0;
}

// Allows 100 waits of 20 ms, about two seconds, for a clean exit before SIGKILL. Resetting pid_
// makes a second call do nothing, which matters because ~Browser calls this and ~Child calls it
// again.
void Child::end() {
    if (pid_ <= 0) return;
    // Its own process group: the browser's helper processes go with it.
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(20000);
    }
    kill(-pid_, SIGKILL);
    // This wait blocks, so the killed child is reaped and leaves no zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

Browser::~Browser() {
    // Chromium must be gone before its profile is deleted, or it could write files back into the
    // directory.
    process_.end();
    if (toChrome_ >= 0) close(toChrome_);
    if (fromChrome_ >= 0) close(fromChrome_);
    if (!profile_.empty()) {
        const std::string cmd = "rm -rf '" + profile_ + "'";
        (void)!std::system(cmd.c_str());
    }
}

bool Browser::start(std::string& error, bool insecure) {
    const std::string chromium = FindProgram("chromium");
    if (chromium.empty()) {
        error = "chromium is not installed";
        return false;
    }
    char dir[] = "/tmp/movani-chromium-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    profile_ = dir;
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other programs the test starts; Child::start gives
    // Chromium its own copies without the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    // Chromium reads its commands from descriptor 3 and answers on 4.
    if (!process_.start({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                         "--disable-extensions", "--remote-debugging-pipe", "--user-data-dir=" + profile_,
                         "--window-size=1100,850", insecure ? "--ignore-certificate-errors" : "--no-default-browser-check",
                         "about:blank"},
                        {}, {in[0], out[1]})) {
        error = "chromium did not start";
        return false;
    }
    // With the child's ends closed here, Chromium holds the writing end of the answers, and read()
    // reports end of file once it has exited.
    close(in[0]);
    close(out[1]);
    toChrome_ = in[1];
    fromChrome_ = out[0];
    return true;
}

// Fails on a short write, a closed pipe, 30 seconds without the answer, or an answer that carries
// an error; in the last case result holds that answer for the caller's message.
bool Browser::call(const std::string& method, const std::string& params, std::string& result, bool onPage) {
    // Ids are not reused, so a late answer to a call that timed out cannot pass for the answer to
    // a later one.
    const int id = nextId_++;
    std::string msg = "{\"id\":" + std::to_string(id) + ",";
    // The session id routes a command to the attached page. open() passes onPage false because its
    // commands are for the browser itself.
    if (onPage && !sessionId_.empty()) msg += "\"sessionId\":\"" + sessionId_ + "\",";
    msg += "\"method\":\"" + method + "\",\"params\":" + params + "}";
    // A NUL byte ends each message on the pipe, in both directions.
    msg += '\0';
    if (write(toChrome_, msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) return false;
    // The comma keeps id 1 from matching an answer to id 12. Messages that do not start this way,
    // such as events, are dropped below.
    const std::string want = "{\"id\":" + std::to_string(id) + ",";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        size_t nul;
        // One read may bring several messages or a part of one; an unfinished rest stays in
        // pending_ for the next read or the next call.
        while ((nul = pending_.find('\0')) != std::string::npos) {
            std::string one = pending_.substr(0, nul);
            pending_.erase(0, nul + 1);
            if (one.rfind(want, 0) == 0) {
                result = std::move(one);
                return result.find("\"error\":") == std::string::npos;
            }
        }
        // Worked out anew in each round, so a steady stream of events cannot stretch the 30
        // seconds.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fromChrome_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[65536];
        const ssize_t n = read(fromChrome_, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

// Creates the page, then attaches to it; "flatten" lets later messages carry the session id at
// their top level. It does not wait for the page to load, so callers poll. The URL goes into the
// JSON unescaped and must hold no quote or backslash.
bool Browser::open(const std::string& url, std::string& error) {
    std::string r;
    if (!call("Target.createTarget", "{\"url\":\"" + url + "\"}", r, false)) {
        error = "cannot open " + url + ": " + r;
        return false;
    }
    const std::string target = JsonString(r, "targetId");
    if (!call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}", r, false)) {
        error = "cannot attach to the page: " + r;
        return false;
    }
    sessionId_ = JsonString(r, "sessionId");
    return !sessionId_.empty();
}

// Quotes and backslashes are escaped but line breaks are not, so the expression must be a single
// line. A string result comes back in value; a number or boolean leaves it empty, so scripts
// should return strings.
bool Browser::evaluate(const std::string& expression, std::string& value, std::string& error) {
    std::string escaped;
    for (char c : expression) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    std::string r;
    if (!call("Runtime.evaluate", "{\"expression\":\"" + escaped + "\",\"returnByValue\":true}", r)) {
        error = r;
        return false;
    }
    value = JsonString(r, "value");
    return true;
}

bool Browser::typeKey(const std::string& key, const std::string& code, int keyCode) {
    std::string r;
    const std::string common = "\"key\":\"" + key + "\",\"code\":\"" + code +
                               "\",\"windowsVirtualKeyCode\":" + std::to_string(keyCode) +
                               ",\"nativeVirtualKeyCode\":" + std::to_string(keyCode);
    // A one-character key also carries the text it enters; a named key such as "Enter" goes
    // without.
    const std::string text = key.size() == 1 ? ",\"text\":\"" + key + "\"" : "";
    return call("Input.dispatchKeyEvent", "{\"type\":\"keyDown\"," + common + text + "}", r) &&
           call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"," + common + "}", r);
}

bool Browser::screenshot(const std::string& path) {
    std::string r;
    if (!call("Page.captureScreenshot", "{\"format\":\"png\"}", r)) return false;
    const std::vector<uint8_t> png = FromBase64(JsonString(r, "data"));
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return !png.empty() && f.good();
}

// Finds the first "name":" at any depth, so a name that occurs twice gives the earlier value. A
// name that is absent, or whose value is not a string, gives an empty result.
std::string JsonString(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = json.find(key);
    if (at == std::string::npos) return {};
    std::string out;
    for (size_t i = at + key.size(); i < json.size(); ++i) {
        // Drops the backslash and keeps the next character as it is, so an escaped quote does not
        // end the value; \n would come out as a plain n.
        if (json[i] == '\\' && i + 1 < json.size()) {
            out += json[++i];
            continue;
        }
        if (json[i] == '"') break;
        out += json[i];
    }
    return out;
}

// Collects six bits per character and emits a byte whenever eight are there. "TQ==" gives 19 and
// 16, so acc is 19 * 64 + 16 = 1232 with 12 bits; shifted right by 4 that is 77, the letter M. The
// four bits left over are dropped, and characters outside the alphabet, "=" included, are skipped.
std::vector<uint8_t> FromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

// ReadPng takes a path, so the bytes pass through a temporary file, which is removed whether or
// not decoding worked.
bool PngFromBytes(const std::vector<uint8_t>& png, imageio::RgbImage& image) {
    char path[] = "/tmp/movani-png-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const bool wrote = write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
    close(fd);
    const bool ok = wrote && imageio::ReadPng(path, image);
    unlink(path);
    return ok;
}

bool GrabRoot(const std::string& display, int w, int h, std::vector<uint32_t>& pixels) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr) return false;
    // The area must lie inside the root window; otherwise the X server answers with an error, and
    // Xlib's default handler ends the process.
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    bool ok = img != nullptr;
    if (ok) {
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // The mask drops what lies above the 24 colour bits. Pixel values are not converted, so
        // the result is 0xRRGGBB on a display whose visual has red in the high byte.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
        XDestroyImage(img);
    }
    XCloseDisplay(dpy);
    return ok;
}

bool MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    bool ok = key != nullptr && cert != nullptr;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago, which tolerates a small clock difference, until a day from now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name and the signature is made with the certificate's
        // own key, which is what makes it self-signed.
        X509_set_issuer_name(cert, name);
        // X509_sign returns the signature's size, or 0 on failure.
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    FILE* c = ok ? std::fopen(certPath.c_str(), "w") : nullptr;
    FILE* k = ok ? std::fopen(keyPath.c_str(), "w") : nullptr;
    // No cipher and no passphrase are given, so the key is written unencrypted and can be loaded
    // without a prompt.
    ok = c != nullptr && k != nullptr && PEM_write_X509(c, cert) == 1 &&
         PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c != nullptr) std::fclose(c);
    if (k != nullptr) std::fclose(k);
    // Both free functions accept null, so this also serves the path where creating one of them
    // failed. The certificate holds its own reference to the public key, so key is released
    // separately.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}
