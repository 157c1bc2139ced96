package zelva.movani.viewer;

import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.Arrays;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.function.Consumer;
import zelva.movani.ui.ViewerCallbacks;

/**
 * The frame loop on a thread of its own: updateImage for the first request,
 * then runImage again and again, and getDecodeImage when runImage stopped
 * early because a cursor is shown. After each frame the changed blocks are
 * copied into the screen image and the listener is told which area changed.
 */
public final class FrameLoop implements ViewerCallbacks, Runnable {
    /** What the loop reports; every method is called on the loop's thread. */
    public interface Listener {
        default void frame(BufferedImage image, Rectangle changed, CursorState cursor, long frames) {}
        default void status(String text) {}
        /** Playback reached the end of the file or a damaged record; {@code why} says which. */
        default void playbackEnded(String why) {}
        default void stopped() {}
        /** A Windows logo key that the library's keyboard hook swallowed (Windows only), on the hook's thread. */
        default void windowsKey(boolean down) {}
    }

    public static final int LOST = -1;
    public static final int TIMEOUT = -2;
    public static final int MULTI_SESSION = -3;
    public static final int PLAYBACK_END = -4;
    public static final int PLAYBACK_DAMAGED = -5;

    private RemoteSession session;
    private Reconnector reconnector;
    private final Listener listener;
    private final ConcurrentLinkedQueue<Runnable> tasks = new ConcurrentLinkedQueue<>();
    // The blocks reported since the last frame, four ints each (column, row,
    // width, height): a full screen reports thousands of them per frame, so
    // they take no lock; only the loop's thread touches them (the library
    // calls back on the thread inside it, and other natives are submitted).
    private int[] clips = new int[4 * 256];
    private int clipCount;
    // Blocks of a frame past which its copy goes to the copier while the rest
    // are still being reported; a smaller frame is copied when it is complete.
    private static final int COPY_AHEAD_BLOCKS = 512;
    private FrameCopier copier;
    // The copier's share of this frame: the blocks before `fed` are in its
    // hands, in runs; from `fed` to `scanned` they form the run still growing.
    private int fed;
    private int scanned;
    private boolean copying;
    // The frame cannot go through the copier: no image of its size yet, or a full-screen mark.
    private boolean copyRefused;
    // Blocks before `covered` are in the image already, inside `coveredArea`,
    // copied into `coveredPixels` with `coveredLayout` for a screen of `coveredWidth` x `coveredHeight`.
    private int covered;
    private Rectangle coveredArea;
    private int[] coveredPixels;
    private PixelLayout coveredLayout;
    private int coveredWidth;
    private int coveredHeight;
    // The layout of the last frame shown: the copier's guess for the next (a
    // wrong guess is copied again when the frame is complete).
    private PixelLayout lastLayout;
    private volatile boolean running = true;
    private volatile boolean paused;
    private volatile int error;
    private volatile boolean playing;
    // Playback pacing: the recording keeps no times, so the rate is the viewer's.
    private volatile long playPeriodNs = 1_000_000_000L / 30;
    private volatile boolean held;
    private final java.util.concurrent.atomic.AtomicInteger steps = new java.util.concurrent.atomic.AtomicInteger();
    private volatile long playbackFrames;
    private volatile long nextDueNs;
    // The library reports a size only when it differs from the last one it
    // asked for, and keeps that for the whole process, across sessions: a later
    // session of the same size starts from the size learnt before.
    private static volatile int lastWidth;
    private static volatile int lastHeight;
    private int width = lastWidth;
    private int height = lastHeight;
    private BufferedImage image;
    private long frames;
    private volatile CursorState cursor;
    private Thread thread;

    public FrameLoop(Listener listener) {
        this.listener = listener;
    }

    /** Binds the session and the reconnect policy; call before the session opens. */
    public void attach(RemoteSession session, Reconnector reconnector) {
        this.session = session;
        this.reconnector = reconnector;
    }

    public void start() {
        copier = new FrameCopier(this);
        copier.start();
        thread = new Thread(this, "movani-frame-loop");
        thread.setDaemon(true);
        thread.start();
    }

    /** Asks the loop to end after the call it is in; true when it ended within {@code ms}. */
    public boolean stop(long ms) throws InterruptedException {
        running = false;
        if (thread == null || thread == Thread.currentThread()) return true;
        thread.join(ms);
        return !thread.isAlive();
    }

    /** Waits until the loop has ended by itself. */
    public void await() throws InterruptedException {
        if (thread != null) thread.join();
    }

    /** Runs {@code task} on the loop's thread between two messages (natives that must not overlap a decode). */
    public void submit(Runnable task) {
        tasks.add(task);
    }

    /** Playback was selected; a lost-connection code then means the file, not the network. */
    public void setPlaying(boolean on) {
        playing = on;
    }

    /** Carries on after playback ended (replay or back to live). */
    public void resume() {
        paused = false;
    }

    /** Playback rate in frames per second. */
    public void setPlaybackRate(double fps) {
        playPeriodNs = (long) (1e9 / Math.max(0.1, fps));
        nextDueNs = System.nanoTime();
    }

    public double playbackRate() { return 1e9 / playPeriodNs; }

    /** Holds playback at its frame (true) or lets it run. */
    public void hold(boolean on) {
        held = on;
        if (!on) nextDueNs = System.nanoTime();
    }

    public boolean held() { return held; }

    /** While held: shows one more frame. */
    public void step() {
        steps.incrementAndGet();
    }

    /** Plays the loaded recording again from its first frame. */
    public void replay(Runnable rewind) {
        submit(() -> {
            rewind.run();
            playbackFrames = 0;
            paused = false;
        });
    }

    /** Frames shown since the recording was loaded or replayed. */
    public long playbackFrame() { return playbackFrames; }

    public boolean isRunning() { return running; }

    public zelva.movani.ui.RemoteVideo sessionVideo() { return session.video; }

    public boolean isPlaying() { return playing; }

    public synchronized long frameCount() { return frames; }

    public synchronized BufferedImage image() { return image; }

    public CursorState cursor() { return cursor; }

    @Override
    public void run() {
        try {
            session.video.updateImage();
            checkError();
            while (running) {
                Runnable task;
                while ((task = tasks.poll()) != null) task.run();
                if (paused || (playing && held && steps.get() == 0)) {
                    Thread.sleep(20);
                    continue;
                }
                if (playing && !held) {
                    long wait = nextDueNs - System.nanoTime();
                    if (wait > 0) {
                        Thread.sleep(Math.min(wait / 1_000_000, 50), (int) Math.min(wait % 1_000_000, 999_999));
                        continue;
                    }
                }
                readOne();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } finally {
            running = false;
            if (copier != null) copier.stop();
            listener.stopped();
        }
    }

    private void readOne() throws InterruptedException {
        var video = session.video;
        int before = video.getFPS();
        CursorState.clear(session.cursor);
        error = 0;
        if (clipCount > 0) {
            // Blocks left from a call that failed: copied from the buffer as it is when the frame is complete.
            copyRefused = true;
            coveredPixels = null;
        }
        int rc = video.runImage();
        finishCopy();
        if (checkError()) return;
        CursorState shown = CursorState.read(session.cursor);
        if (shown != null && (rc == 0 || rc == -1)) {
            // runImage stopped early for the cursor: the frame work is still to do.
            CursorState.clear(session.cursor);
            video.getDecodeImage(rc);
            finishCopy();
            if (checkError()) return;
            CursorState after = CursorState.read(session.cursor);
            if (after != null) shown = after;
        }
        // No header after the call: the library has no cursor to show. Only the
        // ASPEED decoders compose cursor pixels; for the others the place is kept
        // and a pointer of the viewer's own is drawn there.
        int encoding = video.getPlatVer();
        if (shown != null && shown.image() != null && encoding != PixelLayout.AST2100
                && encoding != PixelLayout.ASPEED_JPEG) {
            shown = new CursorState(shown.mode(), shown.x(), shown.y(), shown.width(), shown.height(), null);
        }
        cursor = shown;
        if (video.getFPS() != before) {
            if (playing) {
                playbackFrames++;
                if (steps.get() > 0) steps.decrementAndGet();
                long now = System.nanoTime();
                // Steps while held set no pace: playing on starts from now.
                nextDueNs = held ? now : Math.max(nextDueNs + playPeriodNs, now);
            }
            publish(video.getPlatVer(), video.getScreenMode());
        } else {
            clipCount = 0;
        }
        restartCopy();
    }

    // Blocks are reported by column and row in units of their size; a run of
    // neighbours in one row is copied as one rectangle. True when block `i`
    // continues the run that starts at block `first`.
    private boolean extendsRun(int first, int i) {
        int a = first * 4, b = i * 4;
        return clips[b] == clips[a] + (i - first) && clips[b + 1] == clips[a + 1] && clips[b + 2] == clips[a + 2]
            && clips[b + 3] == clips[a + 3];
    }

    // The screen area of the run of blocks from `first` to `end`.
    private Rectangle runArea(int first, int end) {
        int at = first * 4;
        int bw = clips[at + 2], bh = clips[at + 3];
        return new Rectangle(clips[at] * bw, clips[at + 1] * bh, (end - first) * bw, bh)
            .intersection(new Rectangle(0, 0, width, height));
    }

    // The copier's share of a frame, fed as the blocks come (see addClipBounds).
    private void feedCopier() {
        if (copyRefused) return;
        if (!copying) {
            if (clipCount - fed < COPY_AHEAD_BLOCKS) return;
            if (!beginCopy()) {
                copyRefused = true;
                return;
            }
        }
        for (; scanned < clipCount; scanned++) {
            int at = scanned * 4;
            if (clips[at] < 0 || clips[at + 1] < 0) {
                // A full-screen mark: the frame is copied whole when it is complete.
                copyRefused = true;
                return;
            }
            if (scanned > fed && !extendsRun(fed, scanned)) {
                handOver();
                fed = scanned;
            }
        }
    }

    private boolean beginCopy() {
        // Only this thread sets the image. A new one is filled whole when the frame is complete.
        BufferedImage current = image;
        if (copier == null || lastLayout == null || current == null || current.getWidth() != width
                || current.getHeight() != height) {
            return false;
        }
        int[] dst = ((DataBufferInt) current.getRaster().getDataBuffer()).getData();
        if (coveredPixels != null && (coveredPixels != dst || !coveredLayout.equals(lastLayout)
                || coveredWidth != width || coveredHeight != height)) {
            return false;
        }
        if (!copier.begin(session.frame, lastLayout, width, dst)) return false;
        coveredPixels = dst;
        coveredLayout = lastLayout;
        coveredWidth = width;
        coveredHeight = height;
        copying = true;
        return true;
    }

    // The run of blocks from `fed` to `scanned`.
    private void handOver() {
        Rectangle r = runArea(fed, scanned);
        if (!r.isEmpty()) copier.add(r.x, r.y, r.width, r.height);
    }

    // After a call into the library: the copier's job ends before the next one,
    // which may decode into the frame buffer.
    private void finishCopy() {
        if (!copying) return;
        if (!copyRefused && scanned > fed) {
            handOver();
            fed = scanned;
        }
        copying = false;
        Rectangle r = copier.finish();
        if (r != null) coveredArea = coveredArea == null ? r : coveredArea.union(r);
        covered = fed;
    }

    private void restartCopy() {
        if (clipCount != 0) return;
        fed = 0;
        scanned = 0;
        covered = 0;
        coveredArea = null;
        coveredPixels = null;
        copyRefused = false;
    }

    /** True when the last call reported an error, which is then handled. */
    private boolean checkError() throws InterruptedException {
        int code = error;
        if (code == 0) return false;
        error = 0;
        switch (code) {
            case LOST, TIMEOUT -> {
                if (playing) {
                    String why = "Playback file could not be read (" + code + ")";
                    listener.status(why);
                    paused = true;
                    listener.playbackEnded(why);
                } else if (reconnector == null || !reconnector.reconnect(code, () -> running)) {
                    running = false;
                } else {
                    session.video.refresh();
                    session.video.updateImage();
                    checkError();
                }
            }
            case PLAYBACK_END, PLAYBACK_DAMAGED -> {
                String why = code == PLAYBACK_END ? "Playback finished" : "Playback file is damaged";
                listener.status(why);
                paused = true;
                steps.set(0);
                listener.playbackEnded(why);
            }
            case MULTI_SESSION -> {
                listener.status("The controller does not support another session");
                running = false;
            }
            default -> listener.status("Error " + code);
        }
        return true;
    }

    private void publish(int encoding, int mode) {
        Rectangle changed;
        synchronized (this) {
            if (image == null || image.getWidth() != width || image.getHeight() != height) {
                if (width <= 0 || height <= 0) {
                    clipCount = 0;
                    return;
                }
                image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
                clipCount = 0;
            }
            PixelLayout layout = PixelLayout.of(encoding, mode);
            lastLayout = layout;
            int[] dst = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
            Rectangle screen = new Rectangle(0, 0, width, height);
            // What the copier did holds if it copied into this image, in this layout.
            boolean kept = coveredPixels == dst && coveredLayout.equals(layout) && coveredWidth == width
                && coveredHeight == height;
            changed = kept ? coveredArea : null;
            boolean full = clipCount == 0;
            for (int i = kept ? covered : 0; i < clipCount && !full; ) {
                if (clips[i * 4] < 0 || clips[i * 4 + 1] < 0) {
                    full = true;
                    break;
                }
                int first = i;
                for (i++; i < clipCount && extendsRun(first, i); i++) {
                }
                Rectangle r = runArea(first, i);
                if (r.isEmpty()) continue;
                layout.copy(session.frame, width, r.x, r.y, r.width, r.height, dst);
                changed = changed == null ? r : changed.union(r);
            }
            clipCount = 0;
            if (full) {
                layout.copy(session.frame, width, 0, 0, width, height, dst);
                changed = screen;
            }
            frames++;
        }
        if (changed != null) listener.frame(image, changed, cursor, frames);
    }

    // Callbacks of the library, on this loop's thread.
    @Override
    public synchronized void changeResolution(int w, int h) {
        width = w;
        height = h;
        lastWidth = w;
        lastHeight = h;
    }

    @Override
    public void addClipBounds(int x, int y, int w, int h) {
        if (clipCount * 4 == clips.length) clips = Arrays.copyOf(clips, clips.length * 2);
        int at = clipCount++ * 4;
        clips[at] = x;
        clips[at + 1] = y;
        clips[at + 2] = w;
        clips[at + 3] = h;
        if (copier != null && Thread.currentThread() == thread) feedCopier();
    }

    @Override
    public void genKeyEvent(int zero, int down) {
        listener.windowsKey(down != 0);
    }

    @Override
    public void errorHandler(int code) {
        error = code;
    }

    @Override
    public void privilegeCtrl(int ctrlType, int ctrlStatus, byte[] data) {
        listener.status("Privilege information from the controller: type " + ctrlType + ", status " + ctrlStatus);
    }

    public static Consumer<String> printer() {
        return s -> {
            System.out.println(s);
            System.out.flush();
        };
    }
}
