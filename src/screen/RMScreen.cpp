/*
 * Owns the block array behind info.updates for the screen's lifetime.
 */
#include "screen/RMScreen.h"

RMScreen::RMScreen(RMProtocol* p) : protocol(p) { info.updates.blocks = new UpdateBlock[kUpdateBlockCapacity]; }

RMScreen::~RMScreen() { delete[] info.updates.blocks; }
