// Passwords from the environment or standard input, never the command line.
// A value taken from the environment is wiped there too, so that it is not
// in /proc/PID/environ (ps e) for the bridge's whole life.
#pragma once
#include <string>

namespace bridge {

// The value of `name`, or false when it is not set.
bool TakeSetting(const char* name, std::string& value);
// One line of standard input without its line end (no echo on a terminal);
// false at the end of input.
bool ReadSecretLine(const char* prompt, std::string& value);
void Wipe(std::string& s);

}  // namespace bridge
