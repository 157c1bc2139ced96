/*
 * Reads the head of an HTTP request, maps its path to a file below a root directory and names the
 * content type by extension. The parser decodes the path, so the checks on its segments are meant
 * for the text after decoding. No state is kept: while the head is incomplete, the caller has to
 * come back with the whole text so far.
 */
#include "bridge/HttpRequest.h"

#include <cctype>

namespace bridge {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each escape is decoded once: %41 gives A, and %2541 gives %41. On failure out may hold the part
// decoded so far.
bool Decode(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must exist, so "%4" at the end is refused.
        if (i + 2 >= in.size()) return false;
        const int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

// out is written only when the result is Ok.
HttpParse ParseHttpRequest(std::string_view head, HttpRequest& out) {
    const size_t end = head.find("\r\n\r\n");
    const size_t endBare = head.find("\n\n");
    if (end == std::string_view::npos && endBare == std::string_view::npos) {
        return head.size() >= kMaxRequestBytes ? HttpParse::Bad : HttpParse::Incomplete;
    }
    // npos is the largest value, so min picks the blank line that was found, or the earlier of
    // two.
    if (std::min(end, endBare) >= kMaxRequestBytes) return HttpParse::Bad;
    const size_t lineEnd = head.find('\n');
    std::string_view line = head.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t s1 = line.find(' ');
    if (s1 == std::string_view::npos || s1 == 0) return HttpParse::Bad;
    const size_t s2 = line.find(' ', s1 + 1);
    if (s2 == std::string_view::npos || s2 == s1 + 1) return HttpParse::Bad;
    const std::string_view method = line.substr(0, s1);
    const std::string_view target = line.substr(s1 + 1, s2 - s1 - 1);
    // Takes the rest of the line, so a third space makes the version mismatch.
    const std::string_view version = line.substr(s2 + 1);
    if (version != "HTTP/1.0" && version != "HTTP/1.1") return HttpParse::Bad;
    for (char c : method) {
        if (!std::isupper(static_cast<unsigned char>(c))) return HttpParse::Bad;
    }
    if (target.empty() || target.front() != '/') return HttpParse::Bad;
    for (char c : target) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return HttpParse::Bad;
    }
    // The query is cut off before decoding, so an encoded %3F stays part of the name.
    const std::string_view pathPart = target.substr(0, target.find_first_of("?#"));
    HttpRequest r;
    r.method = std::string(method);
    if (!Decode(pathPart, r.path)) return HttpParse::Bad;
    // Checked last, so a malformed POST is Bad and only a well-formed one NotAllowed.
    if (r.method != "GET" && r.method != "HEAD") return HttpParse::NotAllowed;
    out = r;
    return HttpParse::Ok;
}

// An empty result means the path is refused; otherwise it is appended to root unchanged.
std::string FileOfPath(const std::string& root, const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    if (path == "/") return root + "/vnc.html";
    size_t start = 1;
    // The <= lets "/app/" reach its empty last segment, which is then refused.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view segment =
            std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // No empty segments, no parent or hidden names.
        if (segment.empty() || segment.front() == '.') return {};
        for (char c : segment) {
            if (c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return {};
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return root + path;
}

const char* ContentTypeOf(std::string_view file) {
    const size_t dot = file.rfind('.');
    // The comparison is case-sensitive, so "PNG" gets the general type, as does a name without a
    // dot.
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : file.substr(dot + 1);
    struct Type {
        const char* ext;
        const char* type;
    };
    static constexpr Type kTypes[] = {
        {"html", "text/html; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},   {"svg", "image/svg+xml"},
        {"png", "image/png"},                 {"ico", "image/x-icon"},
        {"json", "application/json"},         {"ogg", "audio/ogg"},
        {"mp3", "audio/mpeg"},                {"woff", "font/woff"},
        {"woff2", "font/woff2"},              {"ttf", "font/ttf"},
    };
    for (const Type& t : kTypes) {
        if (ext == t.ext) return t.type;
    }
    return "application/octet-stream";
}

}  // namespace bridge
