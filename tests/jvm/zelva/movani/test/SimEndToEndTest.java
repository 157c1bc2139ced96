package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;
import zelva.movani.ui.ViewerCallbacks;
import zelva.movani.viewer.CursorState;
import zelva.movani.viewer.Main;

/** The reference viewer in this JVM against the simulated controller in a process of its own. */
class SimEndToEndTest {
    private static final int WIDTH = 640;
    private static final int HEIGHT = 480;
    // The live console's layout: bar, margin, text cells of the prompt row.
    private static final int BAR = 24;
    private static final int MARGIN = 16;
    private static final int CELL_W = 12;
    private static final int CELL_H = 18;
    private static final int PROMPT_Y = BAR + MARGIN + 4 + CELL_H;
    private static final int PROMPT_X = MARGIN + 6;

    @TempDir
    Path dir;

    /** A gradient that uses every level of each colour, flat areas and sharp edges. */
    static BufferedImage testPicture() {
        BufferedImage p = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                int rgb = (x * 255 / WIDTH) << 16 | (y * 255 / HEIGHT) << 8 | ((x + y) & 0xFF);
                if (x >= 40 && x < 240 && y >= 40 && y < 160) rgb = 0xC0C0C0;
                if (x >= 40 && x < 240 && y >= 40 && y < 56) rgb = 0x2050C0;
                if (x >= 300 && x < 500 && y >= 200 && y < 320) rgb = ((x / 4 + y / 4) & 1) == 0 ? 0xFFFFFF : 0;
                p.setRGB(x, y, rgb);
            }
        }
        return p;
    }

    /** Runs the viewer's headless mode in a JVM of its own, as a person runs it. */
    static String viewer(int port, String... extra) throws Exception {
        String[] base = {"--host", "127.0.0.1", "--port", Integer.toString(port), "--user", "admin"};
        String[] args = new String[base.length + extra.length];
        System.arraycopy(base, 0, args, 0, base.length);
        System.arraycopy(extra, 0, args, base.length, extra.length);
        ViewerProcess.Result r = ViewerProcess.run(Map.of("MOVANI_PASSWORD", Sim.PASSWORD), args);
        assertEquals(0, r.exit(), r.output());
        assertTrue(ViewerProcess.ownJniWarnings(r.output()).isEmpty(), r.output());
        return r.output();
    }

    // Lossless forms: the picture reduced as the format reduces it (mask of the
    // bits kept per pixel). JPEG-style forms: worst colour difference of one
    // pixel and mean over all, a little above what was measured on this
    // picture: ast2100 444 level 11 worst 12 mean 0.55; aspeed-jpeg level 7
    // worst 180 mean 1.31 (the worst on the checkerboard's edges).
    @ParameterizedTest(name = "{0} {1}")
    @CsvSource({
        "ast2100, 444;level=11;vq, 0, 20, 0.8",
        "aspeed-jpeg, level=7, 0, 190, 1.6",
        "hermon, full;16, 0xF8F8F8, 0, 0",
        "hermon, tiles;8, 0xC0C0C0, 0, 0",
        "yarkon, hextile;plain, 0xF8F8F8, 0, 0",
        "yarkon, raw;huffman, 0xF8F8F8, 0, 0",
        "pilot3, planes32, 0xFFFFFF, 0, 0",
        "pilot3, planes16, 0xF8FCF8, 0, 0",
    })
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void theScreenshotIsTheServedPicture(String encoding, String form, String mask, int worst, double mean)
            throws Exception {
        File png = dir.resolve("served.png").toFile();
        BufferedImage served = testPicture();
        ImageIO.write(served, "png", png);
        File shot = dir.resolve("shot.png").toFile();
        try (Sim sim = Sim.start("--once", "--encoding", encoding, "--form", form.replace(';', ','),
                "--image", png.getPath())) {
            viewer(sim.port(), "--screenshot", shot.getPath(), "--frames", "1");
        }
        BufferedImage got = ImageIO.read(shot);
        assertEquals(WIDTH, got.getWidth());
        assertEquals(HEIGHT, got.getHeight());
        int keep = Integer.decode(mask);
        int worstSeen = 0;
        long sum = 0;
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                int a = got.getRGB(x, y), b = served.getRGB(x, y);
                if (keep != 0) {
                    assertEquals(Integer.toHexString(b & keep), Integer.toHexString(a & 0xFFFFFF),
                        "pixel " + x + "," + y);
                    continue;
                }
                for (int s = 0; s <= 16; s += 8) {
                    int e = Math.abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF));
                    worstSeen = Math.max(worstSeen, e);
                    sum += e;
                }
            }
        }
        if (keep == 0) {
            double meanSeen = sum / (3.0 * WIDTH * HEIGHT);
            System.out.printf("%s %s: worst %d mean %.3f%n", encoding, form, worstSeen, meanSeen);
            assertTrue(worstSeen <= worst, "worst " + worstSeen);
            assertTrue(meanSeen <= mean, "mean " + meanSeen);
        }
    }

    /**
     * --frame-cycle 3 sends a third frame turned twice a third of the width
     * (whole blocks) sideways, as a full frame for an incremental request:
     * every block of it goes through the viewer's copy, in runs of a row.
     */
    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void theThirdFrameOfACycleReachesTheScreenshotPixelForPixel() throws Exception {
        File png = dir.resolve("served.png").toFile();
        BufferedImage served = testPicture();
        ImageIO.write(served, "png", png);
        File shot = dir.resolve("shot.png").toFile();
        try (Sim sim = Sim.start("--once", "--encoding", "yarkon", "--form", "hextile,plain", "--image", png.getPath(),
                "--frame-cycle", "3")) {
            viewer(sim.port(), "--screenshot", shot.getPath(), "--frames", "3");
        }
        BufferedImage got = ImageIO.read(shot);
        int shift = 2 * (WIDTH / 3 / 16 * 16);
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                int want = served.getRGB(x, y) & 0xF8F8F8;
                int seen = got.getRGB((x + shift) % WIDTH, y) & 0xFFFFFF;
                assertEquals(Integer.toHexString(want), Integer.toHexString(seen), "pixel " + x + "," + y);
            }
        }
    }

    /** Pixels of the prompt colour in text cell {@code cell} of the prompt row. */
    private static int promptPixels(BufferedImage p, int cell) {
        int n = 0;
        for (int y = PROMPT_Y; y < PROMPT_Y + CELL_H; y++) {
            for (int x = PROMPT_X + cell * CELL_W; x < PROMPT_X + (cell + 1) * CELL_W; x++) {
                // 0xFFFF66 as Yarkon shows it
                if ((p.getRGB(x, y) & 0xFFFFFF) == 0xF8F860) n++;
            }
        }
        return n;
    }

    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void typedTextReachesTheConsoleAndTheNextScreenshot() throws Exception {
        File before = dir.resolve("before.png").toFile();
        File after = dir.resolve("after.png").toFile();
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", WIDTH + "x" + HEIGHT)) {
            viewer(sim.port(), "--screenshot", before.getPath(), "--frames", "1");
            String out = viewer(sim.port(), "--type", "abc", "--screenshot", after.getPath(), "--frames", "1");
            assertTrue(out.contains("sent 6 key messages"), out);
            List<String> log = sim.awaitLog(l -> l.contains("key 0x6 up"), 5000);
            for (String k : List.of("key 0x4 down", "key 0x4 up", "key 0x5 down", "key 0x6 down")) {
                assertTrue(log.stream().anyMatch(l -> l.contains(k)), k + " in " + log);
            }
        }
        BufferedImage b = ImageIO.read(before), a = ImageIO.read(after);
        // "SIM> " fills cells 0 to 4; the text cursor blinks in the first free cell.
        assertTrue(promptPixels(b, 0) > 0, "no prompt in the first screenshot");
        for (int cell = 6; cell <= 7; cell++) assertEquals(0, promptPixels(b, cell), "cell " + cell + " before");
        for (int cell = 5; cell <= 7; cell++) {
            int n = promptPixels(a, cell);
            // A glyph, not the solid text cursor block.
            assertTrue(n > 5 && n < (CELL_W - 2) * (CELL_H - 4), "cell " + cell + " after: " + n);
        }
    }

    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void plainPointerEventsMoveTheSimulatedCursor() throws Exception {
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", WIDTH + "x" + HEIGHT);
             LiveViewer v = new LiveViewer(sim.port(), Sim.PASSWORD, 100, 0)) {
            assertTrue(v.open(), v.status().toString());
            assertTrue(v.awaitFramesSinceConnect(2, 20000), v.status().toString());
            v.session.sendPointer(123, 45, 1, 0);
            List<String> log = sim.awaitLog(l -> l.startsWith("pointer 123,45"), 5000);
            assertTrue(log.stream().anyMatch(l -> l.startsWith("pointer 123,45 buttons 1")), log.toString());
        }
    }

    @Test
    @Timeout(value = 90, unit = TimeUnit.SECONDS)
    void encryptedPointerEventsMoveTheSimulatedCursor() throws Exception {
        Map<String, String> cipher = Map.of("MOVANI_POINTER_KEY", "000102030405060708090a0b0c0d0e0f",
            "MOVANI_POINTER_IV", "f0e0d0c0b0a090807060504030201000");
        try (Sim sim = Sim.start(0, cipher, "--encoding", "yarkon", "--size", WIDTH + "x" + HEIGHT,
                "--encrypt-pointer")) {
            String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            ProcessBuilder pb = new ProcessBuilder(javaBin, "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
                PointerChild.class.getName(), Integer.toString(sim.port()), "321", "210").redirectErrorStream(true);
            pb.environment().putAll(cipher);
            pb.environment().put("MOVANI_PASSWORD", Sim.PASSWORD);
            Process child = pb.start();
            byte[] out = child.getInputStream().readAllBytes();
            assertTrue(child.waitFor(60, TimeUnit.SECONDS));
            String text = new String(out, StandardCharsets.UTF_8);
            assertEquals(0, child.exitValue(), text);
            assertTrue(ViewerProcess.ownJniWarnings(text).isEmpty(), text);
            List<String> log = sim.awaitLog(l -> l.startsWith("encrypted pointer 321,210"), 5000);
            assertTrue(log.stream().anyMatch(l -> l.startsWith("encrypted pointer 321,210 buttons 1")),
                log.toString());
            assertFalse(log.stream().anyMatch(l -> l.contains("dropped")), log.toString());
        }
    }

    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void eachViewerOfOneJvmShowsTheScreenOfTheSameSize() throws Exception {
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", WIDTH + "x" + HEIGHT)) {
            for (int viewer = 0; viewer < 2; viewer++) {
                try (LiveViewer v = new LiveViewer(sim.port(), Sim.PASSWORD, 100, 0)) {
                    assertTrue(v.open(), v.status().toString());
                    assertTrue(v.awaitFramesSinceConnect(1, 20000), "viewer " + viewer + ": " + v.status());
                    assertEquals(WIDTH, v.screen().width());
                }
            }
        }
    }

    @Test
    @Timeout(value = 90, unit = TimeUnit.SECONDS)
    void theViewerReconnectsWhenTheControllerComesBack() throws Exception {
        Sim first = Sim.start("--encoding", "yarkon", "--size", WIDTH + "x" + HEIGHT);
        int port = first.port();
        try (LiveViewer v = new LiveViewer(port, Sim.PASSWORD, 200, 50)) {
            try {
                assertTrue(v.open(), v.status().toString());
                assertTrue(v.awaitFramesSinceConnect(2, 20000), v.status().toString());
            } finally {
                first.close();
            }
            long end = System.currentTimeMillis() + 20000;
            while (v.status().stream().noneMatch(s -> s.startsWith("Connection lost"))) {
                assertTrue(System.currentTimeMillis() < end, v.status().toString());
                Thread.sleep(20);
            }
            try (Sim second = Sim.start(port, Map.of(), "--encoding", "yarkon", "--size", WIDTH + "x" + HEIGHT)) {
                assertEquals(port, second.port());
                assertTrue(v.awaitStatus("Reconnected", 30000), v.status().toString());
                assertTrue(v.awaitFramesSinceConnect(2, 20000), v.status().toString());
                LiveViewer.Screen s = v.screen();
                assertEquals(WIDTH, s.width());
                assertEquals(HEIGHT, s.height());
                // The bar and the console of the fresh simulator, as Yarkon shows them.
                assertEquals(0x303030, s.at(WIDTH - 2, 2));
                assertEquals(0x000000, s.at(MARGIN + 2, BAR + MARGIN + 2));
                assertTrue(second.logLines().stream().anyMatch(l -> l.startsWith("login accepted")));
            }
        }
    }

    private static final Path PROC_STATUS = Path.of("/proc/self/status");

    private static long status(String field) throws IOException {
        for (String line : Files.readAllLines(PROC_STATUS)) {
            if (line.startsWith(field + ":")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        throw new IOException(field + " not in " + PROC_STATUS);
    }

    private static long openFds() throws IOException {
        try (var s = Files.list(Path.of("/proc/self/fd"))) {
            return s.count();
        }
    }

    /** One connect, login, init, frame, destory cycle; false when no frame came. */
    private static boolean cycle(int port, ByteBuffer frame, ByteBuffer cursor) {
        RMConnection conn = new RMConnection();
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", port)));
        assertTrue(conn.checkValidUser(new UserInfo("admin", Sim.PASSWORD)));
        RemoteVideo video = new RemoteVideo();
        AtomicInteger error = new AtomicInteger();
        video.setCallbacks(new ViewerCallbacks() {
            @Override public void errorHandler(int code) { error.set(code); }
        });
        video.init(RemoteVideo.class, frame, cursor);
        // The full-update flag outlives a destory: without this the first request is incremental.
        video.refresh();
        try {
            int fps = video.getFPS();
            video.updateImage();
            for (int i = 0; i < 20 && error.get() == 0; i++) {
                CursorState.clear(cursor);
                int rc = video.runImage();
                // As the frame loop does: a shown cursor leaves the frame's work to getDecodeImage.
                if (error.get() == 0 && CursorState.read(cursor) != null && (rc == 0 || rc == -1)) {
                    video.getDecodeImage(rc);
                }
                if (video.getFPS() != fps) return true;
            }
            return false;
        } finally {
            video.destory();
        }
    }

    @Test
    @Timeout(value = 300, unit = TimeUnit.SECONDS)
    void aThousandSessionsLeaveNoDescriptorsThreadsOrMemoryBehind() throws Exception {
        assumeTrue(Files.exists(PROC_STATUS), "needs /proc");
        NativeLibrary.load();
        File png = dir.resolve("small.png").toFile();
        ImageIO.write(testPicture().getSubimage(0, 0, 64, 64), "png", png);
        ByteBuffer frame = ByteBuffer.allocateDirect(1024 * 768 * 4);
        ByteBuffer cursor = ByteBuffer.allocateDirect(20 + 64 * 64 * 4);
        try (Sim sim = Sim.start("--encoding", "yarkon", "--form", "raw,plain", "--image", png.getPath())) {
            // Warm-up: class loading, the library's first-use state, the JIT.
            for (int i = 0; i < 50; i++) assertTrue(cycle(sim.port(), frame, cursor), "warm-up cycle " + i);
            System.gc();
            long fds0 = openFds(), threads0 = status("Threads"), rss0 = status("VmRSS");
            int active0 = Thread.activeCount();
            long start = System.nanoTime();
            for (int i = 0; i < 1000; i++) assertTrue(cycle(sim.port(), frame, cursor), "cycle " + i);
            double seconds = (System.nanoTime() - start) / 1e9;
            System.gc();
            long fds1 = openFds(), threads1 = status("Threads"), rss1 = status("VmRSS");
            int active1 = Thread.activeCount();
            System.out.printf("1000 sessions in %.1f s; fds %d -> %d, threads %d -> %d (Java %d -> %d),"
                + " VmRSS %d -> %d kB%n", seconds, fds0, fds1, threads0, threads1, active0, active1, rss0, rss1);
            assertTrue(fds1 <= fds0 + 2, "open descriptors " + fds0 + " -> " + fds1);
            // The JVM may start a compiler thread of its own meanwhile.
            assertTrue(threads1 <= threads0 + 4, "threads " + threads0 + " -> " + threads1);
            assertTrue(active1 <= active0 + 1, "Java threads " + active0 + " -> " + active1);
            // AddressSanitizer's quarantine holds freed memory back by design.
            String preload = System.getenv("LD_PRELOAD");
            if (preload == null || !preload.contains("asan")) {
                assertTrue(rss1 <= rss0 + 32 * 1024, "VmRSS " + rss0 + " -> " + rss1 + " kB");
            }
            // One simulator served every session, one after another.
            assertEquals(1050, sim.logLines().stream().filter(l -> l.startsWith("login accepted")).count());
        }
    }
}
