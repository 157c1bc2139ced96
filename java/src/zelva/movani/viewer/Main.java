package zelva.movani.viewer;

import java.awt.GraphicsEnvironment;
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
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import javax.imageio.ImageIO;
import zelva.movani.NativeLibrary;
import zelva.movani.Version;

/** The reference viewer: a window by default, headless for screenshots, typing, key combinations and recordings. */
public final class Main {
    private Main() {}

    static final String NO_DISPLAY = "no display: use --screenshot for headless use, or set DISPLAY";

    public static void main(String[] args) {
        // Whatever escapes a thread is still said in a sentence, never as a stack trace.
        Thread.setDefaultUncaughtExceptionHandler((t, e) -> System.err.println("movani-viewer: " + sentence(e)));
        int rc;
        try {
            rc = run(args, System.getenv("MOVANI_PASSWORD"), System.in, System.out, System.err);
        } catch (RuntimeException | Error e) {
            System.err.println("movani-viewer: " + sentence(e));
            rc = 1;
        }
        if (rc >= 0) System.exit(rc);
    }

    /** A failure as words: its message, or its kind when it has none. */
    static String sentence(Throwable e) {
        if (e instanceof java.awt.HeadlessException || e instanceof java.awt.AWTError) return NO_DISPLAY;
        String m = e.getMessage();
        String kind = e.getClass().getSimpleName().replace("Exception", "").replace("Error", "");
        return m == null || m.isBlank() ? "unexpected failure (" + kind + ")" : m;
    }

    /** Runs the viewer; the exit code, or -1 when the window carries on. */
    public static int run(String[] args, String envPassword, InputStream in, PrintStream out, PrintStream err) {
        Options o;
        List<KeyStroke> strokes = new ArrayList<>();
        try {
            o = Options.parse(args);
            if (o.help) {
                out.println(Options.USAGE);
                return 0;
            }
            if (o.version) {
                out.println("movani-viewer " + Version.VERSION);
                return 0;
            }
            // Refused input is reported before anything is sent, before even connecting.
            if (o.keys != null) strokes.addAll(KeyScript.combination(o.keys));
            if (o.type != null) strokes.addAll(KeyScript.type(o.type));
        } catch (Options.UsageException e) {
            err.println("movani-viewer: " + e.getMessage());
            err.println(Options.USAGE);
            return 2;
        } catch (KeyScript.RefusedException e) {
            err.println("movani-viewer: " + e.getMessage());
            return 2;
        }
        String problem = checkFiles(o);
        if (problem != null) {
            err.println("movani-viewer: " + problem);
            return 2;
        }
        try {
            NativeLibrary.load();
        } catch (UnsatisfiedLinkError e) {
            err.println("movani-viewer: " + e.getMessage());
            return 1;
        }
        if (!o.headless() && !displayUsable()) {
            err.println("movani-viewer: " + NO_DISPLAY);
            return 1;
        }
        String password;
        if (o.play != null) {
            password = PlaybackStandIn.PASSWORD;
        } else {
            password = envPassword != null ? envPassword : readPassword(o, in, err);
            if (password == null) return 2;
        }
        PlaybackStandIn standIn = null;
        if (o.play != null) {
            try {
                standIn = new PlaybackStandIn();
            } catch (IOException e) {
                err.println("movani-viewer: cannot play without a controller: no loopback port: " + e.getMessage());
                return 1;
            }
            o.host = standIn.host();
            o.port = standIn.port();
            o.user = PlaybackStandIn.USER;
        }
        if (!o.headless()) {
            ViewerWindow.open(o, password, strokes);
            return -1;
        }
        try {
            return headless(o, password, strokes, out, err);
        } finally {
            if (standIn != null) standIn.close();
        }
    }

    /** Output and input files checked before anything connects. */
    static String checkFiles(Options o) {
        if (o.screenshot != null) {
            String why = Options.unwritable(Options.screenshotName(o.screenshot, 1));
            if (why != null) return "cannot write the screenshot " + o.screenshot + ": " + why;
        }
        if (o.windowScreenshot != null) {
            String why = Options.unwritable(o.windowScreenshot);
            if (why != null) return "cannot write the window capture " + o.windowScreenshot + ": " + why;
        }
        if (o.record != null) {
            String why = Options.unwritable(o.record);
            if (why != null) return "cannot record to " + o.record + ": " + why;
        }
        if (o.play != null) {
            String why = Options.unreadable(o.play);
            if (why != null) return "cannot play " + o.play + ": " + why;
        }
        return null;
    }

    /** Whether a window can be opened: a display is set and answers. */
    static boolean displayUsable() {
        try {
            if (GraphicsEnvironment.isHeadless()) return false;
            return GraphicsEnvironment.getLocalGraphicsEnvironment().getScreenDevices().length > 0;
        } catch (RuntimeException | Error e) {
            return false;
        }
    }

    static int headless(Options o, String password, List<KeyStroke> strokes, PrintStream out, PrintStream err) {
        AtomicInteger written = new AtomicInteger();
        final FrameLoop[] loop = new FrameLoop[1];
        boolean[] writeFailed = {false};
        String[] playbackEnd = {null};
        // Recording: the frame after a successful stop is the last one in the file.
        boolean recording = o.record != null;
        boolean recordFrames = recording && o.framesGiven;
        long[] stopAt = {0};
        BufferedImage[] last = {null};
        long[] lastFrame = {0};
        FrameLoop.Listener listener = new FrameLoop.Listener() {
            @Override
            public void frame(BufferedImage image, Rectangle changed, CursorState cursor, long frames) {
                lastFrame[0] = frames;
                boolean perFrame = Options.numbered(o.screenshot);
                boolean ends = endsAt(frames);
                last[0] = image;
                if (o.screenshot != null && (perFrame || ends)) write(image, Options.screenshotName(o.screenshot, frames));
                if (recordFrames && stopAt[0] == 0 && frames >= o.frames) {
                    // The first frame only starts the recording (its request asks for a full screen),
                    // and the frame after a stop is the file's last: N frames are frames 2 to N + 1.
                    if (loop[0] != null && stopCapture(loop[0])) stopAt[0] = frames + 1;
                }
                if (ends || writeFailed[0]) stopLoop();
            }

            private boolean endsAt(long frames) {
                if (recording) return stopAt[0] != 0 && frames >= stopAt[0];
                if (o.play != null && !o.framesGiven) return false;
                return frames >= o.frames;
            }

            private void write(BufferedImage image, String name) {
                try {
                    ImageIO.write(image, "png", new File(name));
                    written.incrementAndGet();
                } catch (IOException e) {
                    err.println("movani-viewer: cannot write " + name + ": " + e.getMessage());
                    writeFailed[0] = true;
                }
            }

            @Override
            public void playbackEnded(String why) {
                playbackEnd[0] = why;
                if (o.screenshot != null && !Options.numbered(o.screenshot) && last[0] != null) {
                    write(last[0], o.screenshot);
                }
                stopLoop();
            }

            private void stopLoop() {
                try {
                    loop[0].stop(0);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }

            @Override
            public void status(String text) { out.println(text); }
        };
        loop[0] = new FrameLoop(listener);
        RemoteSession session = new RemoteSession(o.host, o.port, o.user, password, loop[0], out::println);
        loop[0].attach(session, new Reconnector(session, o.reconnectDelayMs, o.reconnectMaxMs, o.attempts(),
            Thread::sleep, out::println));
        if (!session.open()) {
            err.println("movani-viewer: " + session.failure());
            return 1;
        }
        int rc = 0;
        try {
            if (o.play != null) {
                loop[0].setPlaybackRate(o.playFps);
                if (!session.video.screenRecordingLoad(o.play)) {
                    err.println("movani-viewer: cannot play " + o.play + ": the library could not open it");
                    return 1;
                }
                loop[0].setPlaying(true);
            }
            if (recording && !session.video.screenRecordingStartCapture(o.record)) {
                err.println("movani-viewer: cannot record to " + o.record + ": the library could not open it");
                return 1;
            }
            session.send(strokes, o.keyDelayMs);
            if (!strokes.isEmpty()) out.println("sent " + strokes.size() + " key messages");
            if (o.screenshot != null || recording || o.play != null) {
                long start = System.nanoTime();
                loop[0].start();
                loop[0].await();
                double seconds = (System.nanoTime() - start) / 1e9;
                int frames = (int) loop[0].frameCount();
                out.printf("%d frames in %.3f s: %.1f frames per second%n", frames, seconds,
                    seconds > 0 ? frames / seconds : 0.0);
                if ("Playback file is damaged".equals(playbackEnd[0])) {
                    err.println("movani-viewer: " + o.play + " is damaged after frame " + frames
                        + ": its last record is cut short");
                    rc = 1;
                } else if (o.play != null && frames == 0) {
                    err.println("movani-viewer: " + o.play + " holds no frame this viewer could show");
                    rc = 1;
                } else if (writeFailed[0]) {
                    rc = 1;
                } else if (o.screenshot != null && written.get() == 0) {
                    if (last[0] != null) {
                        // Fewer frames came than asked for: the last one is still worth having.
                        try {
                            ImageIO.write(last[0], "png", new File(Options.screenshotName(o.screenshot, lastFrame[0])));
                        } catch (IOException e) {
                            err.println("movani-viewer: cannot write " + o.screenshot + ": " + e.getMessage());
                        }
                        err.println("movani-viewer: the controller sent " + frames + " of " + o.frames
                            + " frames; the screenshot shows the last of them");
                    } else {
                        err.println("movani-viewer: no screenshot written: the controller sent fewer than "
                            + o.frames + " frames");
                    }
                    rc = 1;
                }
                if (recording) {
                    if (stopAt[0] == 0 && recordFrames) {
                        err.println("movani-viewer: the session ended before " + o.frames + " frames were recorded");
                        rc = 1;
                    }
                    out.println("recorded to " + o.record);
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

    private static boolean stopCapture(FrameLoop loop) {
        return loop.sessionVideo().screenRecordingStopCapture();
    }

    private static String readPassword(Options o, InputStream in, PrintStream err) {
        Console console = System.console();
        if (console != null && in == System.in) {
            char[] pw = console.readPassword("Password for %s at %s: ", o.user, o.host);
            if (pw == null) err.println("movani-viewer: no password given");
            return pw == null ? null : new String(pw);
        }
        if (in == System.in && standardInputClosed()) {
            err.println("movani-viewer: no password: standard input is closed and MOVANI_PASSWORD is not set");
            return null;
        }
        try {
            String line = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8)).readLine();
            if (line == null) {
                err.println("movani-viewer: no password: standard input ended before a line; set MOVANI_PASSWORD"
                    + " or give it on standard input");
            } else if (line.chars().anyMatch(c -> c == 0)) {
                err.println("movani-viewer: no password: standard input is not text; set MOVANI_PASSWORD");
                return null;
            }
            return line;
        } catch (IOException e) {
            err.println("movani-viewer: no password: standard input cannot be read (" + e.getMessage() + ")");
            return null;
        }
    }

    /**
     * A process started with descriptor 0 closed finds it reused by the first
     * file the JVM opens (its modules file): that is no standard input.
     */
    static boolean standardInputClosed() {
        try {
            Path fd0 = Path.of("/proc/self/fd/0");
            if (!Files.exists(fd0, java.nio.file.LinkOption.NOFOLLOW_LINKS)) return false;
            Path target = fd0.toRealPath();
            Path home = Path.of(System.getProperty("java.home")).toRealPath();
            return target.startsWith(home);
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }
}
