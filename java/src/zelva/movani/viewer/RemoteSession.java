package zelva.movani.viewer;

import java.nio.ByteBuffer;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.function.Consumer;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;
import zelva.movani.ui.ViewerCallbacks;

/**
 * One controller session through the library: connect, log in, bind the
 * frame and cursor buffers; close tears it down with destory. Input and
 * control calls take the read side of a lock whose write side open and close
 * hold, so that no native runs on a desktop being destroyed.
 */
public final class RemoteSession implements Reconnector.Link {
    /** Big enough for 2560 x 1600 in any layout (rows rounded up to 16). */
    public static final int FRAME_BYTES = 2560 * 1616 * 4;
    public static final int CURSOR_BYTES = CursorState.HEADER + 64 * 64 * 4;

    private final String host;
    private final int port;
    private final String user;
    private final String password;
    private final Consumer<String> status;
    private final RMConnection connection = new RMConnection();
    public final RemoteVideo video = new RemoteVideo();
    public final ByteBuffer frame = ByteBuffer.allocateDirect(FRAME_BYTES);
    public final ByteBuffer cursor = ByteBuffer.allocateDirect(CURSOR_BYTES);
    private final ReentrantReadWriteLock lock = new ReentrantReadWriteLock();
    private volatile boolean open;
    private volatile Runnable onOpen = () -> {};
    private volatile String failure = "not connected";

    public RemoteSession(String host, int port, String user, String password, ViewerCallbacks callbacks,
                         Consumer<String> status) {
        this.host = host;
        this.port = port;
        this.user = user;
        this.password = password;
        this.status = status;
        video.setCallbacks(callbacks);
    }

    @Override
    public boolean open() {
        lock.writeLock().lock();
        try {
            if (open) return true;
            if (!connection.init(ConnInfo.class, UserInfo.class)) {
                status.accept("The library does not recognise the connection records");
                return false;
            }
            long started = System.nanoTime();
            if (!connection.keepActive(new ConnInfo(host, port))) {
                String why = ConnectProbe.why(host, port, (System.nanoTime() - started) / 1_000_000);
                failure = "cannot connect to " + host + ":" + port + ": " + why;
                status.accept("Cannot connect to " + host + ":" + port + ": " + why);
                video.destory();
                return false;
            }
            if (!connection.checkValidUser(new UserInfo(user, password))) {
                failure = "login refused for user " + user + " at " + host + ":" + port;
                status.accept("Login refused for user " + user);
                video.destory();
                return false;
            }
            video.init(RemoteVideo.class, frame, cursor);
            open = true;
            onOpen.run();
            status.accept("Connected to " + host + ":" + port + " as " + user);
            return true;
        } finally {
            lock.writeLock().unlock();
        }
    }

    @Override
    public void close() {
        lock.writeLock().lock();
        try {
            video.destory();
            open = false;
        } finally {
            lock.writeLock().unlock();
        }
    }

    public boolean isOpen() { return open; }

    /** Why the last open failed, as a sentence without the tool's name. */
    public String failure() { return failure; }

    /** Runs after every successful open (the first and each reconnect), with the session open. */
    public void setOnOpen(Runnable action) { onOpen = action; }

    /** Runs {@code action} with the session open, or not at all; true when it ran. */
    public boolean withOpen(Runnable action) {
        lock.readLock().lock();
        try {
            if (!open) return false;
            action.run();
            return true;
        } finally {
            lock.readLock().unlock();
        }
    }

    public void sendKey(int usage, boolean down) {
        withOpen(() -> video.keyboardAction(0, usage, 0, down ? 1 : 0, 0, 0, 0));
    }

    public void sendPointer(int x, int y, int buttons, int wheel) {
        withOpen(() -> video.mouseAction(x, y, buttons, wheel));
    }

    /** Sends the strokes one by one, {@code delayMs} apart. */
    public void send(Iterable<KeyStroke> strokes, long delayMs) throws InterruptedException {
        boolean first = true;
        for (KeyStroke k : strokes) {
            if (!first && delayMs > 0) Thread.sleep(delayMs);
            first = false;
            sendKey(k.usage(), k.down());
        }
    }
}
