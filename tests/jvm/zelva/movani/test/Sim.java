package zelva.movani.test;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.function.Predicate;

/**
 * The simulated controller (movani-sim) as a child process: it prints "PORT n"
 * first, logs what it receives to a file, and is bounded by --exit-after-seconds
 * so that a test that fails never leaves it running for long.
 */
final class Sim implements AutoCloseable {
    static final String PASSWORD = "e2e-pw";
    private static final String PREFIX = "movani-sim: ";

    private final Process process;
    private final Path log;
    private final int port;

    private Sim(Process process, Path log, int port) {
        this.process = process;
        this.log = log;
        this.port = port;
    }

    /** Starts the simulator on {@code port} (0: any free one) with {@code args}. */
    static Sim start(int port, Map<String, String> env, String... args) throws IOException {
        Path dir = Files.createTempDirectory("movani-sim");
        Path log = dir.resolve("sim.log");
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("movani.sim", "movani-sim"),
            "--port", Integer.toString(port), "--log", log.toString(), "--exit-after-seconds", "120"));
        cmd.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectErrorStream(true);
        pb.environment().put("MOVANI_SIM_PASSWORD", PASSWORD);
        pb.environment().putAll(env);
        Process p = pb.start();
        BufferedReader out = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8));
        String first = out.readLine();
        if (first == null || !first.startsWith("PORT ")) {
            p.destroyForcibly();
            throw new IOException("movani-sim did not start: " + first);
        }
        Thread drain = new Thread(() -> {
            try {
                while (out.readLine() != null) {
                    // nothing else is printed that the tests need
                }
            } catch (IOException ignored) {
                // the process ended
            }
        });
        drain.setDaemon(true);
        drain.start();
        return new Sim(p, log, Integer.parseInt(first.substring(5).trim()));
    }

    static Sim start(String... args) throws IOException {
        return start(0, Map.of(), args);
    }

    int port() { return port; }

    long pid() { return process.pid(); }

    /** The log's lines without the tool's name in front. */
    List<String> logLines() throws IOException {
        if (!Files.exists(log)) return List.of();
        return Files.readAllLines(log).stream().map(l -> l.startsWith(PREFIX) ? l.substring(PREFIX.length()) : l)
            .toList();
    }

    /** Waits up to {@code ms} for a log line that {@code match} takes; the lines then. */
    List<String> awaitLog(Predicate<String> match, long ms) throws IOException, InterruptedException {
        long end = System.nanoTime() + ms * 1_000_000;
        while (true) {
            List<String> lines = logLines();
            if (lines.stream().anyMatch(match) || System.nanoTime() > end) return lines;
            Thread.sleep(20);
        }
    }

    /** Stops the simulator and waits until it has gone (its port is then free). */
    @Override
    public void close() throws InterruptedException {
        process.destroy();
        if (!process.waitFor(10, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            process.waitFor(10, TimeUnit.SECONDS);
        }
    }
}
