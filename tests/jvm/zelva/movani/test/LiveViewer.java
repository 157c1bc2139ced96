package zelva.movani.test;

import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;
import zelva.movani.NativeLibrary;
import zelva.movani.viewer.CursorState;
import zelva.movani.viewer.FrameLoop;
import zelva.movani.viewer.Reconnector;
import zelva.movani.viewer.RemoteSession;

/**
 * The reference viewer's session, frame loop and reconnect policy in this JVM,
 * wired as its headless mode wires them; frames and status lines are recorded.
 */
final class LiveViewer implements AutoCloseable {
    final RemoteSession session;
    final FrameLoop loop;
    private final List<String> status = new ArrayList<>();
    private long frames;
    private long framesAtLastConnect;
    private int[] pixels;
    private int width;
    private int height;

    LiveViewer(int port, String password, long reconnectDelayMs, int attempts) {
        NativeLibrary.load();
        loop = new FrameLoop(new FrameLoop.Listener() {
            @Override
            public void frame(BufferedImage image, Rectangle changed, CursorState cursor, long n) {
                int w = image.getWidth(), h = image.getHeight();
                int[] copy = image.getRGB(0, 0, w, h, null, 0, w);
                synchronized (LiveViewer.this) {
                    frames++;
                    pixels = copy;
                    width = w;
                    height = h;
                    LiveViewer.this.notifyAll();
                }
            }

            @Override
            public void status(String text) { addStatus(text); }
        });
        session = new RemoteSession("127.0.0.1", port, "admin", password, loop, this::addStatus);
        loop.attach(session, new Reconnector(session, reconnectDelayMs, reconnectDelayMs * 4, attempts,
            Thread::sleep, this::addStatus));
        // Earlier sessions of this JVM leave the full-update flag as they left it.
        session.setOnOpen(session.video::refresh);
    }

    private synchronized void addStatus(String text) {
        status.add(text);
        if (text.startsWith("Connected") || text.equals("Reconnected")) framesAtLastConnect = frames;
        notifyAll();
    }

    boolean open() {
        if (!session.open()) return false;
        loop.start();
        return true;
    }

    synchronized List<String> status() { return new ArrayList<>(status); }

    synchronized long frames() { return frames; }

    /** Waits up to {@code ms} until {@code n} frames arrived since the last (re)connect. */
    synchronized boolean awaitFramesSinceConnect(long n, long ms) throws InterruptedException {
        long end = System.currentTimeMillis() + ms;
        while (frames - framesAtLastConnect < n) {
            long left = end - System.currentTimeMillis();
            if (left <= 0) return false;
            wait(left);
        }
        return true;
    }

    synchronized boolean awaitStatus(String text, long ms) throws InterruptedException {
        long end = System.currentTimeMillis() + ms;
        while (!status.contains(text)) {
            long left = end - System.currentTimeMillis();
            if (left <= 0) return false;
            wait(left);
        }
        return true;
    }

    /** The screen as the last frame left it: width, height, then 0xRRGGBB pixels. */
    synchronized Screen screen() { return new Screen(width, height, pixels == null ? new int[0] : pixels.clone()); }

    record Screen(int width, int height, int[] rgb) {
        int at(int x, int y) { return rgb[y * width + x] & 0xFFFFFF; }
    }

    @Override
    public void close() throws InterruptedException {
        loop.stop(5000);
        session.close();
    }
}
