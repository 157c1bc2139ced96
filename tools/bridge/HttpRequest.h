// The one piece of a browser's request the bridge reads itself: the request
// line of a GET for one of noVNC's files, and the file it names under the
// served folder. Everything else is refused.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr size_t kMaxRequestBytes = 8192;

struct HttpRequest {
    std::string method;
    // Percent-decoded, without the query; always starts with '/'.
    std::string path;
};

enum class HttpParse { Incomplete, Ok, Bad, NotAllowed };

// Parses `head` (what arrived so far). Incomplete until the blank line that
// ends the header; Bad for anything malformed or longer than kMaxRequestBytes;
// NotAllowed for a method other than GET or HEAD.
HttpParse ParseHttpRequest(std::string_view head, HttpRequest& out);

// The file a request path names under `root`, or empty when it names none a
// browser may have: no "..", no hidden names, no backslashes or NULs;
// "/" is the noVNC page.
std::string FileOfPath(const std::string& root, const std::string& path);

// The Content-Type of a file by its name.
const char* ContentTypeOf(std::string_view file);

}  // namespace bridge
