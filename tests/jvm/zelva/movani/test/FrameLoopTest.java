package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.UserInfo;

class FrameLoopTest {
    private static int incremental(TestController.Message request) {
        return request.bytes()[1];
    }

    @Test
    void sizeChangeIsReportedOnceAndRequestsFollowTheScreen() throws Exception {
        try (Viewer v = new Viewer(Viewer.sizeOnly(8, 8) + Viewer.update(1024, 768, 87, 0, 8, "0000 01bc 00000090")
                + Viewer.update(1024, 768, 87, 0, 8, "0000 01bc 00000090"))) {
            v.video.resetFPS();
            assertEquals(-1, v.video.runImage(), "no decoder for the first rectangle");
            v.clearCalls();
            assertEquals(0, v.video.runImage());
            assertEquals(List.of("changeResolution 1024 768"), v.calls());
            assertEquals(87, v.video.getPlatVer());
            assertEquals(0, v.video.runImage());
            assertEquals(List.of("changeResolution 1024 768"), v.calls(), "same size: no second report");
            assertEquals(3, v.video.getFPS());
            List<TestController.Message> r = v.requests();
            assertEquals(3, r.size());
            assertEquals("03000000000000080008", r.get(0).hex(), "full after refresh, the size just learnt");
            assertEquals("03010000000004000300", r.get(1).hex());
            assertEquals("03010000000004000300", r.get(2).hex());
        }
    }

    @Test
    void updateImageIsFullOnceThenIncremental() throws Exception {
        try (Viewer v = new Viewer("")) {
            v.video.updateImage();
            v.video.updateImage();
            List<TestController.Message> r = v.requests();
            assertEquals(2, r.size());
            assertEquals(0, incremental(r.get(0)));
            assertEquals(1, incremental(r.get(1)));
        }
    }

    @Test
    void refreshBetweenFramesMakesExactlyOneFullRequest() throws Exception {
        String frame = Viewer.sizeOnly(64, 64);
        try (Viewer v = new Viewer(frame + frame + frame + frame)) {
            v.video.runImage();
            v.video.runImage();
            v.video.refresh();
            v.video.runImage();
            v.video.runImage();
            List<TestController.Message> r = v.requests();
            assertEquals(4, r.size());
            assertEquals(List.of(0, 1, 0, 1), r.stream().map(FrameLoopTest::incremental).toList());
        }
    }

    @Test
    void keepAliveWithoutCursorSendsNoRequest() throws Exception {
        try (Viewer v = new Viewer("send 16 03\n" + Viewer.sizeOnly(64, 64))) {
            v.video.resetFPS();
            assertEquals(-1, v.video.runImage());
            assertEquals(0, v.video.getFPS());
            assertTrue(v.video.sendKeepAliveAck());
            v.video.runImage();
            List<TestController.Message> m = v.sent();
            assertEquals(2, m.size());
            assertEquals("1601", m.get(0).hex());
            assertEquals(3, m.get(1).type());
        }
    }

    @Test
    void shownCursorLeavesFrameWorkToGetDecodeImage() throws Exception {
        String shape = "send 04 00000005 00000006 00000002 00000002 00000001 00000000 0102030405060708\n";
        String frame = Viewer.update(64, 64, 87, 0, 8, "0000 01bc 00000090");
        try (Viewer v = new Viewer(frame + shape + frame + frame + frame)) {
            v.video.resetFPS();
            assertEquals(0, v.video.runImage());
            assertEquals(4, v.video.runImage(), "a cursor is shown: the message type comes back");
            assertEquals(0, v.video.runImage());
            assertEquals(1, v.video.getFPS(), "frame work not done yet");
            assertEquals(0, v.video.getDecodeImage(0));
            assertEquals(2, v.video.getFPS());
            assertEquals(0, v.cursor.getInt(0), "cursor mode 0");
            assertEquals(5, v.cursor.getInt(4));
            assertEquals(6, v.cursor.getInt(8));
            assertEquals(2, v.cursor.getInt(12));
            v.video.runImage();
            assertEquals(-1, v.video.getDecodeImage(-1));
            v.video.runImage();
            assertEquals(0, v.video.getDecodeImage(7));
            assertEquals(4, v.requests().size());
        }
    }

    @Test
    void negativeWidthMakesEveryFrameLoopRequestFull() throws Exception {
        String frame = Viewer.sizeOnly(0xfc00, 768);
        try (Viewer v = new Viewer(frame + frame + frame)) {
            v.video.runImage();
            v.video.runImage();
            v.video.runImage();
            assertEquals(0, v.video.getDecodeImage(0));
            List<TestController.Message> r = v.requests();
            assertEquals(4, r.size());
            assertEquals("030000000000fc000300", r.get(1).hex());
            assertEquals(List.of(0, 0, 0, 1), r.stream().map(FrameLoopTest::incremental).toList());
        }
    }

    @Test
    void controllerClosingMidMessageIsReportedAndViewerRestarts() throws Exception {
        Viewer v = new Viewer("send 00 00 0001 0000\nsleep 100\nclose\n");
        v.clearCalls();
        assertEquals(-1, v.video.runImage());
        assertEquals(List.of("errorHandler -1"), v.calls());
        assertEquals(-1, v.video.runImage(), "still failing, no crash");
        v.close();
        v.ctl.close();
        assertEquals(-1, v.video.runImage(), "no viewer after destory");

        try (Viewer again = new Viewer(Viewer.sizeOnly(32, 16))) {
            assertTrue(again.calls().contains("setViewerConfig 7 01000101"));
            again.video.updateImage();
            assertEquals(-1, again.video.runImage());
            assertTrue(again.calls().contains("changeResolution 32 16"));
            assertEquals(2, again.requests().size());
        }
    }

    @Test
    void secondInitWithoutCallbackMethodsReplacesTheViewerAndCallsNothing() throws Exception {
        try (Viewer v = new Viewer(Viewer.sizeOnly(48, 40) + Viewer.sizeOnly(48, 40) + "send 00 00 0001\nsleep 100\nclose\n")) {
            v.video.runImage();
            v.video.init(Object.class, v.frame, v.cursor);
            v.clearCalls();
            v.video.refresh();
            assertEquals(-1, v.video.runImage());
            assertEquals(-1, v.video.runImage(), "the closed connection is caught");
            assertEquals(List.of(), v.calls());
            List<TestController.Message> r = v.requests();
            assertEquals(2, r.size());
            assertEquals(0, incremental(r.get(1)), "the new viewer's first request after refresh");
        }
    }

    @Test
    void nativesWithoutViewerDoNothing() {
        Viewer.conn.keepActive(new ConnInfo("127.0.0.1", 1));
        zelva.movani.ui.RemoteVideo video = new zelva.movani.ui.RemoteVideo();
        assertEquals(-1, video.runImage());
        assertEquals(-1, video.getDecodeImage(0));
        video.updateImage();
        video.changeScreenInfo(1, 1);
        assertEquals(0, video.getScreenLevel());
        assertEquals(false, video.updateInfo());
        assertEquals(false, video.sendKeepAliveAck());
        assertEquals(0, video.getScreenUILang());
        assertEquals(false, video.sendPrivilegeCtrl(1, 0, new byte[64]));
        video.keyboardAction(0, 4, 0, 1, 0, 0, 0);
        video.mouseAction(1, 2, 0, 0);
        assertEquals(false, Viewer.conn.checkValidUser(new UserInfo("a", "b")));
    }
}
