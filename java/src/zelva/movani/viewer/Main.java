package zelva.movani.viewer;

import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.BufferedReader;
import java.io.Console;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import javax.imageio.ImageIO;
import zelva.movani.NativeLibrary;

/** The reference viewer: a window by default, headless for screenshots, typing and key combinations. */
public final class Main {
    private Main() {}

    public static void main(String[] args) {
        int rc = run(args, System.getenv("MOVANI_PASSWORD"), System.in, System.out, System.err);
        if (rc >= 0) System.exit(rc);
    }

    /** Runs the viewer; the exit code, or -1 when the window carries on. */
    public static int run(String[] args, String envPassword, InputStream in, PrintStream out, PrintStream err) {
        Options o;
        List<KeyStroke> strokes = new ArrayList<>();
        try {
            o = Options.parse(args);
            // Refused input is reported before anything is sent, before even connecting.
            if (o.keys != null) strokes.addAll(KeyScript.combination(o.keys));
            if (o.type != null) strokes.addAll(KeyScript.type(o.type));
        } catch (Options.UsageException e) {
            if (!e.getMessage().isEmpty()) err.println("movani-viewer: " + e.getMessage());
            err.println(Options.USAGE);
            return 2;
        } catch (KeyScript.RefusedException e) {
            err.println("movani-viewer: " + e.getMessage());
            return 2;
        }
        String password = envPassword != null ? envPassword : readPassword(o, in, err);
        if (password == null) {
            err.println("movani-viewer: no password: set MOVANI_PASSWORD or give it on standard input");
            return 2;
        }
        try {
            NativeLibrary.load();
        } catch (UnsatisfiedLinkError e) {
            err.println("movani-viewer: " + e.getMessage());
            return 1;
        }
        if (!o.headless()) {
            ViewerWindow.open(o, password, strokes);
            return -1;
        }
        return headless(o, password, strokes, out, err);
    }

    static int headless(Options o, String password, List<KeyStroke> strokes, PrintStream out, PrintStream err) {
        AtomicInteger written = new AtomicInteger();
        long[] firstFrameNs = {0};
        long[] lastFrameNs = {0};
        final FrameLoop[] loop = new FrameLoop[1];
        boolean[] writeFailed = {false};
        FrameLoop.Listener listener = new FrameLoop.Listener() {
            @Override
            public void frame(BufferedImage image, Rectangle changed, CursorState cursor, long frames) {
                long now = System.nanoTime();
                if (frames == 1) firstFrameNs[0] = now;
                lastFrameNs[0] = now;
                boolean perFrame = o.screenshot.contains("%d");
                if (perFrame || frames >= o.frames) {
                    String name = perFrame ? String.format(o.screenshot, frames) : o.screenshot;
                    try {
                        ImageIO.write(image, "png", new File(name));
                        written.incrementAndGet();
                    } catch (IOException e) {
                        err.println("movani-viewer: cannot write " + name + ": " + e.getMessage());
                        writeFailed[0] = true;
                    }
                }
                if (frames >= o.frames || writeFailed[0]) {
                    try {
                        loop[0].stop(0);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
            }

            @Override
            public void status(String text) { out.println(text); }
        };
        loop[0] = new FrameLoop(listener);
        RemoteSession session = new RemoteSession(o.host, o.port, o.user, password, loop[0], out::println);
        loop[0].attach(session, new Reconnector(session, o.reconnectDelayMs, o.reconnectMaxMs, o.attempts(),
            Thread::sleep, out::println));
        if (!session.open()) return 1;
        int rc = 0;
        try {
            session.send(strokes, o.keyDelayMs);
            if (!strokes.isEmpty()) out.println("sent " + strokes.size() + " key messages");
            if (o.screenshot != null) {
                long start = System.nanoTime();
                loop[0].start();
                loop[0].await();
                double seconds = (System.nanoTime() - start) / 1e9;
                int frames = (int) loop[0].frameCount();
                out.printf("%d frames in %.3f s: %.1f frames per second%n", frames, seconds,
                    seconds > 0 ? frames / seconds : 0.0);
                if (written.get() == 0) {
                    err.println("movani-viewer: no screenshot written: the controller sent fewer than "
                        + o.frames + " frames");
                    rc = 1;
                } else if (writeFailed[0]) {
                    rc = 1;
                }
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            rc = 1;
        } finally {
            session.close();
        }
        return rc;
    }

    private static String readPassword(Options o, InputStream in, PrintStream err) {
        Console console = System.console();
        if (console != null && in == System.in) {
            char[] pw = console.readPassword("Password for %s at %s: ", o.user, o.host);
            return pw == null ? null : new String(pw);
        }
        try {
            String line = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8)).readLine();
            return line;
        } catch (IOException e) {
            return null;
        }
    }
}
