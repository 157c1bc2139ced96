package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

/** Frames of the lossless formats through the whole library into the host's frame buffer. */
class DecodersTest {
    private static byte[] pixel(Viewer v, int x, int y, int rowLength) {
        byte[] px = new byte[4];
        v.frame.get((y * rowLength + x) * 4, px);
        return px;
    }

    private static List<String> clips(Viewer v) {
        return v.calls().stream().filter(c -> c.startsWith("addClipBounds")).toList();
    }

    private static final byte F8 = (byte) 0xF8;

    @Test
    void yarkonTilesLandWhereTheyBelongWithOneClipEach() throws Exception {
        // Three background-only tiles: blue at (0, 0), green at (1, 0), red at (2, 1).
        String tiles = "01 0003 00000000"
                + " 00 00 0003 02 1f00"
                + " 01 00 0003 02 e003"
                + " 02 01 0003 02 007c";
        try (Viewer v = new Viewer(Viewer.update(64, 32, 96, 0, 28, tiles))) {
            assertEquals(0, v.video.runImage());
            assertEquals(List.of("addClipBounds 0 0 16 16", "addClipBounds 1 0 16 16", "addClipBounds 2 1 16 16"),
                    clips(v));
            assertArrayEquals(new byte[] {0, F8, 0, 0}, pixel(v, 15, 15, 64));
            assertArrayEquals(new byte[] {0, 0, F8, 0}, pixel(v, 16, 0, 64));
            assertArrayEquals(new byte[] {0, 0, 0, F8}, pixel(v, 47, 31, 64));
        }
    }

    @Test
    void aClipCallbackThatThrowsStillGetsEveryBlockInOrder() throws Exception {
        String tiles = "01 0003 00000000"
                + " 00 00 0003 02 1f00"
                + " 01 00 0003 02 e003"
                + " 02 01 0003 02 007c";
        String frame = Viewer.update(64, 32, 96, 0, 28, tiles);
        try (Viewer v = new Viewer(frame + frame)) {
            List<String> clips = new java.util.ArrayList<>();
            v.video.setCallbacks(new zelva.movani.ui.ViewerCallbacks() {
                @Override public void addClipBounds(int x, int y, int w, int h) {
                    clips.add(x + " " + y + " " + w + " " + h);
                    if (clips.size() % 2 == 1) throw new IllegalStateException("the host's own fault");
                }
            });
            assertEquals(0, v.video.runImage());
            assertEquals(0, v.video.runImage(), "the next frame is read and reported too");
            assertEquals(List.of("0 0 16 16", "1 0 16 16", "2 1 16 16", "0 0 16 16", "1 0 16 16", "2 1 16 16"), clips);
            assertEquals(2, v.requests().size());
        }
    }

    @Test
    void oneByOneRectangleReachesTheErrorHandlerAndTheViewerGoesOn() throws Exception {
        String tile = "01 0001 00000000 00 00 0003 02 1f00";
        try (Viewer v = new Viewer(Viewer.update(1, 1, 96, 0, 14, tile) + Viewer.update(64, 32, 96, 0, 14, tile))) {
            assertEquals(-1, v.video.runImage());
            assertTrue(v.calls().contains("errorHandler -3"), v.calls().toString());
            // The stream is still in step: the next update decodes.
            v.clearCalls();
            assertEquals(0, v.video.runImage());
            assertEquals(List.of("addClipBounds 0 0 16 16"), clips(v));
        }
    }

    @Test
    void hermonFullScreenIsMarkedAsAFullUpdate() throws Exception {
        // 4 x 2 pixels of 16 bits, low byte first: blue, green, red, white, then black.
        String payload = "01 00 00000000 0000001a 1f00 e003 007c ffff 0000 0000 0000 0000";
        try (Viewer v = new Viewer(Viewer.update(4, 2, 89, 0, 26, payload))) {
            assertEquals(0, v.video.runImage());
            assertEquals(List.of("addClipBounds -1 -1 16 16"), clips(v));
            assertArrayEquals(new byte[] {0, F8, 0, 0}, pixel(v, 0, 0, 4));
            assertArrayEquals(new byte[] {0, 0, F8, 0}, pixel(v, 1, 0, 4));
            assertArrayEquals(new byte[] {0, 0, 0, F8}, pixel(v, 2, 0, 4));
            assertArrayEquals(new byte[] {0, F8, F8, F8}, pixel(v, 3, 0, 4));
            assertArrayEquals(new byte[] {0, 0, 0, 0}, pixel(v, 0, 1, 4));
        }
    }

    @Test
    void pilot3PaletteEntriesBecomePixels() throws Exception {
        StringBuilder palette = new StringBuilder();
        for (int i = 0; i < 256; i++) palette.append(i == 7 ? "10203040" : "00000000");
        String payload = "01 01 00 000000 0000040c " + palette + " 07 07";
        try (Viewer v = new Viewer(Viewer.update(2, 1, 97, 0, 1036, payload))) {
            assertEquals(0, v.video.runImage());
            assertEquals(List.of("addClipBounds -1 -1 16 16"), clips(v));
            byte[] expected = {0x40, 0x10, 0x20, 0x30};
            assertArrayEquals(expected, pixel(v, 0, 0, 2));
            assertArrayEquals(expected, pixel(v, 1, 0, 2));
        }
    }
}
