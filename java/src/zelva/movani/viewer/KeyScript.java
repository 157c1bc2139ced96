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

    /** Names of the keys a combination may hold, besides single characters of the layout. */
    static final Map<String, Integer> NAMES = Map.ofEntries(
        Map.entry("ctrl", 0xE0), Map.entry("control", 0xE0), Map.entry("shift", 0xE1), Map.entry("alt", 0xE2),
        Map.entry("meta", 0xE3), Map.entry("win", 0xE3), Map.entry("super", 0xE3),
        Map.entry("rctrl", 0xE4), Map.entry("rshift", 0xE5), Map.entry("ralt", 0xE6), Map.entry("altgr", 0xE6),
        Map.entry("rmeta", 0xE7),
        Map.entry("enter", 0x28), Map.entry("return", 0x28), Map.entry("esc", 0x29), Map.entry("escape", 0x29),
        Map.entry("backspace", 0x2A), Map.entry("tab", 0x2B), Map.entry("space", 0x2C),
        Map.entry("capslock", 0x39), Map.entry("printscreen", 0x46), Map.entry("sysrq", 0x46),
        Map.entry("scrolllock", 0x47), Map.entry("pause", 0x48), Map.entry("break", 0x48),
        Map.entry("insert", 0x49), Map.entry("ins", 0x49), Map.entry("home", 0x4A), Map.entry("pageup", 0x4B),
        Map.entry("delete", 0x4C), Map.entry("del", 0x4C), Map.entry("end", 0x4D), Map.entry("pagedown", 0x4E),
        Map.entry("right", 0x4F), Map.entry("left", 0x50), Map.entry("down", 0x51), Map.entry("up", 0x52),
        Map.entry("numlock", 0x53), Map.entry("menu", 0x65), Map.entry("plus", 0x2E));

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
                throw new RefusedException("unknown key \"" + part + "\" in \"" + combo + "\"; nothing was sent");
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
