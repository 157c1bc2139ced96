// Counts the bytes that live through the global operator new of this binary,
// and the highest count since the last ResetPeak().
#pragma once
#include <cstddef>

namespace allocation_counter {

size_t Live();
size_t Peak();
void ResetPeak();

}  // namespace allocation_counter
