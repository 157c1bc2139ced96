package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A live session recorded through the natives, played back in place of the
 * network, and turned into pictures by movani-rec.
 */
class RecordingTest {
    private static final int W = 96;
    private static final int H = 64;
    // Yarkon first: its decoder, the first one made, decodes the ASPEED frames too.
    private static final String[] FORMATS = {"yarkon", "yarkon", "aspeed-jpeg", "yarkon", "aspeed-jpeg", "yarkon"};

    /** One frame's wire message: the update header and the generated payload. */
    private static byte[] message(int encoding, byte[] payload) {
        byte[] m = new byte[24 + payload.length];
        int[] fields16 = {0, 1, 0, 0, W, H};
        for (int i = 0; i < fields16.length; i++) {
            m[i * 2] = (byte) (fields16[i] >> 8);
            m[i * 2 + 1] = (byte) fields16[i];
        }
        putInt(m, 12, encoding);
        putInt(m, 16, 0);
        putInt(m, 20, payload.length);
        System.arraycopy(payload, 0, m, 24, payload.length);
        return m;
    }

    private static void putInt(byte[] b, int at, int v) {
        for (int i = 0; i < 4; i++) b[at + i] = (byte) (v >> (24 - 8 * i));
    }

    record Run(int exit, String out, String err) {}

    private static Run run(String... cmd) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(cmd).start();
        p.getOutputStream().close();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        Thread drain = new Thread(() -> {
            try (InputStream in = p.getErrorStream()) {
                in.transferTo(err);
            } catch (IOException ignored) {
                // the process ended
            }
        });
        drain.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "tool finished: " + String.join(" ", cmd));
        drain.join();
        return new Run(p.exitValue(), out, err.toString(StandardCharsets.UTF_8));
    }

    private static byte[] snapshot(Viewer v) {
        byte[] b = new byte[v.frame.capacity()];
        v.frame.duplicate().clear().get(b);
        return b;
    }

    /** The exported picture against the frame buffer, pixel bytes 0, blue, green, red. */
    private static void assertPictureEquals(byte[] frame, Path png, String what) throws IOException {
        BufferedImage image = ImageIO.read(png.toFile());
        assertEquals(W, image.getWidth(), what);
        assertEquals(H, image.getHeight(), what);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                int p = (y * W + x) * 4;
                int expected = (frame[p + 3] & 0xff) << 16 | (frame[p + 2] & 0xff) << 8 | (frame[p + 1] & 0xff);
                int got = image.getRGB(x, y) & 0xffffff;
                if (expected != got) {
                    assertEquals(Integer.toHexString(expected), Integer.toHexString(got), what + " at " + x + "," + y);
                }
            }
        }
    }

    /** Records every live frame after the first, then plays the file back. */
    private static void recordThenPlay(Viewer v, Path recording, Path missing, List<byte[]> live) {
        int n = FORMATS.length;
        assertTrue(v.video.screenRecordingStartCapture(recording.toString()));
        assertFalse(v.video.screenRecordingStartCapture(recording.toString()), "one recording at a time");
        for (int i = 0; i < n; i++) {
            if (i == n - 1) assertTrue(v.video.screenRecordingStopCapture());
            v.video.runImage();
            live.add(snapshot(v));
        }
        assertFalse(v.video.screenRecordingStopCapture(), "the recording ended with the last frame");
        assertFalse(Arrays.equals(live.get(1), live.get(3)), "the frames differ, so the comparison means something");

        assertFalse(v.video.screenRecordingLoad(missing.toString()));
        assertTrue(v.video.screenRecordingLoad(recording.toString()));
        v.clearCalls();
        for (int i = 1; i < n; i++) {
            v.video.runImage();
            assertArrayEquals(live.get(i), snapshot(v), "played frame " + i + " as seen live");
        }
        assertEquals(-1, v.video.runImage());
        assertTrue(v.calls().contains("errorHandler -4"), v.calls().toString());
        assertTrue(v.video.screenRecordingStop());
        v.video.runImage();
        assertArrayEquals(live.get(1), snapshot(v), "a restart plays the first recorded update");
        assertTrue(v.video.screenRecordingUnload());
        assertFalse(v.video.screenRecordingUnload());
    }

    @Test
    void liveSessionRecordedPlayedBackAndExported(@TempDir Path dir) throws Exception {
        String framegen = System.getProperty("movani.framegen", "movani-framegen");
        StringBuilder script = new StringBuilder();
        List<byte[]> wire = new ArrayList<>();
        for (int i = 0; i < FORMATS.length; i++) {
            Path payload = dir.resolve("payload" + i + ".bin");
            Run gen = run(framegen, FORMATS[i], "" + W, "" + H, "" + (i + 1), payload.toString());
            assertEquals(0, gen.exit(), gen.err());
            int encoding = Integer.parseInt(gen.out().trim().split(" ")[1]);
            script.append(String.format("send-update 0 0 %d %d %d 0 @%s\n", W, H, encoding, payload));
            wire.add(message(encoding, Files.readAllBytes(payload)));
        }
        Path folder = Files.createDirectories(
                dir.resolve("a folder whose name alone is longer than sixty-three bytes of path text"));
        Path recording = folder.resolve("session.rec");
        assertTrue(recording.toString().getBytes(StandardCharsets.UTF_8).length > 63);

        int n = FORMATS.length;
        List<byte[]> live = new ArrayList<>();
        try (Viewer v = new Viewer(script.toString())) {
            try {
                recordThenPlay(v, recording, dir.resolve("missing.rec"), live);
            } finally {
                // The playback words are the library's: a failure must not
                // leave later tests reading this file.
                v.video.screenRecordingUnload();
            }
            assertEquals(n, v.requests().size(), "one request per live frame, none during playback");
        }

        // The file: the second to the last update, byte for byte as they came.
        ByteArrayOutputStream expected = new ByteArrayOutputStream();
        for (int i = 1; i < n; i++) expected.write(wire.get(i));
        byte[] file = Files.readAllBytes(recording);
        assertArrayEquals(expected.toByteArray(), file);

        String rec = System.getProperty("movani.rec", "");
        assumeFalse(rec.isEmpty(), "movani-rec is not built here");

        Run info = run(rec, "info", recording.toString());
        assertEquals(0, info.exit(), info.err());
        assertTrue(info.out().contains((n - 1) + " complete records, " + file.length + " bytes"), info.out());

        Path pictures = dir.resolve("pictures");
        Run export = run(rec, "export", recording.toString(), pictures.toString());
        assertEquals(0, export.exit(), export.err());
        for (int i = 1; i < n; i++) {
            assertPictureEquals(live.get(i), pictures.resolve(String.format("frame-%06d.png", i - 1)), "picture " + i);
        }

        // Cut inside the payload of the last record: the complete ones are
        // still exported, and the damage is named.
        int lastStart = file.length - wire.get(n - 1).length;
        Path cut = dir.resolve("cut.rec");
        Files.write(cut, Arrays.copyOf(file, lastStart + 30));
        Run cutInfo = run(rec, "info", cut.toString());
        assertNotEquals(0, cutInfo.exit());
        assertTrue((cutInfo.out() + cutInfo.err()).contains("inside the payload of record " + (n - 2)),
                cutInfo.out() + cutInfo.err());
        Path cutPictures = dir.resolve("cut-pictures");
        Run cutExport = run(rec, "export", cut.toString(), cutPictures.toString());
        assertNotEquals(0, cutExport.exit());
        assertTrue(cutExport.err().contains("inside the payload"), cutExport.err());
        for (int i = 1; i < n - 1; i++) {
            assertPictureEquals(live.get(i), cutPictures.resolve(String.format("frame-%06d.png", i - 1)), "cut " + i);
        }
        assertFalse(Files.exists(cutPictures.resolve(String.format("frame-%06d.png", n - 2))));

        Run missing = run(rec, "export", dir.resolve("missing.rec").toString(), cutPictures.toString());
        assertNotEquals(0, missing.exit());
        assertTrue(missing.err().contains("cannot open"), missing.err());
    }
}
