/*
 * Base for privilege handling whose defaults do nothing and return true, so a subclass overrides
 * only what it handles.
 */
#pragma once

class RMProtocol;

class RMPrivilege {
public:
    explicit RMPrivilege(RMProtocol* p) : protocol(p) {}
    virtual ~RMPrivilege() = default;
    RMPrivilege(const RMPrivilege&) = delete;
    RMPrivilege& operator=(const RMPrivilege&) = delete;

    virtual bool ProcPrivilegeInfo() { return true; }
    virtual bool ExePrivilegeCtrl() { return true; }
    virtual bool SendKickRequest(int, unsigned char*) { return true; }
    virtual bool ViewerConfig(int, unsigned char*) { return true; }

    /* Not owned: the destructor leaves it alone. */
    RMProtocol* protocol;
};
