package zelva.movani.viewer;

import java.awt.image.BufferedImage;
import java.nio.ByteBuffer;

/**
 * The cursor as the library left it in the cursor buffer: a big-endian header
 * of mode, x, y, width, height and, in quick-cursor mode (1), the composed
 * pixels. Mode 0 with a size means the host draws a pointer of its own there.
 */
public record CursorState(int mode, int x, int y, int width, int height, BufferedImage image) {
    public static final int HEADER = 20;

    /** Clears the header, so that a header found after a call was written by it. */
    public static void clear(ByteBuffer cursor) {
        for (int i = 0; i < HEADER; i++) cursor.put(i, (byte) 0);
    }

    /** The cursor the last call wrote, or null when it showed none. */
    public static CursorState read(ByteBuffer cursor) {
        int mode = cursor.getInt(0);
        int x = cursor.getInt(4);
        int y = cursor.getInt(8);
        int w = cursor.getInt(12);
        int h = cursor.getInt(16);
        if (w < 1 || h < 1) return null;
        BufferedImage image = null;
        if (mode != 0 && (long) w * h * 4 + HEADER <= cursor.capacity()) {
            image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
            int at = HEADER;
            for (int row = 0; row < h; row++) {
                for (int col = 0; col < w; col++, at += 4) image.setRGB(col, row, PixelLayout.CURSOR.rgb(cursor, at));
            }
        }
        return new CursorState(mode, x, y, w, h, image);
    }
}
