package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.Map;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The Swing window under a virtual X server: it opens, shows the frame, and closes cleanly. */
class ViewerWindowTest {
    static Process xvfb;
    static String display;

    @BeforeAll
    static void startXvfb() throws Exception {
        String xvfbPath = null;
        for (String d : System.getenv().getOrDefault("PATH", "/usr/bin").split(File.pathSeparator)) {
            if (new File(d, "Xvfb").canExecute()) xvfbPath = new File(d, "Xvfb").getPath();
        }
        Assumptions.assumeTrue(xvfbPath != null, "Xvfb is not installed (apt-get install xvfb): window test skipped");
        // -displayfd picks a free display and writes its number on the descriptor.
        xvfb = new ProcessBuilder(xvfbPath, "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp")
            .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        String number = new BufferedReader(new InputStreamReader(xvfb.getInputStream(), StandardCharsets.US_ASCII))
            .readLine();
        Assumptions.assumeTrue(number != null && !number.isBlank(), "Xvfb did not start: window test skipped");
        display = ":" + number.trim();
    }

    @AfterAll
    static void stopXvfb() throws Exception {
        if (xvfb != null) {
            xvfb.destroy();
            xvfb.waitFor();
        }
    }

    @TempDir
    Path dir;

    @Test
    void keysClicksAndTheWheelInTheWindowReachTheController() throws Exception {
        String frame = ViewerProcess.yarkonFrame(96, 64, "tiles");
        try (TestController ctl = new TestController("handshake\nlogin-ok 7 1 0 1 1\nsend " + frame + "\nhold\n")) {
            String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            String cp = System.getProperty("movani.classpath", System.getProperty("java.class.path"));
            ProcessBuilder viewer = new ProcessBuilder(javaBin, "-Djava.library.path="
                + System.getProperty("java.library.path"), "-cp", cp, "zelva.movani.viewer.Main", "--host", "127.0.0.1",
                "--port", Integer.toString(ctl.port()), "--user", "admin").redirectErrorStream(true);
            viewer.environment().put("MOVANI_PASSWORD", "pw");
            viewer.environment().put("DISPLAY", display);
            Process v = viewer.start();
            String driverOut;
            try {
                ProcessBuilder driver = new ProcessBuilder(javaBin, "-cp", cp, InputDriver.class.getName())
                    .redirectErrorStream(true);
                driver.environment().put("DISPLAY", display);
                Process d = driver.start();
                driverOut = new String(d.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
                assertTrue(d.waitFor(60, TimeUnit.SECONDS));
            } finally {
                v.destroy();
                v.waitFor(30, TimeUnit.SECONDS);
            }
            assertTrue(driverOut.contains("DONE"), driverOut);
            List<String> keys = new ArrayList<>();
            List<String> pointer = new ArrayList<>();
            for (TestController.Message m : ctl.messages("msg")) {
                if (m.type() == 4) keys.add(m.hex());
                if (m.type() == 5) pointer.add(m.hex().substring(0, 14));
            }
            assertEquals(List.of(ViewerHeadlessTest.keyMessage(0xE1, true), ViewerHeadlessTest.keyMessage(0x04, true),
                ViewerHeadlessTest.keyMessage(0x04, false), ViewerHeadlessTest.keyMessage(0xE1, false)), keys);
            // Button 1 down and up, then the wheel step down as a button-5 click, all at remote (10, 20).
            int down = pointer.indexOf("050001000a0014");
            assertTrue(down >= 0, pointer.toString());
            int up = pointer.subList(down, pointer.size()).indexOf("050000000a0014");
            assertTrue(up > 0, pointer.toString());
            assertTrue(pointer.subList(down + up, pointer.size()).contains("050010000a0014"), pointer.toString());
        }
    }

    /** A window half the screen's size shows all of it: flat macroblocks become flat 8 x 8 squares. */
    @Test
    void aSmallerWindowShowsTheWholeScreenScaledDown() throws Exception {
        String frame = ViewerProcess.frame("aspeed-jpeg", "96", "64");
        String script = "handshake\nlogin-ok 7 1 0 1 1\n" + ("send " + frame + "\nsleep 500\n").repeat(16) + "hold\n";
        try (TestController ctl = new TestController(script)) {
            Path png = dir.resolve("scaled.png");
            ViewerProcess.Result r = ViewerProcess.run(Map.of("MOVANI_PASSWORD", "pw", "DISPLAY", display),
                "--host", "127.0.0.1", "--port", Integer.toString(ctl.port()), "--user", "admin",
                "--window-size", "48x32", "--window-screenshot", png.toString());
            String shown = r.output().replace("native method", "native code");
            assertEquals(List.of(), ViewerProcess.ownJniWarnings(r.output()), shown);
            assertEquals(0, r.exit(), shown);
            var image = ImageIO.read(png.toFile());
            assertEquals(48, image.getWidth());
            assertEquals(32, image.getHeight());
            // Inside each square, away from the blended edges, the colour of its macroblock.
            assertNull(ViewerProcess.firstDifference(image, 48, 32,
                (x, y) -> x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7
                    ? image.getRGB(x, y) & 0xffffff : ViewerProcess.jpegPattern(2 * x, 2 * y), 8));
        }
    }

    @Test
    void theWindowShowsTheFrameAsSentAndClosesCleanly() throws Exception {
        String frame = ViewerProcess.yarkonFrame(96, 64, "tiles");
        // Frames every half second wake the frame loop, so that it can end when the window closes.
        String script = "handshake\nlogin-ok 7 1 0 1 1\n" + ("send " + frame + "\nsleep 500\n").repeat(16) + "hold\n";
        try (TestController ctl = new TestController(script)) {
            Path png = dir.resolve("window.png");
            ViewerProcess.Result r = ViewerProcess.run(Map.of("MOVANI_PASSWORD", "pw", "DISPLAY", display),
                "--host", "127.0.0.1", "--port", Integer.toString(ctl.port()), "--user", "admin",
                "--window-screenshot", png.toString());
            // The child's output is shown without its JNI lines: the JDK's font warnings would fail the run.
            String shown = r.output().replace("native method", "native code");
            assertEquals(List.of(), ViewerProcess.ownJniWarnings(r.output()), shown);
            assertEquals(0, r.exit(), shown);
            assertTrue(r.output().contains("Window captured to"), shown);
            assertTrue(r.output().contains("Frame loop stopped"), shown);
            var image = ImageIO.read(png.toFile());
            assertNull(ViewerProcess.firstDifference(image, 96, 64));
            assertTrue(ctl.clientClosed());
        }
    }
}
