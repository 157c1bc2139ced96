package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.event.KeyEvent;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.viewer.KeyCodeTable;

class KeyCodeTableTest {
    static final int ANY = KeyEvent.KEY_LOCATION_STANDARD;
    static final int LEFT = KeyEvent.KEY_LOCATION_LEFT;
    static final int RIGHT = KeyEvent.KEY_LOCATION_RIGHT;
    static final int PAD = KeyEvent.KEY_LOCATION_NUMPAD;

    @Test
    void lettersDigitsAndFunctionKeysFollowTheUsageOrder() {
        for (int i = 0; i < 26; i++) assertEquals(0x04 + i, KeyCodeTable.usage(KeyEvent.VK_A + i, ANY), "letter " + i);
        for (int d = 1; d <= 9; d++) assertEquals(0x1E + d - 1, KeyCodeTable.usage(KeyEvent.VK_0 + d, ANY), "digit " + d);
        assertEquals(0x27, KeyCodeTable.usage(KeyEvent.VK_0, ANY));
        for (int f = 0; f < 12; f++) assertEquals(0x3A + f, KeyCodeTable.usage(KeyEvent.VK_F1 + f, ANY), "F" + (f + 1));
        for (int f = 0; f < 12; f++) assertEquals(0x68 + f, KeyCodeTable.usage(KeyEvent.VK_F13 + f, ANY), "F" + (f + 13));
        for (int n = 1; n <= 9; n++) {
            assertEquals(0x59 + n - 1, KeyCodeTable.usage(KeyEvent.VK_NUMPAD0 + n, PAD), "keypad " + n);
        }
    }

    @ParameterizedTest(name = "{0} at location {1} -> {2}")
    @CsvSource({
        // the lock keys, which the library marks when the local lock is off
        "VK_CAPS_LOCK, 1, 57", "VK_SCROLL_LOCK, 1, 71", "VK_NUM_LOCK, 4, 83",
        "VK_ENTER, 1, 40", "VK_ENTER, 4, 88", "VK_ESCAPE, 1, 41", "VK_BACK_SPACE, 1, 42", "VK_TAB, 1, 43",
        "VK_SPACE, 1, 44", "VK_MINUS, 1, 45", "VK_EQUALS, 1, 46", "VK_OPEN_BRACKET, 1, 47", "VK_CLOSE_BRACKET, 1, 48",
        "VK_BACK_SLASH, 1, 49", "VK_SEMICOLON, 1, 51", "VK_QUOTE, 1, 52", "VK_BACK_QUOTE, 1, 53", "VK_COMMA, 1, 54",
        "VK_PERIOD, 1, 55", "VK_SLASH, 1, 56", "VK_PRINTSCREEN, 1, 70", "VK_PAUSE, 1, 72",
        "VK_INSERT, 1, 73", "VK_HOME, 1, 74", "VK_PAGE_UP, 1, 75", "VK_DELETE, 1, 76", "VK_END, 1, 77",
        "VK_PAGE_DOWN, 1, 78", "VK_RIGHT, 1, 79", "VK_LEFT, 1, 80", "VK_DOWN, 1, 81", "VK_UP, 1, 82",
        // the keypad with Num Lock off is still the keypad
        "VK_HOME, 4, 95", "VK_UP, 4, 96", "VK_PAGE_UP, 4, 97", "VK_INSERT, 4, 98", "VK_DELETE, 4, 99",
        "VK_DIVIDE, 4, 84", "VK_MULTIPLY, 4, 85", "VK_SUBTRACT, 4, 86", "VK_ADD, 4, 87", "VK_NUMPAD0, 4, 98",
        "VK_DECIMAL, 4, 99", "VK_CONTEXT_MENU, 1, 101",
        // modifiers by side
        "VK_CONTROL, 2, 224", "VK_SHIFT, 2, 225", "VK_ALT, 2, 226", "VK_WINDOWS, 2, 227",
        "VK_CONTROL, 3, 228", "VK_SHIFT, 3, 229", "VK_ALT, 3, 230", "VK_WINDOWS, 3, 231", "VK_ALT_GRAPH, 1, 230",
    })
    void namedKeys(String name, int location, int usage) throws Exception {
        int code = KeyEvent.class.getField(name).getInt(null);
        assertEquals(usage, KeyCodeTable.usage(code, location));
    }

    @Test
    void keysTheControllerHasNoUsageForAreDropped() {
        assertEquals(-1, KeyCodeTable.usage(KeyEvent.VK_UNDEFINED, ANY));
        assertEquals(-1, KeyCodeTable.usage(KeyEvent.VK_KANA_LOCK, ANY));
    }
}
