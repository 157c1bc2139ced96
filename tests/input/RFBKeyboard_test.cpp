// The keyboard's translation maps and processVK.
#include <gtest/gtest.h>

#include <map>

#include "input/RFBKeyboard.h"
#include "input/keymap_table.h"
#include "protocol/RFBProtocol.h"

namespace {

using Map = std::map<int32_t, uint32_t>;
// Bit 8 of a map key marks an extended key, so one code can have two entries: 13 is Return and 13
// + 256 = 269 is the keypad Enter.
constexpr int32_t kExt = 256;

// The maps as their rules describe them, range by range.
Map expectedCharMap() {
    Map m{{32, 32}};
    for (int32_t c = 48; c <= 57; ++c) m[c] = static_cast<uint32_t>(c);
    for (int32_t c = 65; c <= 90; ++c) m[c] = static_cast<uint32_t>(c);
    const std::pair<int32_t, char> punct[] = {{186, ':'}, {187, '+'}, {188, ','},  {189, '_'},
                                              {190, '.'}, {191, '/'}, {192, '`'},  {219, '['},
                                              {220, '\\'}, {221, ']'}, {222, '"'}};
    for (auto [vk, ch] : punct) m[vk] = static_cast<uint32_t>(ch);
    return m;
}

Map expectedKeyMap() {
    Map m{{8, 0xFF08},          {9, 0xFF09},          {12, 0xFF0B},         {13, 0xFF0D},
          {13 + kExt, 0xFF8D},  {19, 0xFF13},         {27, 0xFF1B},         {3 + kExt, 0xFF6B},
          {41, 0xFF60},         {43, 0xFF62},         {44, 0xFF61},         {47, 0xFF6A},
          {45 + kExt, 0xFF63},  {46 + kExt, 0xFFFF},  {45, 0xFF9E},         {46, 0xFF9F},
          {111 + kExt, 0xFFAF}, {16, 0xFFE1},         {17, 0xFFE3},         {17 + kExt, 0xFFE4},
          {18, 0xFFE9},         {18 + kExt, 0xFFEA},  {91, 0xFFEB},         {92, 0xFFEC},
          {93, 0xFF67},         {25, 0xFF21},         {21, 0xFF2E}};
    // Navigation: the dedicated cluster (extended) and the keypad (not).
    const uint32_t cluster[] = {0xFF55, 0xFF56, 0xFF57, 0xFF50, 0xFF51, 0xFF52, 0xFF53, 0xFF54};
    // Both arrays follow the virtual-key codes 33 to 40. At i = 3, code 36 is Home: 0xFF50 with
    // the extended bit, 0xFF95 without it.
    const uint32_t keypad[] = {0xFF9A, 0xFF9B, 0xFF9C, 0xFF95, 0xFF96, 0xFF97, 0xFF98, 0xFF99};
    for (int32_t i = 0; i < 8; ++i) {
        m[33 + i + kExt] = cluster[i];
        m[33 + i] = keypad[i];
    }
    for (int32_t i = 0; i < 10; ++i) m[96 + i] = 0xFFB0 + static_cast<uint32_t>(i);  // KP_0..KP_9
    // Covers codes 106 to 110 only. Keypad divide, 111, is listed above with the extended bit, as
    // its plain form is not in the map.
    for (int32_t i = 0; i < 5; ++i) m[106 + i] = 0xFFAA + static_cast<uint32_t>(i);  // KP_Multiply..KP_Decimal
    // Ends at code 135 with 0xFFBE + 23 = 0xFFD5.
    for (int32_t i = 0; i < 24; ++i) m[112 + i] = 0xFFBE + static_cast<uint32_t>(i);  // F1..F24
    return m;
}

Map expectedScanMap() {
    Map m{{0x5E + kExt, 0x8181}, {0x5F + kExt, 0x8282}, {0x63 + kExt, 0x8383}};
    // Keyboard-page usages repeated in both bytes.
    const std::pair<int32_t, uint32_t> doubled[] = {{0x73, 0x87}, {0x70, 0x88}, {0x7D, 0x89}, {0x79, 0x8A},
                                                    {0x7B, 0x8B}, {0x5C, 0x8C}, {0xF2, 0x90}, {0xF1, 0x91},
                                                    {0x78, 0x92}, {0x77, 0x93}, {0x76, 0x94}};
    // Usage 0x87 is stored as 0x8787.
    for (auto [scan, usage] : doubled) m[scan] = usage << 8 | usage;
    const std::pair<int32_t, uint32_t> consumer[] = {
        {0x19, 0xB5},  {0x10, 0xB6},  {0x24, 0xB7},  {0x22, 0xCD},  {0x20, 0xE2},  {0x30, 0xE9},
        {0x2E, 0xEA},  {0x6D, 0x183}, {0x6C, 0x18A}, {0x21, 0x192}, {0x6B, 0x194}, {0x65, 0x221},
        {0x32, 0x223}, {0x6A, 0x224}, {0x69, 0x225}, {0x68, 0x226}, {0x67, 0x227}, {0x66, 0x22A}};
    // These are all extended and are stored as they are, since some, such as 0x192, need more than
    // one byte.
    for (auto [scan, usage] : consumer) m[scan + kExt] = usage;
    return m;
}

class Keyboard : public ::testing::Test {
protected:
    // Declared before the keyboard, which writes to the protocol on construction and again on
    // destruction, so the protocol has to be destroyed last.
    RFBProtocol protocol;
    RFBKeyboard keyboard{&protocol};
};

TEST_F(Keyboard, MapsHoldExactlyTheirTables) {
    EXPECT_EQ(keyboard.charMap, expectedCharMap());
    EXPECT_EQ(keyboard.keyMap, expectedKeyMap());
    EXPECT_EQ(keyboard.scanMap, expectedScanMap());
    // The counts guard the expected maps too: a code listed twice in an initializer above would be
    // dropped silently and leave the map one short.
    EXPECT_EQ(keyboard.charMap.size(), 48u);
    EXPECT_EQ(keyboard.keyMap.size(), 82u);
    EXPECT_EQ(keyboard.scanMap.size(), 32u);
}

TEST_F(Keyboard, RegistersInTheProtocolAndLeavesOnDestruction) {
    EXPECT_EQ(protocol.keyboard, &keyboard);
    {
        RFBKeyboard second(&protocol);
        EXPECT_EQ(protocol.keyboard, &second);
    }
    // Destroying the second keyboard clears the pointer and does not bring back the first, which
    // is still alive.
    EXPECT_EQ(protocol.keyboard, nullptr);
}

TEST(KeymapFill, FirstEntryForAKeyStaysAndCharMapIgnoresTheFlag) {
    // An entry holds the kind, the value, the code and the extended flag. Key and Scan entries are
    // stored under code plus 256 when the flag is set, so 0x3333 does not collide with 0x1111,
    // while both Char entries land on 65.
    const KeymapEntry table[] = {
        {KeymapKind::Key, 0x1111, 13, false}, {KeymapKind::Key, 0x2222, 13, false},
        {KeymapKind::Key, 0x3333, 13, true},  {KeymapKind::Char, 0x41, 65, true},
        {KeymapKind::Char, 0x61, 65, false},  {KeymapKind::Scan, 0xCD, 0x22, true},
        {KeymapKind::Scan, 0xEE, 0x22, true},
    };
    Map c, k, s;
    FillKeymaps(table, c, k, s);
    EXPECT_EQ(c, (Map{{65, 0x41}}));
    EXPECT_EQ(k, (Map{{13, 0x1111}, {13 + kExt, 0x3333}}));
    EXPECT_EQ(s, (Map{{0x22 + kExt, 0xCD}}));
}

struct VkCase {
    const char* name;
    KeyInfo_t info;
    int expected;
};

// Lock states default to off, so a case names them only where they matter.
KeyInfo_t key(int32_t vk, int32_t scan, int32_t extended, int32_t down, int16_t num = 0, int16_t caps = 0,
              int16_t scroll = 0) {
    return {vk, scan, extended, down, num, caps, scroll};
}

// The rows pin the lookup order: a lock key's release first, then the character and key maps, the
// key map again with bit 8 inverted, and last the scan map. F24 shows that the key map wins over
// the scan map, as its scan code 0x76 has an entry there too. Pause with the flag looks up 19 +
// 256, finds nothing, then finds 19 and gives 0xFF13. A code found nowhere gives 0. Only lock keys
// depend on the key going up; the digit row is a release and still translates.
TEST_F(Keyboard, ProcessVKTranslatesThroughItsMaps) {
    const VkCase cases[] = {
        // Lock keys on release, judged on the virtual-key code alone.
        {"caps release, on", key(20, 0x3A, 0, 0, 0, 1), 0x2FFE5},
        {"caps release, off", key(20, 0x3A, 0, 0), 0x2FFE6},
        {"caps release, extended", key(20, 0x3A, 1, 0, 0, 1), 0x2FFE5},
        {"caps press falls through to the maps", key(20, 0x3A, 0, 1, 0, 1), 0},
        {"num release, on", key(144, 0x45, 0, 0, 1), 0x2FF7F},
        {"num release, off", key(144, 0x45, 0, 0), 0x2FF80},
        {"scroll release, on", key(145, 0x46, 0, 0, 0, 0, 1), 0x2FF14},
        {"scroll release, off", key(145, 0x46, 0, 0), 0x2FF15},
        // Character map.
        {"letter", key(65, 0x1E, 0, 1), 65},
        {"digit", key(55, 0x08, 0, 0), 55},
        {"space", key(32, 0x39, 0, 1), 32},
        {"oem quote", key(222, 0x28, 0, 1), 34},
        {"oem 1", key(186, 0x27, 0, 1), 58},
        // Key map, both extended states.
        {"keypad home", key(36, 0x47, 0, 1), 0xFF95},
        {"cluster home", key(36, 0x47, 1, 1), 0xFF50},
        {"return", key(13, 0x1C, 0, 1), 0xFF0D},
        {"keypad enter", key(13, 0x1C, 1, 1), 0xFF8D},
        {"delete keeps all 16 bits", key(46, 0x53, 1, 1), 0xFFFF},
        {"F24", key(135, 0x76, 0, 1), 0xFFD5},
        {"only the low byte of the flag counts", key(36, 0x47, 0x100, 1), 0xFF95},
        // Key map, found with bit 8 inverted.
        {"keypad divide without the flag", key(111, 0x35, 0, 1), 0xFFAF},
        {"pause with the flag", key(19, 0x45, 1, 1), 0xFF13},
        {"break without the flag", key(3, 0x46, 0, 1), 0xFF6B},
        // Scan-code map.
        {"extended letter goes to the scan map", key(65, 0x1E, 1, 1), 0},
        {"play/pause", key(0, 0x22, 1, 1), 0xCD},
        {"calculator keeps its high byte", key(0, 0x21, 1, 1), 0x192},
        {"power down", key(0, 0x5E, 1, 1), 0x8181},
        {"international1", key(0, 0x73, 0, 1), 0x8787},
        {"play/pause needs the E0 prefix", key(0, 0x22, 0, 1), 0},
        // Nothing known.
        {"unknown code", key(7, 0x7F, 0, 1), 0},
        {"huge codes wrap instead of overflowing", key(0x7FFFFFFF, 0x7FFFFFFF, 1, 1), 0},
    };
    // Checks without stopping, so one run lists every row that fails.
    for (const VkCase& c : cases) EXPECT_EQ(keyboard.processVK(c.info), c.expected) << c.name;
}

}  // namespace
