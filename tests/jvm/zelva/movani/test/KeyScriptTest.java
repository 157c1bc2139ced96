package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.viewer.KeyScript;
import zelva.movani.viewer.KeyStroke;

class KeyScriptTest {
    static final int SHIFT = 0xE1;

    /** The US layout as it is printed on the keys: runs of keys with consecutive usages. */
    static final Object[][] RUNS = {
        {"1234567890", "!@#$%^&*()", 0x1E},
        {"-=[]\\", "_+{}|", 0x2D},
        {";'`,./", ":\"~<>?", 0x33},
    };

    static List<KeyStroke> tap(int usage, boolean shift) {
        List<KeyStroke> out = new ArrayList<>();
        if (shift) out.add(new KeyStroke(SHIFT, true));
        out.add(new KeyStroke(usage, true));
        out.add(new KeyStroke(usage, false));
        if (shift) out.add(new KeyStroke(SHIFT, false));
        return out;
    }

    @Test
    void everyPrintableAsciiCharacterIsOneKeyWithShiftWhereTheKeyCapSaysSo() throws Exception {
        int checked = 0;
        for (char c = ' '; c <= '~'; c++) {
            List<KeyStroke> expected = null;
            if (c == ' ') expected = tap(0x2C, false);
            if (c >= 'a' && c <= 'z') expected = tap(0x04 + c - 'a', false);
            if (c >= 'A' && c <= 'Z') expected = tap(0x04 + c - 'A', true);
            for (Object[] run : RUNS) {
                int i = ((String) run[0]).indexOf(c);
                int j = ((String) run[1]).indexOf(c);
                if (i >= 0) expected = tap((int) run[2] + i, false);
                if (j >= 0) expected = tap((int) run[2] + j, true);
            }
            assertTrue(expected != null, "the test's layout lacks " + c);
            assertEquals(expected, KeyScript.type(String.valueOf(c)), "character " + c);
            checked++;
        }
        assertEquals(95, checked);
    }

    @ParameterizedTest
    @CsvSource({"10, 40", "13, 40", "9, 43"})
    void enterAndTab(int character, int usage) throws Exception {
        assertEquals(tap(usage, false), KeyScript.type(String.valueOf((char) character)));
    }

    @Test
    void aWindowsLineEndIsOneEnter() throws Exception {
        assertEquals(tap(0x28, false), KeyScript.type("\r\n"));
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {"caf\u00e9|U+00E9|4", "a\u0007b|U+0007|2", "\u20ac|U+20AC|1"})
    void charactersTheLayoutCannotTypeAreRefusedWithTheirPosition(String text, String code, int position) {
        KeyScript.RefusedException e = assertThrows(KeyScript.RefusedException.class, () -> KeyScript.type(text));
        assertTrue(e.getMessage().contains(code), e.getMessage());
        assertTrue(e.getMessage().contains("position " + position), e.getMessage());
        assertTrue(e.getMessage().contains("nothing was sent"), e.getMessage());
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "ctrl+alt+delete|e0 e2 4c",
        "Ctrl+Alt+Del|e0 e2 4c",
        "ctrl+shift+esc|e0 e1 29",
        "alt+f4|e2 3d",
        "ctrl+alt+f12|e0 e2 45",
        "win+r|e3 15",
        "ctrl+plus|e0 2e",
        "a|04",
    })
    void combinationsPressInOrderAndReleaseInReverse(String combo, String usages) throws Exception {
        String[] u = usages.split(" ");
        List<KeyStroke> expected = new ArrayList<>();
        for (String s : u) expected.add(new KeyStroke(Integer.parseInt(s, 16), true));
        for (int i = u.length - 1; i >= 0; i--) expected.add(new KeyStroke(Integer.parseInt(u[i], 16), false));
        assertEquals(expected, KeyScript.combination(combo));
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {"ctrl+alt+launch", "ctrl+", "f25"})
    void unknownKeysInACombinationAreRefused(String combo) {
        KeyScript.RefusedException e = assertThrows(KeyScript.RefusedException.class, () -> KeyScript.combination(combo));
        assertTrue(e.getMessage().contains("unknown key"), e.getMessage());
    }
}
