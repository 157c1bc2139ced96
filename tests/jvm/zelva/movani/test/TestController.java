package zelva.movani.test;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * The scripted test controller (movani-testctl) in a process of its own: it
 * plays a script on a loopback port and, when done, logs every client message.
 */
public final class TestController implements AutoCloseable {
    /** One client message: an expect step's label or "msg", its type, its bytes. */
    public record Message(String label, int type, byte[] bytes) {
        public String hex() { return toHex(bytes); }
    }

    private final Process process;
    private final Path log;
    private final int port;
    private final StringBuilder output = new StringBuilder();
    private List<Message> messages;
    private String end = "";

    public TestController(String script) throws IOException {
        this(script, false);
    }

    public TestController(String script, boolean longLanguage) throws IOException {
        Path dir = Files.createTempDirectory("movani-testctl");
        Path scriptFile = dir.resolve("script.txt");
        Files.writeString(scriptFile, script);
        log = dir.resolve("log.txt");
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("movani.testctl", "movani-testctl"),
                scriptFile.toString(), log.toString()));
        if (longLanguage) cmd.add("--long-language");
        // A second start when the first says nothing for long: seen once in a
        // loaded sanitizer run, a controller whose port line never arrived.
        Process started = null;
        BufferedReader out = null;
        String first = null;
        String failures = "";
        for (int attempt = 0; attempt < 2 && first == null; ++attempt) {
            started = new ProcessBuilder(cmd).redirectErrorStream(true).start();
            out = new BufferedReader(new InputStreamReader(started.getInputStream(), StandardCharsets.UTF_8));
            first = firstLine(out, started);
            if (first == null || !first.startsWith("PORT ")) {
                failures += " [attempt " + (attempt + 1) + ": " + first + ", " + (started.isAlive() ? "running" : "ended")
                        + "]";
                started.destroyForcibly();
                if (first != null) break;  // it answered, wrongly: no second chance
            }
        }
        if (first == null || !first.startsWith("PORT ")) {
            throw new IOException("movani-testctl did not start:" + failures);
        }
        process = started;
        port = Integer.parseInt(first.substring(5).trim());
        final BufferedReader rest = out;
        Thread drain = new Thread(() -> {
            try {
                String line;
                while ((line = rest.readLine()) != null) {
                    synchronized (output) { output.append(line).append('\n'); }
                }
            } catch (IOException ignored) {
                // the process ended
            }
        });
        drain.setDaemon(true);
        drain.start();
    }

    public int port() { return port; }

    /** The controller's first line, or null when none came within the start-up time. */
    private static String firstLine(BufferedReader out, Process p) throws IOException {
        final String[] line = {null};
        final IOException[] error = {null};
        Thread reader = new Thread(() -> {
            try {
                line[0] = out.readLine();
            } catch (IOException e) {
                error[0] = e;
            }
        });
        reader.setDaemon(true);
        reader.start();
        try {
            reader.join(TimeUnit.SECONDS.toMillis(60));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        if (reader.isAlive()) return null;
        if (error[0] != null) throw error[0];
        return line[0];
    }

    /** Waits for the controller to finish its script and write its log. */
    public List<Message> messages() throws IOException, InterruptedException {
        if (messages != null) return messages;
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException("movani-testctl did not finish");
        }
        messages = new ArrayList<>();
        for (String line : Files.readAllLines(log)) {
            String[] f = line.split(" ", 3);
            if (f[0].equals("end")) {
                end = f.length > 1 ? f[1] : "";
                continue;
            }
            messages.add(new Message(f[0], Integer.parseInt(f[1]), f.length > 2 ? fromHex(f[2]) : new byte[0]));
        }
        return messages;
    }

    /** The messages with one label (or "msg" for typed client messages). */
    public List<Message> messages(String label) throws IOException, InterruptedException {
        List<Message> out = new ArrayList<>();
        for (Message m : messages()) if (m.label().equals(label)) out.add(m);
        return out;
    }

    public boolean clientClosed() throws IOException, InterruptedException {
        messages();
        return end.equals("client-closed");
    }

    @Override
    public void close() {
        process.destroyForcibly();
    }

    public static String toHex(byte[] bytes) {
        StringBuilder sb = new StringBuilder();
        for (byte b : bytes) sb.append(String.format("%02x", b & 0xff));
        return sb.toString();
    }

    public static byte[] fromHex(String hex) {
        hex = hex.trim();
        byte[] out = new byte[hex.length() / 2];
        for (int i = 0; i < out.length; i++) out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return out;
    }
}
