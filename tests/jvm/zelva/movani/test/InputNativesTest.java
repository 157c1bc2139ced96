package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

class InputNativesTest {
    @Test
    void keyEventsGoOutWithTheirCodes() throws Exception {
        try (Viewer v = new Viewer("")) {
            v.video.keyboardAction(0x41, 4, 0, 1, 9, 9, 9);
            v.video.keyboardAction(0x41, 4, 0, 0, 9, 9, 9);
            List<TestController.Message> m = v.sent();
            assertEquals(2, m.size());
            assertEquals("040001000000000004", m.get(0).hex().substring(0, 18));
            assertEquals("040000000000000004", m.get(1).hex().substring(0, 18));
        }
    }

    @Test
    void wheelIsNegatedIntoButtonFiveClicks() throws Exception {
        try (Viewer v = new Viewer("")) {
            v.video.mouseAction(10, 20, 0, 3);
            List<TestController.Message> m = v.sent();
            assertEquals(6, m.size());
            for (int i = 0; i < 6; i++) {
                assertEquals(5, m.get(i).type());
                assertEquals(i % 2 == 0 ? 0x10 : 0, m.get(i).bytes()[2], "press and release of button 5");
                assertEquals("000a0014", m.get(i).hex().substring(6, 14));
            }
        }
    }

    @Test
    void pointerModeHotPlugInfoAndSync() throws Exception {
        try (Viewer v = new Viewer(Viewer.sizeOnly(64, 64))) {
            int mode = v.video.getMouseMode();
            assertTrue(v.video.setMouseMode(mode), "unchanged: nothing sent");
            assertTrue(v.video.setMouseMode(mode + 1));
            assertEquals(mode + 1, v.video.getMouseMode());
            assertTrue(v.video.hotPlug());
            assertTrue(v.video.updateInfo());
            v.video.syncMouse();
            v.video.runImage();
            List<Integer> types = v.sent().stream().map(TestController.Message::type).toList();
            assertEquals(List.of(54, 58, 55, 7, 3), types);
        }
    }

    @Test
    void ledNativesDoNotThrowWhateverTheConsole() throws Exception {
        try (Viewer v = new Viewer("")) {
            int bits = v.video.getLEDstate();
            assertTrue(bits >= 0 && bits <= 7);
            v.video.changeLEDstate(0, 4, 0, 0, 0, 0, 0);
            v.video.setLEDstate();
            v.video.doCatch(1);
            v.video.stopCatch();
            v.video.catchLoop();
        }
    }
}
