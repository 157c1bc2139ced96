package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Recording headless and playing back without a controller, headless and in the window. */
class ViewerPlaybackTest {
    @TempDir
    Path dir;

    static void assertSamePicture(BufferedImage a, BufferedImage b) {
        assertEquals(a.getWidth(), b.getWidth());
        assertEquals(a.getHeight(), b.getHeight());
        for (int y = 0; y < a.getHeight(); y++) {
            for (int x = 0; x < a.getWidth(); x++) {
                assertEquals(a.getRGB(x, y), b.getRGB(x, y), "pixel " + x + "," + y);
            }
        }
    }

    /** Each format in a fresh viewer: the last played frame is the last live one, pixel for pixel. */
    @ParameterizedTest
    @ValueSource(strings = {"ast2100", "aspeed-jpeg", "hermon", "yarkon", "pilot3"})
    void aHeadlessRecordingPlaysBackToTheLastLiveFrame(String encoding) throws Exception {
        Path rec = dir.resolve(encoding + ".rec");
        Path live = dir.resolve("live.png");
        Path played = dir.resolve("played.png");
        try (Sim sim = Sim.start("--encoding", encoding, "--size", "128x96")) {
            ViewerDefectsTest.Run r = ViewerDefectsTest.viewer(Map.of("MOVANI_PASSWORD", Sim.PASSWORD), null,
                ViewerDefectsTest.at(sim, "--record", rec.toString(), "--frames", "5", "--screenshot", live.toString()));
            assertEquals(0, r.exit(), r.all());
            assertTrue(r.out().contains("recorded to " + rec), r.all());
        }
        ViewerDefectsTest.Run p = ViewerDefectsTest.viewer(Map.of(), null, "--play", rec.toString(), "--play-fps",
            "1000", "--screenshot", played.toString());
        assertEquals(0, p.exit(), p.all());
        assertTrue(p.out().contains("Playback finished"), p.all());
        assertTrue(p.out().contains("5 frames in"), p.all());
        ViewerCommandLineTest.assertNoStackTrace(p.err());
        assertSamePicture(ImageIO.read(live.toFile()), ImageIO.read(played.toFile()));
    }

    @Test
    void aDamagedRecordingSaysSoAfterItsLastWholeFrame() throws Exception {
        Path rec = dir.resolve("cut.rec");
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", "64x48")) {
            ViewerDefectsTest.Run r = ViewerDefectsTest.viewer(Map.of("MOVANI_PASSWORD", Sim.PASSWORD), null,
                ViewerDefectsTest.at(sim, "--record", rec.toString(), "--frames", "3"));
            assertEquals(0, r.exit(), r.all());
        }
        byte[] whole = Files.readAllBytes(rec);
        Files.write(rec, java.util.Arrays.copyOf(whole, whole.length - 5));
        ViewerDefectsTest.Run p = ViewerDefectsTest.viewer(Map.of(), null, "--play", rec.toString(), "--play-fps",
            "1000", "--screenshot", dir.resolve("x.png").toString());
        assertEquals(1, p.exit(), p.all());
        assertTrue(p.err().contains("is damaged after frame 2"), p.all());
        ViewerCommandLineTest.assertNoStackTrace(p.err());
    }

    /** Pause, single steps and the rate in the window, driven by its playback commands. */
    @Test
    void theWindowPausesStepsAndChangesRateAsAsked() throws Exception {
        String xvfbPath = null;
        for (String d : System.getenv().getOrDefault("PATH", "/usr/bin").split(File.pathSeparator)) {
            if (new File(d, "Xvfb").canExecute()) xvfbPath = new File(d, "Xvfb").getPath();
        }
        Assumptions.assumeTrue(xvfbPath != null, "Xvfb is not installed: window playback test skipped");
        Path rec = dir.resolve("long.rec");
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", "64x48")) {
            ViewerDefectsTest.Run r = ViewerDefectsTest.viewer(Map.of("MOVANI_PASSWORD", Sim.PASSWORD), null,
                ViewerDefectsTest.at(sim, "--record", rec.toString(), "--frames", "60"));
            assertEquals(0, r.exit(), r.all());
        }
        Process xvfb = new ProcessBuilder(xvfbPath, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp")
            .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        Process v = null;
        try {
            String number = new BufferedReader(new InputStreamReader(xvfb.getInputStream(), StandardCharsets.US_ASCII))
                .readLine();
            Assumptions.assumeTrue(number != null && !number.isBlank(), "Xvfb did not start");
            String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            ProcessBuilder pb = new ProcessBuilder(javaBin, "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
                "zelva.movani.viewer.Main", "--play", rec.toString(), "--play-fps", "4").redirectErrorStream(true);
            pb.environment().put("DISPLAY", ":" + number.trim());
            v = pb.start();
            BufferedReader out = new BufferedReader(new InputStreamReader(v.getInputStream(), StandardCharsets.UTF_8));
            OutputStream in = v.getOutputStream();
            Pattern reply = Pattern.compile("^Frame (\\d+), (paused|playing) at (\\d+) frames/s");
            java.util.function.Function<String, long[]> ask = command -> {
                try {
                    in.write((command + "\n").getBytes(StandardCharsets.UTF_8));
                    in.flush();
                    for (String line; (line = out.readLine()) != null; ) {
                        Matcher m = reply.matcher(line);
                        if (m.find()) {
                            return new long[] {Long.parseLong(m.group(1)), m.group(2).equals("paused") ? 1 : 0,
                                Long.parseLong(m.group(3))};
                        }
                    }
                    return null;
                } catch (java.io.IOException e) {
                    return null;
                }
            };
            long[] first;
            do {
                first = ask.apply("frame");
            } while (first != null && first[0] < 2);
            long[] paused = ask.apply("pause");
            // A frame already being read when the pause came may still show.
            Thread.sleep(600);
            long[] held = ask.apply("frame");
            Thread.sleep(600);
            long[] still = ask.apply("frame");
            long[] stepped = ask.apply("step 3");
            long[] faster = ask.apply("fps 40");
            long[] playing = ask.apply("play");
            Thread.sleep(500);
            long[] later = ask.apply("frame");
            assertEquals(1, paused[1]);
            assertEquals(held[0], still[0], "no frame while paused");
            assertEquals(still[0] + 3, stepped[0], "three steps, three frames");
            assertEquals(40, faster[2]);
            assertEquals(0, playing[1]);
            assertTrue(later[0] > stepped[0] + 4, "at 40 frames/s half a second shows more than 4 frames: " + later[0]);
        } finally {
            if (v != null) {
                v.destroy();
                v.waitFor(20, TimeUnit.SECONDS);
            }
            xvfb.destroy();
            xvfb.waitFor();
        }
    }
}
