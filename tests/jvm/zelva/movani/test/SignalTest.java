package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** The library leaves the VM's signal handling alone: SIGTERM still runs the shutdown hooks. */
class SignalTest {
    @Test
    void sigtermAfterAConnectionRunsShutdownHooks() throws Exception {
        try (TestController ctl = new TestController("handshake\nlogin-ok 1 0 0 0 0\nhold\n")) {
            Path hook = java.nio.file.Files.createTempDirectory("movani-signal").resolve("hook");
            String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            List<String> cmd = new ArrayList<>(List.of(javaBin,
                    "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
                    SignalChild.class.getName(), Integer.toString(ctl.port()), hook.toString()));
            Process child = new ProcessBuilder(cmd).redirectErrorStream(true).start();
            StringBuffer seen = new StringBuffer();
            Thread drain = new Thread(() -> {
                try (BufferedReader out = new BufferedReader(new InputStreamReader(child.getInputStream()))) {
                    String line;
                    while ((line = out.readLine()) != null) seen.append(line).append('\n');
                } catch (java.io.IOException ignored) {
                    // the child ended
                }
            });
            drain.start();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
            while (!seen.toString().contains("READY") && !seen.toString().contains("LOGIN FAILED")
                    && System.nanoTime() < deadline) {
                Thread.sleep(20);
            }
            assertTrue(seen.toString().contains("READY"), seen.toString());
            child.destroy();  // SIGTERM
            assertTrue(child.waitFor(20, TimeUnit.SECONDS), "the VM did not end on SIGTERM");
            drain.join(5000);
            assertEquals(143, child.exitValue(), seen.toString());
            assertTrue(java.nio.file.Files.exists(hook), "the shutdown hook did not run");
        }
    }
}
