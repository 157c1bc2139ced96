package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/** Frames of the older ASPEED format, and its meeting with an AST2100 connection. */
class AspeedJpegFrameTest {
    // One macroblock whose six data units have DC size 0 and end at once: flat mid grey.
    static final String GREY_MACROBLOCK = "00000001 00000000 80a2284a 00000000";

    @Test
    void flatMacroblockIsGreyInItsOwnPixelLayout() throws Exception {
        try (Viewer v = new Viewer(Viewer.update(16, 16, 88, 0, 16, GREY_MACROBLOCK))) {
            assertEquals(0, v.video.runImage());
            byte[] px = new byte[4];
            for (int[] at : new int[][] {{0, 0}, {15, 15}, {7, 9}}) {
                v.frame.get((at[1] * 16 + at[0]) * 4, px);
                assertArrayEquals(new byte[] {(byte) 128, (byte) 128, (byte) 128, 0}, px);
            }
            assertEquals(0, v.video.getScreenLevel(), "this format reports no level");
            assertEquals(0, v.video.getScreenMode(), "nor a mode");
        }
    }

    @Test
    void aLaterRectangleOfTheOtherAspeedEncodingGoesToTheFirstDecoder() throws Exception {
        String ast2100End = "05 06 01bc 00000090";
        try (Viewer v = new Viewer(Viewer.update(16, 16, 87, 0, 8, ast2100End)
                + Viewer.update(16, 16, 88, 0, 16, GREY_MACROBLOCK))) {
            v.video.runImage();
            assertEquals(444, v.video.getScreenMode());
            v.frame.put(0, new byte[] {1, 2, 3, 4});
            v.video.runImage();
            // The AST2100 decoder read the 88 payload as its own frame: mode field
            // 0x0001, and byte 0 of the pixels left alone, as only its layout does.
            assertEquals(1, v.video.getScreenMode());
            byte[] px = new byte[4];
            v.frame.get(0, px);
            assertEquals(1, px[0]);
        }
    }
}
