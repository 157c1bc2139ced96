package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

class ControlNativesTest {
    private static String kick(int value, byte[] first64) {
        return String.format("38%08x00000000", value) + TestController.toHex(first64);
    }

    @Test
    void kickRequestCarriesTheFirst64BytesPaddedWithZeros() throws Exception {
        byte[] hundred = new byte[100];
        for (int i = 0; i < hundred.length; i++) hundred[i] = (byte) (i + 1);
        byte[] ten = new byte[10];
        java.util.Arrays.fill(ten, (byte) 0x55);
        try (Viewer v = new Viewer("")) {
            assertTrue(v.video.sendPrivilegeCtrl(2, 0, hundred));
            assertTrue(v.video.sendPrivilegeCtrl(3, 9, ten));
            assertFalse(v.video.sendPrivilegeCtrl(4, 0, null));
            List<TestController.Message> m = v.sent();
            assertEquals(2, m.size());
            assertEquals(kick(2, java.util.Arrays.copyOf(hundred, 64)), m.get(0).hex());
            assertEquals(kick(3, java.util.Arrays.copyOf(ten, 64)), m.get(1).hex());
        }
    }

    @Test
    void keepAliveQosAndShortLanguageForm() throws Exception {
        try (Viewer v = new Viewer("")) {
            assertTrue(v.video.sendKeepAliveAck());
            assertTrue(v.video.setQosParameter(1, 2, 3));
            assertTrue(v.video.setScreenUILang(3, 7));
            assertEquals(1, v.video.getScreenUILang());
            List<TestController.Message> m = v.sent();
            assertEquals(List.of("1601", "3b000000010000000200000003", "3d00000003", "3c"),
                    m.stream().map(TestController.Message::hex).toList());
        }
    }

    @Test
    void eightByteLanguageAnswerSwitchesToTwoValues() throws Exception {
        try (Viewer v = new Viewer("send 3c 00000001 00000002\n", true)) {
            v.clearCalls();
            assertEquals(-1, v.video.runImage(), "not a frame, no cursor shown");
            assertEquals(List.of("getScreenUILangConf 1 2"), v.calls());
            assertTrue(v.video.setScreenUILang(3, 7));
            List<TestController.Message> m = v.sent();
            assertEquals(1, m.size());
            assertEquals("3d0000000300000007", m.get(0).hex());
        }
    }

    @Test
    void privilegeInformationReachesTheHost() throws Exception {
        String data = "00".repeat(256);
        try (Viewer v = new Viewer("send 39 00000001 00000004 " + data + "\n")) {
            v.clearCalls();
            assertEquals(-1, v.video.runImage());
            assertEquals(List.of("setNormalStart 0", "privilegeCtrl 1 4 256"), v.calls());
        }
    }

    @Test
    void sendingAfterTheControllerClosedIsFalseNotAnException() throws Exception {
        try (Viewer v = new Viewer("close\n")) {
            Thread.sleep(200);
            // The first write may still be taken by the kernel; a later one fails.
            boolean sawFalse = false;
            for (int i = 0; i < 50 && !sawFalse; i++) sawFalse = !v.video.setQosParameter(1, 2, 3);
            assertTrue(sawFalse);
            assertEquals(-1, v.video.runImage());
        }
    }

    @Test
    void levelAndModeChangeSendsQualityOnceAndMakesNextRequestFull() throws Exception {
        try (Viewer v = new Viewer(Viewer.sizeOnly(64, 64))) {
            v.video.updateImage();
            v.video.changeScreenInfo(4, 1);
            v.video.changeScreenInfo(4, 1);
            assertEquals(4, v.video.getScreenLevel());
            assertEquals(1, v.video.getScreenMode());
            v.video.runImage();
            List<String> hex = v.sent().stream().map(TestController.Message::hex).toList();
            assertEquals(3, hex.size());
            assertEquals("3200040001", hex.get(1));
            assertTrue(hex.get(2).startsWith("0300"), "full request after the change");
        }
    }
}
