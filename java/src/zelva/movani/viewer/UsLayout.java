package zelva.movani.viewer;

/**
 * Characters a US keyboard types, as a HID usage and whether Shift is held.
 * Enter and Tab are the keys of those names; nothing else outside printable
 * ASCII can be typed.
 */
public final class UsLayout {
    private UsLayout() {}

    public static final int LEFT_SHIFT = 0xE1;
    public static final int LEFT_GUI = 0xE3;

    /** A key of the layout: the usage and whether Shift goes with it. */
    public record Key(int usage, boolean shift) {}

    /** Unshifted and shifted characters of each key of the symbol rows, with its usage. */
    static final Object[][] SYMBOLS = {
        {'1', '!', 0x1E}, {'2', '@', 0x1F}, {'3', '#', 0x20}, {'4', '$', 0x21}, {'5', '%', 0x22},
        {'6', '^', 0x23}, {'7', '&', 0x24}, {'8', '*', 0x25}, {'9', '(', 0x26}, {'0', ')', 0x27},
        {'-', '_', 0x2D}, {'=', '+', 0x2E}, {'[', '{', 0x2F}, {']', '}', 0x30}, {'\\', '|', 0x31},
        {';', ':', 0x33}, {'\'', '"', 0x34}, {'`', '~', 0x35}, {',', '<', 0x36}, {'.', '>', 0x37},
        {'/', '?', 0x38},
    };

    /** The key that types {@code c}, or null when the layout has none. */
    public static Key key(char c) {
        if (c >= 'a' && c <= 'z') return new Key(0x04 + (c - 'a'), false);
        if (c >= 'A' && c <= 'Z') return new Key(0x04 + (c - 'A'), true);
        switch (c) {
            case ' ': return new Key(0x2C, false);
            case '\n': case '\r': return new Key(0x28, false);
            case '\t': return new Key(0x2B, false);
            default: break;
        }
        for (Object[] row : SYMBOLS) {
            if ((char) row[0] == c) return new Key((int) row[2], false);
            if ((char) row[1] == c) return new Key((int) row[2], true);
        }
        return null;
    }
}
