package zelva.movani.viewer;

/** The command line of the viewer. The password never comes from it. */
public final class Options {
    public String host;
    public int port = 5900;
    public String user;
    public String screenshot;
    public int frames = 1;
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

    public static final String USAGE = String.join("\n",
        "usage: movani-viewer --host HOST [--port PORT] --user USER [options]",
        "  The password is read from the environment variable MOVANI_PASSWORD or, without it, from standard input.",
        "  --screenshot FILE     write the screen as PNG after --frames N frames (default 1) and print frames per",
        "                        second; %d in FILE writes one file per frame",
        "  --type TEXT           type TEXT on a US keyboard layout (Enter and Tab included)",
        "  --keys COMBO          press a combination such as ctrl+alt+delete, then release it in reverse order",
        "  --key-delay MS        pause between key messages (default 5)",
        "  --reconnect-delay MS  first wait before reconnecting (default 1000, doubled each attempt)",
        "  --reconnect-max MS    longest wait between attempts (default 30000)",
        "  --reconnect-attempts N  attempts after a lost connection (default: unlimited in the window, 0 headless)",
        "  --window              open the window even with --screenshot, --type or --keys",
        "  --window-size WxH     size of the screen area of the window (default: the remote screen's size)",
        "  --window-screenshot FILE  with the window: capture it as PNG after the first frame, then close");

    public static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        public UsageException(String message) { super(message); }
    }

    public boolean headless() {
        return !window && windowScreenshot == null && (screenshot != null || type != null || keys != null);
    }

    public int attempts() {
        return reconnectAttempts != null ? reconnectAttempts : headless() ? 0 : -1;
    }

    public static Options parse(String[] args) throws UsageException {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--window" -> o.window = true;
                case "--help", "-h" -> throw new UsageException("");
                case "--password", "-p", "--passwd" -> throw new UsageException(
                    "the password is not taken from the command line: set MOVANI_PASSWORD or give it on standard input");
                default -> {
                    if (!a.startsWith("--")) throw new UsageException("unexpected argument: " + a);
                    if (i + 1 >= args.length) throw new UsageException(a + " needs a value");
                    String v = args[++i];
                    switch (a) {
                        case "--host" -> o.host = v;
                        case "--port" -> o.port = number(a, v, 1, 65535);
                        case "--user" -> o.user = v;
                        case "--screenshot" -> o.screenshot = v;
                        case "--frames" -> o.frames = number(a, v, 1, Integer.MAX_VALUE);
                        case "--type" -> o.type = v;
                        case "--keys" -> o.keys = v;
                        case "--key-delay" -> o.keyDelayMs = number(a, v, 0, 60000);
                        case "--reconnect-delay" -> o.reconnectDelayMs = number(a, v, 1, 3600000);
                        case "--reconnect-max" -> o.reconnectMaxMs = number(a, v, 1, 3600000);
                        case "--reconnect-attempts" -> o.reconnectAttempts = number(a, v, 0, Integer.MAX_VALUE);
                        case "--window-screenshot" -> o.windowScreenshot = v;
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
        if (o.host == null) throw new UsageException("--host is required");
        if (o.user == null) throw new UsageException("--user is required");
        return o;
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
