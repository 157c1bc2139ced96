package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.viewer.Main;

/** The headless viewer against the scripted controller. */
class ViewerHeadlessTest {
    static final String LOGIN = "handshake\nlogin-ok 7 1 0 1 1\n";

    @TempDir
    Path dir;

    final ByteArrayOutputStream out = new ByteArrayOutputStream();
    final ByteArrayOutputStream err = new ByteArrayOutputStream();

    int viewer(String password, String... args) {
        return Main.run(args, password, new ByteArrayInputStream(new byte[0]), new PrintStream(out, true),
            new PrintStream(err, true));
    }

    /** The key message the controller must receive: type 4, 0, down, 2 zero bytes, usage as 32 bits, 9 zeros. */
    static String keyMessage(int usage, boolean down) {
        return String.format("0400%02x0000%08x000000000000000000", down ? 1 : 0, usage);
    }

    static List<String> keyMessages(TestController ctl) throws Exception {
        List<String> out = new ArrayList<>();
        for (TestController.Message m : ctl.messages("msg")) {
            assertEquals(4, m.type(), m.hex());
            assertEquals(18, m.bytes().length, m.hex());
            out.add(m.hex());
        }
        return out;
    }

    @Test
    void typedTextArrivesAsExactlyTheKeyMessagesOfAUsKeyboard() throws Exception {
        try (TestController ctl = new TestController(LOGIN + "hold\n")) {
            assertEquals(0, viewer("pw", "--host", "127.0.0.1", "--port", Integer.toString(ctl.port()), "--user",
                "admin", "--type", "Hi!\tok\n", "--key-delay", "1"), err.toString());
            List<String> expected = new ArrayList<>();
            // H: Shift around h
            expected.addAll(List.of(keyMessage(0xE1, true), keyMessage(0x0B, true), keyMessage(0x0B, false),
                keyMessage(0xE1, false)));
            expected.addAll(List.of(keyMessage(0x0C, true), keyMessage(0x0C, false)));
            // !: Shift around 1
            expected.addAll(List.of(keyMessage(0xE1, true), keyMessage(0x1E, true), keyMessage(0x1E, false),
                keyMessage(0xE1, false)));
            for (int u : new int[] {0x2B, 0x12, 0x0E, 0x28}) {
                expected.add(keyMessage(u, true));
                expected.add(keyMessage(u, false));
            }
            assertEquals(expected, keyMessages(ctl));
            assertTrue(ctl.clientClosed());
        }
    }

    @Test
    void aCombinationPressesEveryKeyThenReleasesInReverseOrder() throws Exception {
        try (TestController ctl = new TestController(LOGIN + "hold\n")) {
            assertEquals(0, viewer("pw", "--host", "127.0.0.1", "--port", Integer.toString(ctl.port()), "--user",
                "admin", "--keys", "ctrl+alt+delete"), err.toString());
            assertEquals(List.of(keyMessage(0xE0, true), keyMessage(0xE2, true), keyMessage(0x4C, true),
                keyMessage(0x4C, false), keyMessage(0xE2, false), keyMessage(0xE0, false)), keyMessages(ctl));
        }
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "--type|na\u00efve|cannot type '\u00ef' (U+00EF",
        "--keys|ctrl+alt+nope|unknown key \"nope\"",
    })
    void refusedInputIsReportedBeforeConnecting(String option, String value, String message) {
        // Port 1 on loopback: any connection attempt would fail and say so.
        assertEquals(2, viewer("pw", "--host", "127.0.0.1", "--port", "1", "--user", "admin", option, value));
        assertTrue(err.toString().contains(message), err.toString());
        assertTrue(out.toString().isEmpty(), out.toString());
    }

    @Test
    void thePasswordIsNeverTakenFromTheCommandLine() {
        assertEquals(2, viewer("pw", "--host", "h", "--user", "u", "--password", "secret"));
        assertTrue(err.toString().contains("MOVANI_PASSWORD"), err.toString());
    }

    @Test
    void withoutTheEnvironmentVariableThePasswordIsTheFirstLineOfStandardInput() throws Exception {
        try (TestController ctl = new TestController(LOGIN + "hold\n")) {
            int rc = Main.run(new String[] {"--host", "127.0.0.1", "--port", Integer.toString(ctl.port()), "--user",
                    "admin", "--keys", "a"}, null, new ByteArrayInputStream("from-stdin\n".getBytes(StandardCharsets.UTF_8)),
                new PrintStream(out, true), new PrintStream(err, true));
            assertEquals(0, rc, err.toString());
            String creds = ctl.messages("credentials").get(0).hex();
            assertTrue(creds.contains(TestController.toHex("from-stdin".getBytes(StandardCharsets.UTF_8)) + "0000"), creds);
        }
    }

    @Test
    void aLostConnectionIsToldTornDownAndRetriedWithTheBackOff() throws Exception {
        int port;
        // The controller closes after the login and serves no second connection: every retry fails.
        try (TestController ctl = new TestController(LOGIN + "close\n")) {
            port = ctl.port();
            int rc = viewer("pw", "--host", "127.0.0.1", "--port", Integer.toString(port), "--user", "admin",
                "--screenshot", dir.resolve("none.png").toString(), "--reconnect-attempts", "2",
                "--reconnect-delay", "200", "--reconnect-max", "300");
            assertEquals(1, rc);
        }
        String log = out.toString();
        List<String> expected = List.of("Connection lost (connection closed or failed)",
            "Reconnecting in 0.2 s (attempt 1)", "Cannot connect to 127.0.0.1:" + port,
            "Reconnecting in 0.3 s (attempt 2)", "Giving up: could not reconnect");
        int at = 0;
        for (String line : expected) {
            at = log.indexOf(line, at);
            assertTrue(at >= 0, "missing in order: " + line + "\n" + log);
        }
        assertTrue(err.toString().contains("no screenshot written"), err.toString());
    }

    /**
     * In quick-cursor mode runImage returns early once a cursor is shown and
     * leaves the frame work to getDecodeImage; a loop that missed that would
     * count no second frame and send no further update request.
     */
    @Test
    void framesAfterAQuickCursorAppearsAreFinishedByGetDecodeImage() throws Exception {
        String frame = ViewerProcess.yarkonFrame(48, 32, "tiles");
        // The cursor-mode word of the update, bytes 16 to 19.
        String quick = frame.substring(0, 32) + "00000001" + frame.substring(40);
        String cursor = "04" + "00000008" + "00000004" + "00000004" + "00000004" + "00000001" + "00000000"
            + "ffff".repeat(16);
        try (TestController ctl = new TestController(LOGIN + "send " + quick + "\nsend " + cursor + "\nsend " + quick
                + "\nhold\n")) {
            Path png = dir.resolve("quick.png");
            ViewerProcess.Result r = ViewerProcess.run(Map.of("MOVANI_PASSWORD", "pw"), "--host", "127.0.0.1",
                "--port", Integer.toString(ctl.port()), "--user", "admin", "--screenshot", png.toString(),
                "--frames", "2");
            assertEquals(0, r.exit(), r.output());
            assertTrue(r.output().contains("2 frames in"), r.output());
            assertNull(ViewerProcess.firstDifference(ImageIO.read(png.toFile()), 48, 32));
            List<Integer> types = ctl.messages("msg").stream().map(TestController.Message::type).toList();
            // The first request, one after each frame, and the cursor-position requests of quick-cursor mode.
            assertEquals(3, types.stream().filter(t -> t == 3).count(), types.toString());
            assertTrue(types.contains(25), types.toString());
        }
    }

    @Test
    void aScreenshotOfOneYarkonFrameHoldsThePatternPixelForPixel() throws Exception {
        screenshotOfOneFrame("yarkon", 72, 40, 0);
    }

    /** 40 is no multiple of 16: rows lie 48 pixels apart and the colours sit in bytes 0 to 2. */
    @Test
    void aScreenshotOfOneAspeedJpegFrameHoldsThePattern() throws Exception {
        screenshotOfOneFrame("aspeed-jpeg", 40, 24, 6);
    }

    void screenshotOfOneFrame(String format, int width, int height, int tolerance) throws Exception {
        String frame = format.equals("yarkon") ? ViewerProcess.yarkonFrame(width, height, "tiles")
            : ViewerProcess.frame(format, Integer.toString(width), Integer.toString(height));
        try (TestController ctl = new TestController(LOGIN + "send " + frame + "\nhold\n")) {
            Path png = dir.resolve("shot.png");
            ViewerProcess.Result r = ViewerProcess.run(Map.of("MOVANI_PASSWORD", "pw"), "--host", "127.0.0.1",
                "--port", Integer.toString(ctl.port()), "--user", "admin", "--screenshot", png.toString(),
                "--frames", "1");
            assertEquals(0, r.exit(), r.output());
            assertTrue(r.output().matches("(?s).*1 frames in [0-9.]+ s: [0-9.]+ frames per second.*"), r.output());
            assertTrue(!r.output().contains("WARNING in native method"), r.output());
            var image = ImageIO.read(png.toFile());
            assertEquals(width, image.getWidth());
            assertEquals(height, image.getHeight());
            assertNull(ViewerProcess.firstDifference(image, width, height,
                format.equals("yarkon") ? ViewerProcess::pattern : ViewerProcess::jpegPattern, tolerance));
            assertTrue(ctl.clientClosed(), "the viewer tears the session down");
        }
    }
}
