// The one constant table behind the keyboard's three translation maps.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <span>

enum class KeymapKind : uint8_t {
    Char,  // virtual-key code -> character code; the extended flag is not used
    Key,   // virtual-key code (+256 extended) -> X keysym
    Scan,  // PC scan code set 1 (+256 with the E0 prefix) -> controller special-key value
};

struct KeymapEntry {
    KeymapKind map;
    uint32_t value;
    uint8_t code;
    bool extended;
};

// Offset that marks an extended key (or an E0-prefixed scan code) in a map key.
inline constexpr int32_t kExtendedKeyOffset = 256;

inline constexpr size_t kKeymapTableSize = 162;
extern const std::array<KeymapEntry, kKeymapTableSize> kKeymapTable;

using KeyTranslationMap = std::map<int32_t, uint32_t>;

// Adds every entry of `table` to its map; when a key occurs again the first
// entry for it stays.
void FillKeymaps(std::span<const KeymapEntry> table, KeyTranslationMap& charMap, KeyTranslationMap& keyMap,
                 KeyTranslationMap& scanMap);
