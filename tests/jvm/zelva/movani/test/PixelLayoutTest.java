package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.viewer.CursorState;
import zelva.movani.viewer.PixelLayout;

class PixelLayoutTest {
    /**
     * A 20 x 3 screen written the way a decoder of the layout writes it: row
     * stride and colour bytes as given; every other byte is 0xEE, so a reader
     * that looks at the wrong bytes or rows sees it.
     */
    @ParameterizedTest(name = "encoding {0} mode {1}: stride {2}, blue in byte {3}")
    @CsvSource({
        "87, 444, 24, 1", "87, 422, 32, 1", "87, 0, 32, 1",
        "88, 0, 32, 0",
        "89, 0, 20, 1", "96, 0, 20, 1", "97, 0, 20, 1",
    })
    void readsEachDecodersLayout(int encoding, int mode, int stride, int blue) {
        int width = 20;
        int height = 3;
        ByteBuffer frame = ByteBuffer.allocateDirect(stride * 16 * 4);
        for (int i = 0; i < frame.capacity(); i++) frame.put(i, (byte) 0xEE);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int at = (y * stride + x) * 4 + blue;
                frame.put(at, (byte) x).put(at + 1, (byte) y).put(at + 2, (byte) (x + y));
            }
        }
        PixelLayout layout = PixelLayout.of(encoding, mode);
        assertEquals(stride, layout.stride(width));
        int[] image = new int[width * height];
        layout.copy(frame, width, 0, 0, width, height, image);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                assertEquals((x + y) << 16 | y << 8 | x, image[y * width + x], "pixel " + x + ", " + y);
            }
        }
    }

    @Test
    void rowsBeyondTheBufferAreNotRead() {
        ByteBuffer frame = ByteBuffer.allocateDirect(16 * 4 * 2);
        int[] image = new int[16 * 4];
        java.util.Arrays.fill(image, 7);
        PixelLayout.of(88, 0).copy(frame, 16, 0, 0, 16, 4, image);
        assertEquals(0, image[16]);
        assertEquals(7, image[2 * 16], "the third row lies past the buffer");
    }

    @Test
    void theCursorHeaderIsBigEndianAndItsPixelsUseBytesOneToThree() {
        ByteBuffer cursor = ByteBuffer.allocateDirect(20 + 2 * 1 * 4);
        cursor.putInt(0, 1).putInt(4, 30).putInt(8, 40).putInt(12, 2).putInt(16, 1);
        cursor.put(21, (byte) 0x11).put(22, (byte) 0x22).put(23, (byte) 0x33);
        cursor.put(24, (byte) 0x99).put(25, (byte) 0x44);
        CursorState c = CursorState.read(cursor);
        assertNotNull(c);
        assertEquals(java.util.List.of(1, 30, 40, 2, 1), java.util.List.of(c.mode(), c.x(), c.y(), c.width(), c.height()));
        assertEquals(0x332211, c.image().getRGB(0, 0) & 0xffffff);
        assertEquals(0x000044, c.image().getRGB(1, 0) & 0xffffff);
        // Mode 0: the host draws a pointer of its own at the place.
        cursor.putInt(0, 0);
        assertNull(CursorState.read(cursor).image());
        // A header the call did not write means no cursor.
        CursorState.clear(cursor);
        assertNull(CursorState.read(cursor));
    }

    @Test
    void aCursorLargerThanTheBufferKeepsItsPlaceButNoPixels() {
        ByteBuffer cursor = ByteBuffer.allocateDirect(20 + 16);
        cursor.putInt(0, 1).putInt(12, 64).putInt(16, 64);
        assertNull(CursorState.read(cursor).image());
    }
}
