package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;
import zelva.movani.ui.ViewerCallbacks;

/**
 * A logged-in viewer over a scripted controller: the script's server messages
 * follow the login, and every callback is recorded as a line of text.
 */
final class Viewer implements AutoCloseable {
    static final RMConnection conn = new RMConnection();

    final TestController ctl;
    final RemoteVideo video = new RemoteVideo();
    final ByteBuffer frame = ByteBuffer.allocateDirect(1024 * 768 * 4);
    final ByteBuffer cursor = ByteBuffer.allocateDirect(20 + 64 * 64 * 4);
    private final List<String> calls = new ArrayList<>();
    private boolean destroyed;

    Viewer(String serverScript) throws Exception {
        this(serverScript, false);
    }

    Viewer(String serverScript, boolean longLanguage) throws Exception {
        NativeLibrary.load();
        ctl = new TestController("handshake\nlogin-ok 7 1 0 1 1\n" + serverScript + "hold\n", longLanguage);
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
        assertTrue(conn.checkValidUser(new UserInfo("admin", "pw")));
        video.setCallbacks(new ViewerCallbacks() {
            @Override public void changeResolution(int w, int h) { add("changeResolution " + w + " " + h); }
            @Override public void errorHandler(int code) { add("errorHandler " + code); }
            @Override public void privilegeCtrl(int t, int s, byte[] d) { add("privilegeCtrl " + t + " " + s + " " + d.length); }
            @Override public void setViewerConfig(int id, byte[] c) {
                add("setViewerConfig " + id + " " + TestController.toHex(c));
            }
            @Override public void addClipBounds(int x, int y, int w, int h) {
                add("addClipBounds " + x + " " + y + " " + w + " " + h);
            }
            @Override public void getScreenUILangConf(int a, int b) { add("getScreenUILangConf " + a + " " + b); }
            @Override public void getQuickCursorUpdate() { add("getQuickCursorUpdate"); }
            @Override public void setNormalStart(int v) { add("setNormalStart " + v); }
        });
        video.init(RemoteVideo.class, frame, cursor);
        // Earlier viewers of this VM leave the full-update flag set.
        video.refresh();
    }

    private synchronized void add(String s) { calls.add(s); }

    synchronized List<String> calls() { return new ArrayList<>(calls); }

    synchronized void clearCalls() { calls.clear(); }

    /** Ends the viewer and returns the typed messages the controller received. */
    List<TestController.Message> sent() throws Exception {
        close();
        return ctl.messages("msg");
    }

    /** The update requests among the messages sent. */
    List<TestController.Message> requests() throws Exception {
        List<TestController.Message> out = new ArrayList<>();
        for (TestController.Message m : sent()) if (m.type() == 3) out.add(m);
        return out;
    }

    @Override
    public void close() {
        if (!destroyed) {
            destroyed = true;
            video.destory();
        }
    }

    /** A framebuffer update of one rectangle, as script hex. */
    static String update(int w, int h, int encoding, int cursorWord, int length, String payload) {
        return String.format("send 00 00 0001 0000 0000 %04x %04x %08x %08x %08x %s\n", w & 0xffff, h & 0xffff,
                encoding, cursorWord, length, payload);
    }

    /** An update that no decoder takes: it only makes the screen learn a size. */
    static String sizeOnly(int w, int h) {
        return update(w, h, 50, 0, 0, "");
    }
}
