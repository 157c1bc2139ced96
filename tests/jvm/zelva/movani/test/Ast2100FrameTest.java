package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import org.junit.jupiter.api.Test;

/** An AST2100 frame through the whole library: pixels, changed blocks, level and mode. */
class Ast2100FrameTest {
    @Test
    void vqBlocksLandWithTheirClipsAndTheFrameHeaderIsReported() throws Exception {
        // Levels 5 and 6, 4:4:4; a one-colour VQ block that stores white in cache entry 2,
        // one that uses the initial black of entry 0, then the end code.
        String payload = "05 06 01bc 0001d75d 000040a2";
        try (Viewer v = new Viewer(Viewer.update(16, 8, 87, 0, 12, payload))) {
            assertEquals(0, v.video.runImage());
            List<String> clips = v.calls().stream().filter(c -> c.startsWith("addClipBounds")).toList();
            assertEquals(List.of("addClipBounds 0 0 8 8", "addClipBounds 1 0 8 8"), clips);
            assertEquals(5, v.video.getScreenLevel());
            assertEquals(444, v.video.getScreenMode());
            byte[] px = new byte[4];
            v.frame.get((7 * 16 + 7) * 4, px);
            assertArrayEquals(new byte[] {px[0], (byte) 255, (byte) 255, (byte) 255}, px, "white in block 0");
            v.frame.get((7 * 16 + 8) * 4, px);
            assertArrayEquals(new byte[] {px[0], 0, 0, 0}, px, "black in block 1");
        }
    }
}
