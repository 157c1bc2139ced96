package zelva.movani.viewer;

import java.awt.Rectangle;
import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.locks.LockSupport;

/**
 * Copies rectangles of the frame buffer into the screen image on a thread of
 * its own while the frame thread is still in the library hearing of the rest
 * of the frame: a full screen is thousands of addClipBounds calls, which take
 * about as long as its copy, so the two overlap instead of following each
 * other. The library writes the frame buffer only while it decodes, and the
 * frame thread ends every job before it calls the library again.
 *
 * Every copy is made under the monitor the painting takes, a batch of the
 * rectangles that have come at a time, so a paint never sees a rectangle half
 * copied; one that falls between two batches shows the top of the new frame
 * over the rest of the old, and the repaint after the frame shows it whole.
 */
final class FrameCopier implements Runnable {
    // How long the copier spins for the next rectangle before it only looks now and then.
    private static final long HOLD_NS = 500_000;

    private final Object monitor;
    private final Thread thread;
    private volatile boolean stopped;

    // The job, set by begin under the monitor.
    private ByteBuffer frame;
    private PixelLayout layout;
    private int width;
    private int[] dst;
    // Rectangles to copy (x, y, w, h in pixels): written by the frame thread
    // alone, made visible by `count`; a longer array is put in under the monitor.
    private int[] rects = new int[4 * 8192];
    private final AtomicInteger count = new AtomicInteger();
    // Under the monitor: rectangles copied, and the area they covered.
    private int taken;
    private Rectangle changed;
    private volatile boolean open;
    private volatile boolean closed;
    // Jobs begun.
    private volatile long jobs;

    FrameCopier(Object monitor) {
        this.monitor = monitor;
        thread = new Thread(this, "movani-frame-copy");
        thread.setDaemon(true);
    }

    void start() {
        thread.start();
    }

    /** Ends the copier's thread; the frame thread has ended its last job. */
    void stop() {
        stopped = true;
        thread.interrupt();
        try {
            thread.join(1000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /** Frame thread: a job for the rectangles that {@link #add} hands over; false when there is no copier. */
    boolean begin(ByteBuffer frame, PixelLayout layout, int width, int[] dst) {
        if (stopped || !thread.isAlive()) return false;
        synchronized (monitor) {
            this.frame = frame;
            this.layout = layout;
            this.width = width;
            this.dst = dst;
            count.set(0);
            taken = 0;
            changed = null;
            closed = false;
            open = true;
            jobs++;
        }
        LockSupport.unpark(thread);
        return true;
    }

    /** Frame thread, during a job: one rectangle inside the screen. */
    void add(int x, int y, int w, int h) {
        int n = count.get();
        if (4 * n + 4 > rects.length) {
            synchronized (monitor) {
                rects = Arrays.copyOf(rects, rects.length * 2);
            }
        }
        int at = 4 * n;
        rects[at] = x;
        rects[at + 1] = y;
        rects[at + 2] = w;
        rects[at + 3] = h;
        count.lazySet(n + 1);
    }

    /** Frame thread: ends the job once every rectangle is in the image; the area they covered, or null. */
    Rectangle finish() {
        closed = true;
        synchronized (monitor) {
            // What the copier has not taken yet, if it is slow to come.
            while (taken < count.get()) copyNext();
            open = false;
            Rectangle r = changed;
            changed = null;
            return r;
        }
    }

    // Under the monitor.
    private void copyNext() {
        int at = 4 * taken++;
        int x = rects[at], y = rects[at + 1], w = rects[at + 2], h = rects[at + 3];
        layout.copy(frame, width, x, y, w, h, dst);
        Rectangle r = new Rectangle(x, y, w, h);
        changed = changed == null ? r : changed.union(r);
    }

    @Override
    public void run() {
        long done = 0;
        while (!stopped) {
            if (!open || jobs == done) {
                LockSupport.park(this);
                continue;
            }
            done = drain(jobs);
        }
    }

    // Copies the rectangles of job number `job` as they come, each batch under
    // the monitor, until the job is closed or another has begun. It
    // waits outside the monitor: a copier that the system takes off its core
    // holds up neither the frame thread nor the painting for long.
    private long drain(long job) {
        long idleSince = 0;
        int seen = -1;
        while (!stopped) {
            if (open && !closed && count.get() == seen) {
                long now = System.nanoTime();
                if (idleSince == 0) {
                    idleSince = now;
                } else if (now - idleSince > HOLD_NS) {
                    // The frame thread held up in the library: look now and then.
                    LockSupport.parkNanos(this, 100_000);
                } else {
                    Thread.onSpinWait();
                }
                continue;
            }
            synchronized (monitor) {
                if (!open || closed || jobs != job) return job;
                while (taken < count.get()) copyNext();
                seen = taken;
            }
            idleSince = 0;
        }
        return job;
    }
}
