package zelva.movani.viewer;

import java.io.File;
import java.util.Locale;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** The command line of the viewer. The password never comes from it. */
public final class Options {
    public String host;
    public int port = 5900;
    public String user;
    public String screenshot;
    public int frames = 1;
    public boolean framesGiven;
    public String type;
    public String keys;
    public long keyDelayMs = 5;
    public long reconnectDelayMs = 1000;
    public long reconnectMaxMs = 30000;
    public Integer reconnectAttempts;
    public boolean window;
    public String windowScreenshot;
    public int windowWidth;
    public int windowHeight;
    public String record;
    public String play;
    public double playFps = 30;
    public boolean help;
    public boolean version;

    public static final String USAGE = String.join("\n",
        "usage: movani-viewer --host HOST [--port PORT] --user USER [options]",
        "       movani-viewer --play FILE [--play-fps N] [--screenshot FILE.png]",
        "  The password is read from the environment variable MOVANI_PASSWORD or, without it, from standard input.",
        "  --screenshot FILE.png write the screen as PNG after --frames N frames (default 1) and print frames per",
        "                        second; %d (or %03d for three digits) in FILE writes one numbered file per frame",
        "  --frames N            with --screenshot: frames to wait for; with --record: frames to record",
        "  --record FILE         record the session's video to FILE headless (--frames N of them, or until the",
        "                        controller ends the session); --play plays it back",
        "  --play FILE           play a recording without a controller: in the window, or headless with",
        "                        --screenshot (the last frame, or every frame with %d)",
        "  --play-fps N          playback rate in frames per second (default 30; the recording keeps no times)",
        "  --type TEXT           type TEXT on a US keyboard layout (Enter and Tab included)",
        "  --keys COMBO          press a combination such as ctrl+alt+delete, then release it in reverse order;",
        "                        keys are joined by +: single characters of a US keyboard (a, 1, /), f1 to f24,",
        "                        and the names:",
        wrap(KeyScript.namesHelp(), "                          ", 104),
        "  --key-delay MS        pause between key messages (default 5)",
        "  --reconnect-delay MS  first wait before reconnecting (default 1000, doubled each attempt)",
        "  --reconnect-max MS    longest wait between attempts (default 30000)",
        "  --reconnect-attempts N  attempts after a lost connection (default: unlimited in the window, 0 headless)",
        "  --window              open the window even with --screenshot, --type or --keys",
        "  --window-size WxH     size of the screen area of the window (default: the remote screen's size)",
        "  --window-screenshot FILE.png  with the window: capture it as PNG after the first frame, then close",
        "  --help                this help; --version: the version");

    private static String wrap(String words, String indent, int width) {
        StringBuilder out = new StringBuilder();
        StringBuilder line = new StringBuilder(indent);
        for (String w : words.split(" ")) {
            if (line.length() > indent.length() && line.length() + 1 + w.length() > width) {
                out.append(line).append('\n');
                line = new StringBuilder(indent);
            }
            if (line.length() > indent.length()) line.append(' ');
            line.append(w);
        }
        return out.append(line).toString();
    }

    /** Options that take a value. */
    private static final Set<String> VALUED = Set.of("--host", "--port", "--user", "--screenshot", "--frames",
        "--type", "--keys", "--key-delay", "--reconnect-delay", "--reconnect-max", "--reconnect-attempts",
        "--window-screenshot", "--window-size", "--record", "--play", "--play-fps");

    private static final Pattern NUMBERING = Pattern.compile("%(0?[1-9]?)d");

    public static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        public UsageException(String message) { super(message); }
    }

    public boolean headless() {
        if (window || windowScreenshot != null) return false;
        if (play != null) return screenshot != null;
        return screenshot != null || type != null || keys != null || record != null;
    }

    public int attempts() {
        return reconnectAttempts != null ? reconnectAttempts : headless() ? 0 : -1;
    }

    /** True when FILE of --screenshot holds a frame number (%d or %0Nd). */
    public static boolean numbered(String file) {
        return file != null && NUMBERING.matcher(file.replace("%%", "")).find();
    }

    /** The screenshot file of frame {@code n}. */
    public static String screenshotName(String file, long n) {
        return numbered(file) ? String.format(Locale.ROOT, file, n) : file;
    }

    public static Options parse(String[] args) throws UsageException {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--window" -> o.window = true;
                case "--help", "-h" -> o.help = true;
                case "--version" -> o.version = true;
                case "--password", "-p", "--passwd" -> throw new UsageException(
                    "the password is not taken from the command line: set MOVANI_PASSWORD or give it on standard input");
                default -> {
                    if (!a.startsWith("-")) throw new UsageException("unexpected argument: " + a);
                    if (!VALUED.contains(a)) throw new UsageException("unknown option: " + a);
                    if (i + 1 >= args.length) throw new UsageException(a + " needs a value");
                    String v = args[++i];
                    switch (a) {
                        case "--host" -> o.host = v;
                        case "--port" -> o.port = number(a, v, 1, 65535);
                        case "--user" -> o.user = v;
                        case "--screenshot" -> o.screenshot = v;
                        case "--frames" -> {
                            o.frames = number(a, v, 1, Integer.MAX_VALUE);
                            o.framesGiven = true;
                        }
                        case "--type" -> o.type = v;
                        case "--keys" -> o.keys = v;
                        case "--key-delay" -> o.keyDelayMs = number(a, v, 0, 60000);
                        case "--reconnect-delay" -> o.reconnectDelayMs = number(a, v, 1, 3600000);
                        case "--reconnect-max" -> o.reconnectMaxMs = number(a, v, 1, 3600000);
                        case "--reconnect-attempts" -> o.reconnectAttempts = number(a, v, 0, Integer.MAX_VALUE);
                        case "--window-screenshot" -> o.windowScreenshot = v;
                        case "--record" -> o.record = v;
                        case "--play" -> o.play = v;
                        case "--play-fps" -> o.playFps = number(a, v, 1, 1000);
                        case "--window-size" -> {
                            String[] wh = v.split("x");
                            if (wh.length != 2) throw new UsageException("--window-size takes WIDTHxHEIGHT, not " + v);
                            o.windowWidth = number(a, wh[0], 16, 16384);
                            o.windowHeight = number(a, wh[1], 16, 16384);
                        }
                        default -> throw new UsageException("unknown option: " + a);
                    }
                }
            }
        }
        if (o.help || o.version) return o;
        if (o.play != null) {
            if (o.record != null) throw new UsageException("--play and --record cannot go together");
            if (o.type != null || o.keys != null) throw new UsageException("--type and --keys need a controller, not --play");
        } else {
            if (o.host == null) throw new UsageException("--host is required");
            if (o.user == null) throw new UsageException("--user is required");
        }
        if (o.framesGiven && o.screenshot == null && o.record == null) {
            throw new UsageException("--frames counts the frames of --screenshot or --record; give one of them");
        }
        checkPng("--screenshot", o.screenshot, true);
        checkPng("--window-screenshot", o.windowScreenshot, false);
        return o;
    }

    /** A PNG name, numbered only where allowed. */
    private static void checkPng(String option, String file, boolean mayNumber) throws UsageException {
        if (file == null) return;
        if (!file.toLowerCase(Locale.ROOT).endsWith(".png")) {
            throw new UsageException(option + " writes PNG files: the name must end in .png, not " + file);
        }
        String plain = file.replace("%%", "");
        Matcher m = NUMBERING.matcher(plain);
        int numbers = 0;
        while (m.find()) numbers++;
        String rest = NUMBERING.matcher(plain).replaceAll("");
        if (rest.contains("%") || numbers > 1 || (numbers > 0 && !mayNumber)) {
            throw new UsageException(option + ": " + (mayNumber ? "one %d or %0Nd (N from 1 to 9) numbers the files; "
                : "") + "write %% for a % sign, in " + file);
        }
    }

    /**
     * Why {@code file} cannot be written, or null: its folder must exist and
     * take new files, and the file itself must not be a folder or read-only.
     */
    public static String unwritable(String file) {
        File f = new File(file).getAbsoluteFile();
        if (f.isDirectory()) return file + " is a folder";
        File dir = f.getParentFile();
        if (dir == null || !dir.exists()) return "the folder " + (dir == null ? "/" : dir.getPath()) + " does not exist";
        if (!dir.isDirectory()) return dir.getPath() + " is not a folder";
        if (f.exists() ? !f.canWrite() : !dir.canWrite()) {
            return f.exists() ? file + " is read-only" : "the folder " + dir.getPath() + " does not take new files";
        }
        return null;
    }

    /** Why {@code file} cannot be played, or null. */
    public static String unreadable(String file) {
        File f = new File(file);
        if (!f.exists()) return file + " does not exist";
        if (f.isDirectory()) return file + " is a folder";
        if (!f.canRead()) return file + " cannot be read";
        if (f.length() == 0) return file + " is empty: it holds no frame";
        return null;
    }

    private static int number(String option, String v, int min, int max) throws UsageException {
        try {
            int n = Integer.parseInt(v);
            if (n < min || n > max) throw new NumberFormatException();
            return n;
        } catch (NumberFormatException e) {
            throw new UsageException(option + " takes a number from " + min + " to " + max + ", not " + v);
        }
    }
}
