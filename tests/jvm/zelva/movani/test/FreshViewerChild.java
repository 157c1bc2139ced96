package zelva.movani.test;

import java.nio.ByteBuffer;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;
import zelva.movani.ui.ViewerCallbacks;

/** The first viewer of a process: the library's state is as loaded. */
public final class FreshViewerChild {
    public static void main(String[] args) {
        NativeLibrary.load();
        RMConnection conn = new RMConnection();
        boolean ok = conn.init(ConnInfo.class, UserInfo.class)
                && conn.keepActive(new ConnInfo("127.0.0.1", Integer.parseInt(args[0])))
                && conn.checkValidUser(new UserInfo("admin", "pw"));
        if (!ok) {
            System.out.println("LOGIN FAILED");
            return;
        }
        RemoteVideo video = new RemoteVideo();
        video.setCallbacks(new ViewerCallbacks() {
            @Override public void changeResolution(int w, int h) { System.out.println("changeResolution " + w + " " + h); }
            @Override public void errorHandler(int code) { System.out.println("errorHandler " + code); }
            @Override public void setViewerConfig(int id, byte[] c) {
                System.out.println("setViewerConfig " + id + " " + TestController.toHex(c));
            }
        });
        video.init(RemoteVideo.class, ByteBuffer.allocateDirect(1024 * 768 * 4), ByteBuffer.allocateDirect(20 + 64 * 64 * 4));
        video.updateImage();
        System.out.println("runImage " + video.runImage());
        System.out.println("runImage " + video.runImage());
        System.out.println("platVer " + video.getPlatVer());
        video.destory();
        System.out.println("DONE");
    }
}
