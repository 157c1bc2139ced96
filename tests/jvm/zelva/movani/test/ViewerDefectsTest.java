package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Faults a new user met, each in a viewer JVM of its own against the simulator as a process. */
class ViewerDefectsTest {
    @TempDir
    Path dir;

    record Run(int exit, String out, String err) {
        String all() { return out + err; }
    }

    /** The viewer as a person starts it: {@code shell} wraps the command (redirections), {@code env} null unsets. */
    static Run viewer(Map<String, String> env, String shellTail, String... args) throws IOException, InterruptedException {
        String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        List<String> cmd = new ArrayList<>(List.of(javaBin, "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
            "zelva.movani.viewer.Main"));
        cmd.addAll(List.of(args));
        ProcessBuilder pb;
        if (shellTail != null) {
            StringBuilder line = new StringBuilder("exec");
            for (String c : cmd) line.append(" '").append(c.replace("'", "'\\''")).append('\'');
            pb = new ProcessBuilder("/bin/sh", "-c", line + " " + shellTail);
        } else {
            pb = new ProcessBuilder(cmd);
        }
        for (Map.Entry<String, String> e : env.entrySet()) {
            if (e.getValue() == null) pb.environment().remove(e.getKey());
            else pb.environment().put(e.getKey(), e.getValue());
        }
        Path out = Files.createTempFile("viewer", ".out");
        Path err = Files.createTempFile("viewer", ".err");
        Process p = pb.redirectOutput(out.toFile()).redirectError(err.toFile()).start();
        if (!p.waitFor(90, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IOException("the viewer did not end");
        }
        Run r = new Run(p.exitValue(), Files.readString(out, StandardCharsets.UTF_8),
            Files.readString(err, StandardCharsets.UTF_8));
        Files.delete(out);
        Files.delete(err);
        return r;
    }

    static String[] at(Sim sim, String... extra) {
        List<String> a = new ArrayList<>(List.of("--host", "127.0.0.1", "--port", Integer.toString(sim.port()),
            "--user", "admin"));
        a.addAll(List.of(extra));
        return a.toArray(String[]::new);
    }

    static void assertNoClient(Sim sim) throws IOException {
        List<String> log = sim.logLines();
        assertFalse(log.stream().anyMatch(l -> l.contains("client connected")), String.join("\n", log));
    }

    /** Defects 1 and 2: no display, and --frames alone, which used to open the window. */
    @Test
    void withoutADisplayTheWindowIsASentenceAndFramesAloneIsRefused() throws Exception {
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", "64x48")) {
            Map<String, String> env = new java.util.HashMap<>();
            env.put("MOVANI_PASSWORD", Sim.PASSWORD);
            env.put("DISPLAY", null);
            Run unset = viewer(env, null, at(sim));
            env.put("DISPLAY", ":987");
            Run absent = viewer(env, null, at(sim));
            env.put("DISPLAY", null);
            Run frames = viewer(env, null, at(sim, "--frames", "3"));
            for (Run r : List.of(unset, absent)) {
                assertEquals(1, r.exit(), r.all());
                assertEquals("movani-viewer: no display: use --screenshot for headless use, or set DISPLAY\n", r.err());
                ViewerCommandLineTest.assertNoStackTrace(r.all());
            }
            assertEquals(2, frames.exit(), frames.all());
            assertTrue(frames.err().contains("--frames counts the frames of --screenshot or --record"), frames.all());
            ViewerCommandLineTest.assertNoStackTrace(frames.all());
            assertNoClient(sim);
        }
    }

    /** Defect 3: an unwritable screenshot is refused before connecting, with the reason. */
    @Test
    void anUnwritableScreenshotIsRefusedBeforeConnecting() throws Exception {
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", "64x48")) {
            Run r = viewer(Map.of("MOVANI_PASSWORD", Sim.PASSWORD), null,
                at(sim, "--screenshot", "/nonexistent/x.png"));
            assertEquals(2, r.exit(), r.all());
            assertEquals("movani-viewer: cannot write the screenshot /nonexistent/x.png: the folder /nonexistent does"
                + " not exist\n", r.err());
            assertFalse(r.all().contains("fewer than"), r.all());
            ViewerCommandLineTest.assertNoStackTrace(r.all());
            assertNoClient(sim);
        }
    }

    /** Defect 5: standard input closed and no MOVANI_PASSWORD: no password, not a line of some file. */
    @Test
    void aClosedStandardInputGivesNoPassword() throws Exception {
        try (Sim sim = Sim.start("--encoding", "yarkon", "--size", "64x48")) {
            Map<String, String> env = new java.util.HashMap<>();
            env.put("MOVANI_PASSWORD", null);
            Run r = viewer(env, "<&-", at(sim, "--screenshot", dir.resolve("x.png").toString()));
            assertEquals(2, r.exit(), r.all());
            assertTrue(r.err().contains("no password: standard input is closed and MOVANI_PASSWORD is not set"),
                r.all());
            ViewerCommandLineTest.assertNoStackTrace(r.all());
            assertNoClient(sim);
        }
    }

    /** Defect 6: a still picture answers every request, so --frames above 1 ends with its screenshot. */
    @Test
    void aStillPictureServesEveryFrameAskedFor() throws Exception {
        try (Sim sim = Sim.start("--encoding", "yarkon", "--synthetic", "desktop", "--size", "64x48")) {
            Path png = dir.resolve("still.png");
            Run r = viewer(Map.of("MOVANI_PASSWORD", Sim.PASSWORD), null,
                at(sim, "--screenshot", png.toString(), "--frames", "4"));
            assertEquals(0, r.exit(), r.all());
            assertTrue(r.out().contains("4 frames in"), r.all());
            assertEquals(64, ImageIO.read(png.toFile()).getWidth());
            ViewerCommandLineTest.assertNoStackTrace(r.all());
        }
    }

    /** Refused, silent and foreign peers are told apart. */
    @Test
    void aFailedConnectionSaysWhy() throws Exception {
        int closedPort;
        try (java.net.ServerSocket s = new java.net.ServerSocket(0, 1, java.net.InetAddress.getLoopbackAddress())) {
            closedPort = s.getLocalPort();
        }
        Run refused = viewer(Map.of("MOVANI_PASSWORD", "pw"), null, "--host", "127.0.0.1", "--port",
            Integer.toString(closedPort), "--user", "admin", "--screenshot", dir.resolve("a.png").toString());
        assertEquals(1, refused.exit(), refused.all());
        assertTrue(refused.err().contains("cannot connect to 127.0.0.1:" + closedPort + ": connection refused"),
            refused.all());
        try (java.net.ServerSocket ssh = new java.net.ServerSocket(0, 4, java.net.InetAddress.getLoopbackAddress())) {
            Thread banner = new Thread(() -> {
                while (!ssh.isClosed()) {
                    try (java.net.Socket c = ssh.accept()) {
                        c.getOutputStream().write("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n".getBytes(StandardCharsets.US_ASCII));
                        c.getOutputStream().flush();
                        Thread.sleep(200);
                    } catch (IOException | InterruptedException e) {
                        return;
                    }
                }
            });
            banner.setDaemon(true);
            banner.start();
            Run foreign = viewer(Map.of("MOVANI_PASSWORD", "pw"), null, "--host", "127.0.0.1", "--port",
                Integer.toString(ssh.getLocalPort()), "--user", "admin", "--screenshot", dir.resolve("b.png").toString());
            assertEquals(1, foreign.exit(), foreign.all());
            assertTrue(foreign.err().contains("not a controller: it sent \"SSH-2.0-OpenSSH_9.2p1 Debian-2\""),
                foreign.all());
            ViewerCommandLineTest.assertNoStackTrace(refused.all() + foreign.all());
        }
    }
}
