package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.List;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;

/** A host that passes the wrong objects gets false, never a crashed VM. */
class HostMistakesTest {
    /** Fields of the same names and types as the records', in another class. */
    static class LookAlike {
        public String ip = "127.0.0.1";
        public int port = 1;
        public String userName = "admin";
        public String passwd = "pw";
    }

    static final RMConnection conn = new RMConnection();

    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    @Test
    void connectionNativesRefuseObjectsOfAnotherClass() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        try (TestController ctl = new TestController("handshake\nlogin-ok 7 1 0 1 1\nhold\n")) {
            for (Object wrong : List.of(new LookAlike(), new UserInfo("admin", "pw"), "text")) {
                assertFalse(conn.keepActive(wrong), wrong.getClass().getName());
            }
            assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
            for (Object wrong : List.of(new LookAlike(), new ConnInfo("127.0.0.1", 1), "text")) {
                assertFalse(conn.checkValidUser(wrong), wrong.getClass().getName());
            }
            assertTrue(conn.checkValidUser(new UserInfo("admin", "pw")), "the right records still work");
        } finally {
            new RemoteVideo().destory();
        }
    }

    @Test
    void remoteVideoInitOnAReceiverOfAnotherClassStoresNothing() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        try (TestController ctl = new TestController("handshake\nlogin-ok 7 1 0 1 1\n" + Viewer.sizeOnly(64, 64)
                + "hold\n")) {
            assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
            assertTrue(conn.checkValidUser(new UserInfo("admin", "pw")));
            RemoteVideo video = new RemoteVideo();
            ByteBuffer frame = ByteBuffer.allocateDirect(64 * 64 * 4);
            ByteBuffer cursor = ByteBuffer.allocateDirect(20 + 64 * 64 * 4);
            // The callbacks would be looked up on String and called on a RemoteVideo.
            video.init(String.class, frame, cursor);
            assertEquals(-1, video.runImage());
            assertEquals(-1, video.getDecodeImage(0));
            video.updateImage();
            video.keyboardAction(0, 4, 0, 1, 0, 0, 0);
            video.mouseAction(1, 2, 0, 0);
            assertFalse(video.sendPrivilegeCtrl(1, 0, new byte[64]));
            assertFalse(video.updateInfo());
            video.init(null, frame, cursor);
            assertEquals(-1, video.runImage(), "no callback class at all");
            video.destory();
        }
    }
}
