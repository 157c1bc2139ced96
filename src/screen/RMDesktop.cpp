#include "screen/RMDesktop.h"

// Built in this order; each constructor registers its object in the protocol.
// The destructor does not touch the protocol: the host may already have
// replaced the connection, and the next desktop registers over the old entries.
RMDesktop::RMDesktop(RMProtocol* p)
    : keyboard(std::make_unique<RFBKeyboard>(p)),
      mouse(std::make_unique<RFBMouse>(p)),
      screen(std::make_unique<RFBScreen>(p)),
      privilege(std::make_unique<RFBPrivilege>(p)) {}

RMDesktop::~RMDesktop() = default;
