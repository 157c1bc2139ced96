package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** A host with event threads of its own, in a VM of its own under -Xcheck:jni. */
class SessionStressTest {
    @Test
    void eventThreadsAndTheViewerComingAndGoingEndCleanly(@TempDir Path dir) throws Exception {
        try (Sim sim = Sim.start(0, Map.of(), "--encoding", "hermon", "--synthetic", "desktop", "--size", "64x32",
                "--frame-cycle", "2", "--long-language")) {
            String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            // The child runs in its own folder, where a crash would leave its file.
            List<String> cmd = List.of(javaBin, "-Xcheck:jni",
                    "-Djava.library.path=" + absolute(System.getProperty("java.library.path")),
                    "-cp", absolute(System.getProperty("movani.classpath", System.getProperty("java.class.path"))),
                    SessionStressChild.class.getName(), Integer.toString(sim.port()), "200", "8", Sim.PASSWORD);
            Path out = dir.resolve("child.out");
            Process child = new ProcessBuilder(cmd).directory(dir.toFile()).redirectErrorStream(true)
                    .redirectOutput(out.toFile()).start();
            boolean ended = child.waitFor(240, TimeUnit.SECONDS);
            if (!ended) child.destroyForcibly();
            String text = Files.readString(out);
            String tail = text.length() > 4000 ? text.substring(text.length() - 4000) : text;
            assertTrue(ended, "the child did not end: " + tail);
            assertEquals(0, child.exitValue(), tail);
            assertTrue(text.contains("CYCLES OK 200"), tail);
            assertFalse(text.contains("FATAL ERROR"), tail);
            assertFalse(text.contains("WARNING in native method"), tail);
            try (Stream<Path> files = Files.list(dir)) {
                assertFalse(files.anyMatch(p -> p.getFileName().toString().startsWith("hs_err")), "a crash file");
            }
        }
    }

    private static String absolute(String pathList) {
        return Stream.of(pathList.split(java.io.File.pathSeparator)).map(p -> Path.of(p).toAbsolutePath().toString())
                .collect(java.util.stream.Collectors.joining(java.io.File.pathSeparator));
    }
}
