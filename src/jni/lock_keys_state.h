// The lock-key logic over the library's own lock words and the active LEDs.
#pragma once
#include "input/LockKeys.h"

lockkeys::LockKeys LibraryLockKeys();
