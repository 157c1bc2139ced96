package zelva.movani.viewer;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;

/**
 * Where the library puts a pixel's colours in the frame buffer and how long a
 * row is, by the screen's encoding: the older ASPEED JPEG stream writes blue,
 * green, red in bytes 0 to 2 of rows rounded up to 16 pixels; AST2100 writes
 * them in bytes 1 to 3 of rows rounded up to its block (8 pixels in mode 444,
 * 16 otherwise); the other formats in bytes 1 to 3 of rows of the width.
 */
public record PixelLayout(int blueOffset, int block) {
    public static final int AST2100 = 87;
    public static final int ASPEED_JPEG = 88;
    public static final int MODE_444 = 444;

    /** The cursor pixels are always composed in bytes 1 to 3. */
    public static final PixelLayout CURSOR = new PixelLayout(1, 1);

    /** The video format of an encoding number, as movani-sim names it. */
    public static String name(int encoding) {
        return switch (encoding) {
            case AST2100 -> "ast2100";
            case ASPEED_JPEG -> "aspeed-jpeg";
            case 89 -> "hermon";
            case 96 -> "yarkon";
            case 97 -> "pilot3";
            case 0 -> "no";
            default -> "encoding " + encoding;
        };
    }

    public static PixelLayout of(int encoding, int mode) {
        if (encoding == ASPEED_JPEG) return new PixelLayout(0, 16);
        if (encoding == AST2100) return new PixelLayout(1, mode == MODE_444 ? 8 : 16);
        return new PixelLayout(1, 1);
    }

    /** Pixels from one row start to the next. */
    public int stride(int width) {
        return (width + block - 1) / block * block;
    }

    /** Rows the buffer must hold for a screen of {@code height}. */
    public int rows(int height) {
        return (height + block - 1) / block * block;
    }

    /** The 0xRRGGBB value of the pixel at byte offset {@code at}. */
    public int rgb(ByteBuffer buf, int at) {
        int b = buf.get(at + blueOffset) & 0xff;
        int g = buf.get(at + blueOffset + 1) & 0xff;
        int r = buf.get(at + blueOffset + 2) & 0xff;
        return r << 16 | g << 8 | b;
    }

    /**
     * Copies the rectangle (x, y, w, h) of a screen {@code width} wide from the
     * frame buffer into {@code dst}, an image of the same width; parts outside
     * the buffer are left as they are.
     */
    public void copy(ByteBuffer frame, int width, int x, int y, int w, int h, int[] dst) {
        int stride = stride(width);
        // The rows that lie wholly inside the buffer.
        long fit = Math.floorDiv(frame.capacity() / 4 - x - w, (long) stride) + 1;
        int end = (int) Math.min(y + h, Math.max(y, fit));
        if (end <= y) return;
        // Whole rows through an int view and one shift, not three reads a
        // pixel: a full screen is copied after every frame. Rows that follow
        // each other in both (the whole width of unpadded rows) go as one run.
        IntBuffer ints = frame.duplicate().clear().order(ByteOrder.LITTLE_ENDIAN).asIntBuffer();
        int shift = blueOffset * 8;
        int rows = x == 0 && w == width && stride == width ? end - y : 1;
        for (int row = y; row < end; row += rows) {
            int n = Math.min(rows, end - row) * w;
            int out = row * width + x;
            ints.get(row * stride + x, dst, out, n);
            for (int i = out; i < out + n; i++) dst[i] = dst[i] >>> shift & 0xffffff;
        }
    }
}
