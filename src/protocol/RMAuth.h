// Interfaces declared for controllers with these services; nothing makes or calls them yet.
#pragma once

class RMAuth {
public:
    virtual ~RMAuth() = default;
    virtual int AuthenticateUser(char*) { return 1; }
};
