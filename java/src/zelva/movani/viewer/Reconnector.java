package zelva.movani.viewer;

import java.util.function.Consumer;

/**
 * After a lost connection: tears the session down and opens it again, waiting
 * longer before each attempt (initial delay, doubled up to a maximum), until
 * it is open, the attempts are used up or the viewer stops.
 */
public final class Reconnector {
    /** What is reconnected: open logs in again with the credentials held in memory. */
    public interface Link {
        boolean open();
        void close();
    }

    public interface Sleeper {
        void sleep(long ms) throws InterruptedException;
    }

    private final Link link;
    private final long initialMs;
    private final long maxMs;
    private final int attempts;
    private final Sleeper sleeper;
    private final Consumer<String> status;

    /** {@code attempts} below 0 means no limit. */
    public Reconnector(Link link, long initialMs, long maxMs, int attempts, Sleeper sleeper, Consumer<String> status) {
        this.link = link;
        this.initialMs = Math.max(1, initialMs);
        this.maxMs = Math.max(this.initialMs, maxMs);
        this.attempts = attempts;
        this.sleeper = sleeper;
        this.status = status;
    }

    /** The wait before attempt {@code n} (from 1). */
    public long delay(int n) {
        long d = initialMs;
        for (int i = 1; i < n && d < maxMs; i++) d *= 2;
        return Math.min(d, maxMs);
    }

    /** Handles the loss reported with {@code code}; true when the link is open again. */
    public boolean reconnect(int code, java.util.function.BooleanSupplier stillWanted) {
        status.accept("Connection lost (" + describe(code) + ")");
        link.close();
        for (int n = 1; attempts < 0 || n <= attempts; n++) {
            if (!stillWanted.getAsBoolean()) return false;
            long wait = delay(n);
            status.accept(String.format("Reconnecting in %.1f s (attempt %d)", wait / 1000.0, n));
            try {
                sleeper.sleep(wait);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
            if (!stillWanted.getAsBoolean()) return false;
            if (link.open()) {
                status.accept("Reconnected");
                return true;
            }
            link.close();
        }
        if (attempts != 0) status.accept("Giving up: could not reconnect");
        return false;
    }

    public static String describe(int code) {
        return switch (code) {
            case -1 -> "connection closed or failed";
            case -2 -> "no answer for 30 s";
            default -> "error " + code;
        };
    }
}
