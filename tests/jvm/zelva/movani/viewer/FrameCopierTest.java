package zelva.movani.viewer;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Rectangle;
import java.nio.ByteBuffer;
import java.util.Random;
import org.junit.jupiter.api.Test;

/** The copier against the frame thread's own copy of the same rectangles. */
class FrameCopierTest {
    private static final int WIDTH = 200;
    private static final int HEIGHT = 120;

    private static ByteBuffer frame(Random random, PixelLayout layout) {
        ByteBuffer frame = ByteBuffer.allocateDirect(layout.stride(WIDTH) * layout.rows(HEIGHT) * 4);
        for (int i = 0; i < frame.capacity(); i++) frame.put(i, (byte) random.nextInt());
        return frame;
    }

    // Jobs of random rectangles, handed over while the copier works, each
    // checked against the rectangles copied in place; the buffer changes
    // between jobs as a decode changes it.
    private static void jobsMatchTheFrameThreadsCopy(FrameCopier copier, int jobs) {
        Random random = new Random(20);
        PixelLayout layout = PixelLayout.of(PixelLayout.AST2100, 0);
        int[] seen = new int[WIDTH * HEIGHT];
        int[] want = new int[WIDTH * HEIGHT];
        for (int job = 0; job < jobs; job++) {
            ByteBuffer frame = frame(random, layout);
            assertTrue(copier.begin(frame, layout, WIDTH, seen));
            Rectangle area = null;
            // Now and then more than the copier's first array holds.
            int n = job % 50 == 1 ? 9000 : random.nextInt(job % 10 == 0 ? 3000 : 40);
            for (int i = 0; i < n; i++) {
                int x = random.nextInt(WIDTH), y = random.nextInt(HEIGHT);
                int w = 1 + random.nextInt(WIDTH - x), h = 1 + random.nextInt(Math.min(16, HEIGHT - y));
                layout.copy(frame, WIDTH, x, y, w, h, want);
                copier.add(x, y, w, h);
                Rectangle r = new Rectangle(x, y, w, h);
                area = area == null ? r : area.union(r);
            }
            assertEquals(area, copier.finish(), "job " + job);
            assertArrayEquals(want, seen, "job " + job);
        }
    }

    @Test
    void everyRectangleOfEveryJobIsInTheImageWhenTheJobEnds() {
        FrameCopier copier = new FrameCopier(new Object());
        copier.start();
        try {
            jobsMatchTheFrameThreadsCopy(copier, 300);
        } finally {
            copier.stop();
        }
    }

    @Test
    void whatTheCopierHasNotReachedTheFrameThreadCopiesItself() {
        Object monitor = new Object();
        FrameCopier copier = new FrameCopier(monitor);
        int[] image = new int[4];
        assertFalse(copier.begin(ByteBuffer.allocateDirect(16), PixelLayout.CURSOR, 2, image), "no thread yet");
        copier.start();
        try {
            // Held by the frame thread (a painting would do the same): the copier cannot start.
            synchronized (monitor) {
                jobsMatchTheFrameThreadsCopy(copier, 20);
            }
        } finally {
            copier.stop();
        }
        assertFalse(copier.begin(ByteBuffer.allocateDirect(16), PixelLayout.CURSOR, 2, image), "stopped");
    }

    @Test
    void aJobWithoutRectanglesCoversNothing() {
        FrameCopier copier = new FrameCopier(new Object());
        copier.start();
        try {
            int[] image = new int[4];
            copier.begin(ByteBuffer.allocateDirect(16), PixelLayout.CURSOR, 2, image);
            assertNull(copier.finish());
            assertArrayEquals(new int[4], image);
        } finally {
            copier.stop();
        }
    }
}
