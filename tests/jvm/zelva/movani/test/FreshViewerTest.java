package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** What the host sees from the first viewer of a process, run in a VM of its own. */
class FreshViewerTest {
    @Test
    void firstViewerRequests639x479ThenLearnsTheScreenOnce() throws Exception {
        String frame = Viewer.update(1024, 768, 87, 0, 8, "0000 01bc 00000090");
        try (TestController ctl = new TestController("handshake\nlogin-ok 9 1 0 1 1\n" + frame + frame + "hold\n")) {
            String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            List<String> cmd = new ArrayList<>(List.of(javaBin, "-Xcheck:jni",
                    "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
                    FreshViewerChild.class.getName(), Integer.toString(ctl.port())));
            Process child = new ProcessBuilder(cmd).redirectErrorStream(true).start();
            assertTrue(child.waitFor(60, TimeUnit.SECONDS));
            String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertFalse(out.contains("WARNING in native method"), out);
            // The socket reports its buffer size when it connects.
            List<String> lines = out.lines().filter(l -> !l.isBlank() && !l.startsWith("Buf size:")).toList();
            assertEquals(List.of("setViewerConfig 9 01000101", "changeResolution 1024 768", "runImage 0", "runImage 0",
                    "platVer 87", "DONE"), lines);
            List<String> requests = new ArrayList<>();
            for (TestController.Message m : ctl.messages("msg")) requests.add(m.hex());
            assertEquals(List.of("030000000000027f01df", "03010000000004000300", "03010000000004000300"), requests);
        }
    }
}
