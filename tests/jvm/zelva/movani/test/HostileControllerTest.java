package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.UserInfo;

/**
 * A controller that lies, stops short or talks nonsense: the viewer's JVM
 * lives on, every failure of the frame loop reaches "errorHandler" with its
 * code, and a message the viewer refused leaves the stream at the next one.
 */
class HostileControllerTest {
    static final int YARKON = 96;
    static final int AST2100 = 87;
    static final int ASPEED_JPEG = 88;
    static final int HERMON = 89;
    static final int PAYLOAD_BUFFER = 6 * 1024 * 1024;
    static final int CURSOR_SHAPE_BUFFER = 8194;
    /** A Yarkon tile list of no tiles: decodes cleanly at any size. */
    static final String EMPTY_TILE_LIST = "00 0000 00000000";

    static String hex32(long v) { return String.format("%08x", v & 0xffffffffL); }

    static String zeros(int n) { return "00".repeat(n); }

    static String yarkon(int w, int h, String payload) {
        return Viewer.update(w, h, YARKON, 0, payload.replace(" ", "").length() / 2, payload);
    }

    /** A cursor message with its shape: width x height 16-bit pixels follow. */
    static String cursor(int x, int y, int w, int h, String shape) {
        return "send 04 " + hex32(x) + " " + hex32(y) + " " + hex32(w) + " " + hex32(h) + " 00000001 00000000 "
                + shape + "\n";
    }

    /** One case of the frame loop: the script after login, how many frames, the codes. */
    static Arguments frameCase(String name, String script, int runs, List<Integer> errors, boolean staysInStep) {
        return Arguments.of(name, script, runs, errors, staysInStep);
    }

    static Stream<Arguments> frameCases() {
        List<Integer> none = List.of();
        List<Integer> closed = List.of(-1);
        return Stream.of(
                // Truncated messages of every server type, the connection closed after the piece.
                frameCase("update cut in its rectangle", "send 00 00 0001 0000 0000\nclose\n", 1, closed, false),
                frameCase("update cut in its length", "send 00 00 0001 0000 0000 0040 0030 00000060 00000000 00\nclose\n",
                        1, closed, false),
                frameCase("update cut inside its payload", Viewer.update(64, 48, YARKON, 0, 1000, zeros(10)) + "close\n",
                        1, closed, false),
                frameCase("cursor cut in its position", "send 04 00000001 0000\nclose\n", 1, closed, false),
                frameCase("cursor cut inside its shape", "send 04 00000001 00000002 00000010 00000010 00000001 00000000 "
                        + zeros(100) + "\nclose\n", 1, closed, false),
                frameCase("keep-alive without its flag", "send 16\nclose\n", 1, closed, false),
                frameCase("keyboard information cut", "send 35 01\nclose\n", 1, closed, false),
                frameCase("mouse information cut", "send 37\nclose\n", 1, closed, false),
                frameCase("privilege information cut in its data", "send 39 00000002 00000001 " + zeros(100)
                        + "\nclose\n", 1, closed, false),
                frameCase("language reply cut in its first value", "send 3c 0000\nclose\n", 1, closed, false),
                frameCase("connection closed before any message", "close\n", 1, closed, false),
                // Lengths at and past every buffer.
                frameCase("payload of exactly the 6 MiB buffer",
                        Viewer.update(64, 48, YARKON, 0, PAYLOAD_BUFFER, EMPTY_TILE_LIST.replace(" ", "")
                                + zeros(PAYLOAD_BUFFER - 7)), 1, none, true),
                frameCase("payload one byte past the 6 MiB buffer",
                        Viewer.update(64, 48, YARKON, 0, PAYLOAD_BUFFER + 1, zeros(PAYLOAD_BUFFER + 1)), 1, none, true),
                frameCase("payload of 2 GiB announced, 1 KiB sent",
                        Viewer.update(64, 48, YARKON, 0, 0x7fffffff, zeros(1024)) + "close\n", 1, closed, false),
                frameCase("cursor shape of exactly 8194 bytes", cursor(0, 0, 1, CURSOR_SHAPE_BUFFER / 2,
                        zeros(CURSOR_SHAPE_BUFFER)), 1, none, true),
                frameCase("cursor shape of 8196 bytes", cursor(0, 0, 2, CURSOR_SHAPE_BUFFER / 4 + 1,
                        zeros(CURSOR_SHAPE_BUFFER + 2)), 1, none, true),
                frameCase("cursor of 65535 x 65535 announced, 1 KiB sent", cursor(0, 0, 65535, 65535, zeros(1024))
                        + "close\n", 1, closed, false),
                frameCase("64 x 64 cursor composed at the screen's corner",
                        Viewer.update(64, 48, YARKON, 1, 7, EMPTY_TILE_LIST)
                                + cursor(60, 40, 64, 64, "ff7f".repeat(64 * 64)), 2, none, true),
                // Negative and zero sizes.
                frameCase("negative payload length", Viewer.update(64, 48, YARKON, 0, -1, ""), 1, none, true),
                frameCase("zero payload length", Viewer.update(64, 48, YARKON, 0, 0, ""), 1, none, true),
                frameCase("negative width and height", yarkon(-64, -48, EMPTY_TILE_LIST), 1, none, true),
                frameCase("width and height -32768", yarkon(-32768, -32768, EMPTY_TILE_LIST), 1, none, true),
                frameCase("zero width and height", yarkon(0, 0, EMPTY_TILE_LIST), 1, none, true),
                frameCase("cursor of negative width", cursor(3, 3, -5, 3, ""), 1, none, true),
                frameCase("cursor at negative position", Viewer.update(64, 48, YARKON, 1, 7, EMPTY_TILE_LIST)
                        + cursor(-30, -30, 4, 4, "ff7f".repeat(16)), 2, none, true),
                // The refusal of a second session, and a change of format in mid-session.
                frameCase("1 x 1 Yarkon rectangle", yarkon(1, 1, EMPTY_TILE_LIST), 1, List.of(-3), true),
                frameCase("1 x 1 Hermon rectangle", Viewer.update(1, 1, HERMON, 0, 4, zeros(4)), 1, List.of(-3), true),
                frameCase("AST2100 frame of 32767 x 32767 with a header only",
                        Viewer.update(32767, 32767, AST2100, 0, 4, "040401bc"), 1, none, true),
                frameCase("encoding changed in mid-session", yarkon(64, 48, EMPTY_TILE_LIST)
                        + Viewer.update(64, 48, ASPEED_JPEG, 0, 16, "000000040204" + zeros(10))
                        + Viewer.update(64, 48, HERMON, 0, 8, zeros(8)) + yarkon(1, 1, EMPTY_TILE_LIST),
                        4, List.of(-3), true),
                frameCase("unknown message type", "send c8\n", 1, none, true));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("frameCases")
    void frameLoopSurvives(String name, String script, int runs, List<Integer> errors, boolean staysInStep)
            throws Exception {
        // A message whose handling the host sees, whatever the cursor does.
        String after = staysInStep ? "send 39 00000002 00000003 " + zeros(256) + "\n" : "";
        try (Viewer v = new Viewer(script + after)) {
            v.clearCalls();
            for (int i = 0; i < runs; i++) v.video.runImage();
            assertEquals(errors, errorCodes(v.calls()), name);
            if (staysInStep) {
                v.video.runImage();
                assertTrue(v.calls().contains("privilegeCtrl 2 3 256"), "the next message is read whole: " + v.calls());
                assertEquals(errors, errorCodes(v.calls()), "nothing failed after the case");
            }
        }
    }

    static List<Integer> errorCodes(List<String> calls) {
        List<Integer> codes = new ArrayList<>();
        for (String c : calls) if (c.startsWith("errorHandler ")) codes.add(Integer.parseInt(c.substring(13)));
        return codes;
    }

    @ParameterizedTest(name = "seed {0}")
    @MethodSource("seeds")
    void randomBytesAfterLogin(long seed) throws Exception {
        byte[] noise = new byte[64 * 1024];
        new Random(seed).nextBytes(noise);
        try (Viewer v = new Viewer("send " + TestController.toHex(noise) + "\nclose\n")) {
            v.clearCalls();
            List<Integer> codes = List.of();
            // Every message takes at least one byte, so the stream ends within this many frames.
            for (int i = 0; i <= noise.length && !codes.contains(-1); i++) {
                v.video.runImage();
                codes = errorCodes(v.calls());
            }
            assertEquals(-1, codes.get(codes.size() - 1), "the end of the stream is reported");
            for (int c : codes) assertTrue(c == -1 || c == -3, "only the close and the 1 x 1 refusal: " + codes);
        }
    }

    static Stream<Long> seeds() { return Stream.of(1L, 2L, 3L); }

    /** The socket's 30-second read time-out, paid once. */
    @Test
    void silentControllerTimesOut() throws Exception {
        try (Viewer v = new Viewer("")) {
            v.clearCalls();
            long start = System.nanoTime();
            assertEquals(-1, v.video.runImage());
            long seconds = (System.nanoTime() - start) / 1_000_000_000L;
            assertEquals(List.of(-2), errorCodes(v.calls()));
            assertTrue(seconds >= 29 && seconds <= 40, "waited " + seconds + " s");
        }
    }

    static long residentKiB() throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        throw new IllegalStateException("no VmRSS");
    }

    /** One of a few hostile frames, chosen by n. */
    static String hostileFrame(int n, Random r) {
        switch (n % 6) {
            case 0: {
                byte[] junk = new byte[40 + r.nextInt(60)];
                r.nextBytes(junk);
                junk[0] = (byte) (r.nextBoolean() ? 0xff : 0xfe);  // a compressed list that lies
                return Viewer.update(64, 48, YARKON, 0, junk.length, TestController.toHex(junk));
            }
            case 1: return yarkon(-64, 48, "00 0002 00000000 0000 0004 02ff7f");
            case 2: return Viewer.update(64, 48, YARKON, 1, 7, EMPTY_TILE_LIST);
            case 3: return cursor(r.nextInt(80) - 8, r.nextInt(60) - 8, 16, 16, "1f00".repeat(256));
            case 4: return yarkon(1, 1, EMPTY_TILE_LIST);
            default: return "send 39 00000002 00000001 " + zeros(256) + "\n";
        }
    }

    @Test
    void memoryStaysFlatOverTenThousandHostileFrames() throws Exception {
        // The JVM's own compiler and heap settle over the first few thousand
        // frames; the library's share is measured over the 10,000 after them.
        final int warmUp = 5_000;
        final int frames = warmUp + Integer.getInteger("movani.hostileFrames", 10_000);
        final int sampleEvery = 1_000;
        Random r = new Random(7);
        StringBuilder script = new StringBuilder();
        for (int i = 0; i < frames; i++) script.append(hostileFrame(i, r));
        try (Viewer v = new Viewer(script.toString())) {
            script = null;
            List<Long> samples = new ArrayList<>();
            int refusals = 0;
            for (int i = 1; i <= frames; i++) {
                v.video.runImage();
                if (i % 500 == 0) {
                    refusals += errorCodes(v.calls()).size();
                    v.clearCalls();
                }
                if (i >= warmUp && i % sampleEvery == 0) {
                    System.gc();
                    samples.add(residentKiB());
                }
            }
            System.out.println("resident KiB every " + sampleEvery + " hostile frames from frame " + warmUp + ": "
                    + samples);
            assertEquals((frames + 1) / 6, refusals, "every 1 x 1 rectangle refused, nothing else failed");
            long growth = samples.get(samples.size() - 1) - samples.stream().mapToLong(Long::longValue).min().getAsLong();
            // The runtime under AddressSanitizer keeps freed blocks in quarantine on purpose.
            boolean asan = String.valueOf(System.getenv("LD_PRELOAD")).contains("asan");
            if (!asan) assertTrue(growth < 8 * 1024, "grew by " + growth + " KiB: " + samples);
        }
    }

    /** One case of the login: the controller's script, what checkValidUser must say. */
    static Stream<Arguments> loginCases() {
        String refused = "handshake\nsend " + zeros(24) + "\nexpect 48 credentials\nsend 00000001 ";
        String accepted = "handshake\nsend " + zeros(24) + "\nexpect 48 credentials\nsend 00000000\nexpect 1 clientinit\n"
                + "send 0400 0300 20180001 00ff00ff00ff 100800 000000 ";
        return Stream.of(
                Arguments.of("reason of 63 bytes", refused + hex32(63) + " " + "41".repeat(63) + "\n", false),
                Arguments.of("reason of 64 bytes", refused + hex32(64) + " " + "41".repeat(64) + "\n", false),
                Arguments.of("reason of 65 bytes", refused + hex32(65) + " " + "41".repeat(65) + "\n", false),
                Arguments.of("reason of 64 KiB", refused + hex32(65536) + " " + "41".repeat(65536) + "\n", false),
                Arguments.of("reason of 4 GiB announced, cut", refused + "ffffffff 4141\nclose\n", false),
                Arguments.of("result cut", "handshake\nsend " + zeros(24) + "\nexpect 48 credentials\nsend 0000\nclose\n",
                        false),
                Arguments.of("challenge cut", "handshake\nsend " + zeros(10) + "\nclose\n", false),
                Arguments.of("name of 10000 bytes", accepted + hex32(10000) + " " + "4e".repeat(10000)
                        + " 00000000 00000007 01000101\n", true),
                Arguments.of("name of 4 GiB announced, cut", accepted + "ffffffff 4e4e\nclose\n", false),
                Arguments.of("server initialisation cut in its configuration", accepted + hex32(1) + " 4e 00000000 "
                        + "00000007 0100\nclose\n", false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("loginCases")
    void loginSurvives(String name, String script, boolean loggedIn) throws Exception {
        NativeLibrary.load();
        try (TestController ctl = new TestController(script + "hold\n")) {
            assertTrue(Viewer.conn.init(ConnInfo.class, UserInfo.class));
            assertTrue(Viewer.conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
            assertEquals(loggedIn, Viewer.conn.checkValidUser(new UserInfo("admin", "pw")), name);
        }
    }

    static Stream<Arguments> handshakeCases() {
        return Stream.of(
                Arguments.of("version text that is no version", "send-text RFB xyz.abc\\n\n", false),
                Arguments.of("version cut", "send-text RFB 003\nclose\n", false),
                Arguments.of("no security type offered", "send-text RFB 003.008\\n\nexpect 12 version\nsend 00\n", true),
                Arguments.of("security types cut", "send-text RFB 003.008\\n\nexpect 12 version\nsend 05 01\nclose\n",
                        false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("handshakeCases")
    void handshakeSurvives(String name, String script, boolean connected) throws Exception {
        NativeLibrary.load();
        try (TestController ctl = new TestController(script + "hold\n")) {
            assertTrue(Viewer.conn.init(ConnInfo.class, UserInfo.class));
            assertEquals(connected, Viewer.conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())), name);
        }
    }
}
