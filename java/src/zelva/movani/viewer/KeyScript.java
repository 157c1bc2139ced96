package zelva.movani.viewer;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/** Text and key combinations turned into key messages before any is sent. */
public final class KeyScript {
    private KeyScript() {}

    /** Thrown for input that cannot be turned into keys; nothing has been sent. */
    public static final class RefusedException extends Exception {
        private static final long serialVersionUID = 1L;

        public RefusedException(String message) { super(message); }
    }

    /** Names of the keys a combination may hold, besides single characters of the layout and f1 to f24. */
    static final Map<String, Integer> NAMES = names(
        "ctrl control", 0xE0, "shift", 0xE1, "alt", 0xE2, "meta win super", 0xE3,
        "rctrl", 0xE4, "rshift", 0xE5, "ralt altgr", 0xE6, "rmeta rwin", 0xE7,
        "enter return", 0x28, "esc escape", 0x29, "backspace bksp", 0x2A, "tab", 0x2B, "space", 0x2C,
        "minus", 0x2D, "equal", 0x2E, "plus", 0x2E,
        "capslock caps", 0x39, "printscreen prtsc sysrq", 0x46, "scrolllock", 0x47, "pause break", 0x48,
        "insert ins", 0x49, "home", 0x4A, "pageup pgup", 0x4B, "delete del", 0x4C, "end", 0x4D,
        "pagedown pgdn", 0x4E, "right", 0x4F, "left", 0x50, "down", 0x51, "up", 0x52, "numlock", 0x53,
        "kpslash kpdivide", 0x54, "kpstar kpmultiply", 0x55, "kpminus", 0x56, "kpplus", 0x57, "kpenter", 0x58,
        "kp1", 0x59, "kp2", 0x5A, "kp3", 0x5B, "kp4", 0x5C, "kp5", 0x5D, "kp6", 0x5E, "kp7", 0x5F, "kp8", 0x60,
        "kp9", 0x61, "kp0", 0x62, "kpdot kpdel", 0x63, "menu", 0x65);

    private static Map<String, Integer> names(Object... table) {
        Map<String, Integer> out = new java.util.LinkedHashMap<>();
        for (int i = 0; i < table.length; i += 2) {
            for (String name : ((String) table[i]).split(" ")) out.put(name, (Integer) table[i + 1]);
        }
        return java.util.Collections.unmodifiableMap(out);
    }

    /** The key names as one line of text. */
    public static String namesHelp() {
        return String.join(" ", NAMES.keySet());
    }

    /** Presses and releases that type {@code text}; Shift is held around capitals and shifted symbols. */
    public static List<KeyStroke> type(String text) throws RefusedException {
        List<KeyStroke> out = new ArrayList<>();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            // A CR LF line end is one Enter.
            if (c == '\r' && i + 1 < text.length() && text.charAt(i + 1) == '\n') continue;
            UsLayout.Key key = UsLayout.key(c);
            if (key == null) {
                throw new RefusedException(String.format(
                    "cannot type %s at position %d: a US keyboard has no key for it; nothing was sent",
                    describe(text.codePointAt(i)), i + 1));
            }
            if (key.shift()) out.add(new KeyStroke(UsLayout.LEFT_SHIFT, true));
            out.add(new KeyStroke(key.usage(), true));
            out.add(new KeyStroke(key.usage(), false));
            if (key.shift()) out.add(new KeyStroke(UsLayout.LEFT_SHIFT, false));
        }
        return out;
    }

    /** A combination such as ctrl+alt+delete: every press in order, then the releases in reverse order. */
    public static List<KeyStroke> combination(String combo) throws RefusedException {
        List<Integer> usages = new ArrayList<>();
        String[] parts = combo.equals("+") ? new String[] {"+"} : combo.split("\\+", -1);
        for (String part : parts) {
            String name = part.trim().toLowerCase(Locale.ROOT);
            Integer usage = NAMES.get(name);
            if (usage == null && name.matches("f([1-9]|1[0-9]|2[0-4])")) {
                int n = Integer.parseInt(name.substring(1));
                usage = n <= 12 ? 0x3A + n - 1 : 0x68 + n - 13;
            }
            if (usage == null && name.length() == 1) {
                UsLayout.Key key = UsLayout.key(name.charAt(0));
                if (key != null) usage = key.usage();
            }
            if (usage == null) {
                throw new RefusedException("unknown key \"" + part + "\" in \"" + combo + "\"; nothing was sent."
                    + " Keys are single characters of a US keyboard, f1 to f24, or " + namesHelp());
            }
            usages.add(usage);
        }
        List<KeyStroke> out = new ArrayList<>();
        for (int u : usages) out.add(new KeyStroke(u, true));
        for (int i = usages.size() - 1; i >= 0; i--) out.add(new KeyStroke(usages.get(i), false));
        return out;
    }

    private static String describe(int codePoint) {
        String name = Character.getName(codePoint);
        String shown = Character.isISOControl(codePoint) ? "" : "'" + new String(Character.toChars(codePoint)) + "' ";
        return String.format("%s(U+%04X%s)", shown, codePoint, name == null ? "" : " " + name);
    }
}
