package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.Version;
import zelva.movani.viewer.Main;

/**
 * The viewer's command line as a table: every option's faults, the exit code,
 * the stream and the sentence, in this JVM; each case aims at a live
 * simulator, whose log must show that none of them connected.
 */
class ViewerCommandLineTest {
    static Sim sim;
    static Path dir;

    @BeforeAll
    static void start() throws Exception {
        sim = Sim.start();
        dir = Files.createTempDirectory("movani-options");
        Files.createDirectories(dir.resolve("shots.png"));
        Files.createFile(dir.resolve("empty.rec"));
    }

    @AfterAll
    static void noCaseConnected() throws Exception {
        try {
            List<String> log = sim.logLines();
            assertFalse(log.stream().anyMatch(l -> l.contains("client connected")), String.join("\n", log));
        } finally {
            sim.close();
        }
    }

    /** A fault of a child or of this JVM's run: any stack trace fails the case. */
    static void assertNoStackTrace(String output) {
        for (String line : output.split("\n")) {
            assertFalse(line.startsWith("\tat ") || line.contains("Exception"), "stack trace: " + output);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        // arguments after --host/--port/--user (DIR: a scratch folder) | exit | stream | says
        "--help|0|out|usage: movani-viewer --host HOST",
        "--help|0|out|pgup",
        "--help|0|out|kp1",
        "--version|0|out|movani-viewer VERSION",
        "--bogus|2|err|unknown option: --bogus",
        "--bogus 1|2|err|unknown option: --bogus",
        "--port|2|err|--port needs a value",
        "--port 0|2|err|--port takes a number from 1 to 65535, not 0",
        "--frames 3|2|err|--frames counts the frames of --screenshot or --record",
        "--screenshot DIR/x.png --frames 0|2|err|--frames takes a number from 1",
        "--screenshot /nonexistent/x.png|2|err|cannot write the screenshot /nonexistent/x.png: the folder /nonexistent does not exist",
        "--screenshot DIR/shots.png|2|err|DIR/shots.png is a folder",
        "--screenshot DIR/x.jpg|2|err|the name must end in .png, not DIR/x.jpg",
        "--screenshot DIR/f%s.png|2|err|one %d or %0Nd (N from 1 to 9) numbers the files",
        "--screenshot DIR/f%d-%d.png|2|err|one %d or %0Nd",
        "--window-screenshot DIR/w%d.png|2|err|--window-screenshot: write %% for a % sign",
        "--record /nonexistent/r.rec|2|err|cannot record to /nonexistent/r.rec: the folder /nonexistent does not exist",
        "--record DIR|2|err|is a folder",
        "--play DIR/missing.rec|2|err|cannot play DIR/missing.rec: DIR/missing.rec does not exist",
        "--play DIR/empty.rec|2|err|is empty: it holds no frame",
        "--play DIR/empty.rec --record DIR/r.rec|2|err|--play and --record cannot go together",
        "--play-fps 0|2|err|--play-fps takes a number from 1 to 1000",
        "--keys ctrl+nope|2|err|unknown key \"nope\" in \"ctrl+nope\"; nothing was sent. Keys are",
        "--keys ctrl+nope|2|err|kp1",
        "--type na\u00efve|2|err|cannot type '\u00ef'",
        "--key-delay -1|2|err|--key-delay takes a number from 0 to 60000",
        "--reconnect-delay 0|2|err|--reconnect-delay takes a number from 1",
        "--reconnect-max x|2|err|--reconnect-max takes a number",
        "--reconnect-attempts -2|2|err|--reconnect-attempts takes a number from 0",
        "--window-size 10x10|2|err|--window-size takes a number from 16",
        "--window-size 100|2|err|--window-size takes WIDTHxHEIGHT, not 100",
        "--password secret|2|err|the password is not taken from the command line",
        "stray|2|err|unexpected argument: stray",
    })
    void optionFaultsAreSentencesBeforeAnythingConnects(String extra, int exit, String stream, String says) {
        List<String> args = new ArrayList<>(List.of("--host", "127.0.0.1", "--port", Integer.toString(sim.port()),
            "--user", "admin"));
        for (String a : extra.split(" ")) args.add(a.replace("DIR", dir.toString()));
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int rc = Main.run(args.toArray(String[]::new), "pw", new ByteArrayInputStream(new byte[0]),
            new PrintStream(out, true), new PrintStream(err, true));
        String o = out.toString(StandardCharsets.UTF_8);
        String e = err.toString(StandardCharsets.UTF_8);
        String expected = says.replace("DIR", dir.toString()).replace("VERSION", Version.VERSION);
        assertEquals(exit, rc, o + e);
        assertTrue((stream.equals("out") ? o : e).contains(expected), "out: " + o + "\nerr: " + e);
        assertNoStackTrace(o + e);
        if (exit == 0) assertTrue(e.isEmpty(), e);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--play DIR/empty.rec --type x|--type and --keys need a controller",
        "--user admin|--host is required",
    })
    void playbackAndRequiredOptions(String line, String says) throws IOException {
        List<String> args = new ArrayList<>();
        for (String a : line.split(" ")) args.add(a.replace("DIR", dir.toString()));
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int rc = Main.run(args.toArray(String[]::new), "pw", new ByteArrayInputStream(new byte[0]),
            new PrintStream(new ByteArrayOutputStream(), true), new PrintStream(err, true));
        assertEquals(2, rc);
        assertTrue(err.toString(StandardCharsets.UTF_8).contains(says), err.toString(StandardCharsets.UTF_8));
    }
}
