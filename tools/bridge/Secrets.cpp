/*
 * Reads secrets from the environment or standard input and overwrites buffers that held them.
 */
#include "bridge/Secrets.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bridge {

void Wipe(std::string& s) {
    // volatile keeps the compiler from dropping writes to a string that is cleared right after.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

bool TakeSetting(const char* name, std::string& value) {
    char* v = std::getenv(name);
    if (v == nullptr) return false;
    value = v;
    // The copy above must come first. The characters are overwritten in place because unsetenv
    // removes the variable without erasing its text.
    volatile char* p = v;
    for (size_t i = 0; p[i] != '\0'; ++i) p[i] = 'x';
    unsetenv(name);
    return true;
}

bool ReadSecretLine(const char* prompt, std::string& value) {
    const bool tty = isatty(STDIN_FILENO) == 1;
    termios old{};
    if (tty && tcgetattr(STDIN_FILENO, &old) == 0) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
    }
    value.clear();
    bool got = false;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        // An empty line returns true with an empty value; only input that ends before any
        // character returns false.
        got = true;
        if (c == '\n') break;
        value += static_cast<char>(c);
    }
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fprintf(stderr, "\n");
    }
    return got;
}

}  // namespace bridge
