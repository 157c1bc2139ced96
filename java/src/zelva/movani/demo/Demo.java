package zelva.movani.demo;

import java.nio.ByteBuffer;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;
import zelva.movani.ui.ViewerCallbacks;

/** Connects to a controller through the native library and shows each step's outcome. */
public final class Demo {
    public static void main(String[] args) throws Exception {
        String host = args.length > 0 ? args[0] : "127.0.0.1";
        int port = args.length > 1 ? Integer.parseInt(args[1]) : 5900;
        String user = args.length > 2 ? args[2] : "admin";
        String password = System.getenv("MOVANI_PASSWORD");
        if (password == null) password = "";

        NativeLibrary.load();
        RMConnection conn = new RMConnection();
        boolean fields = conn.init(ConnInfo.class, UserInfo.class);
        System.out.println("init (record fields found): " + fields);
        boolean connected = conn.keepActive(new ConnInfo(host, port));
        System.out.println("keepActive (connected, version and security agreed): " + connected);
        if (!connected) System.exit(1);
        boolean loggedIn = conn.checkValidUser(new UserInfo(user, password));
        System.out.println("checkValidUser (logged in as " + user + "): " + loggedIn);
        if (!loggedIn) System.exit(1);

        RemoteVideo video = new RemoteVideo();
        video.setCallbacks(new ViewerCallbacks() {
            @Override
            public void setViewerConfig(int sessionId, byte[] config) {
                StringBuilder sb = new StringBuilder();
                for (byte b : config) sb.append(b & 0xff).append(' ');
                System.out.println("viewer configuration: session " + sessionId + ", bytes " + sb.toString().trim());
            }
        });
        try {
            video.init(RemoteVideo.class, ByteBuffer.allocateDirect(1920 * 1216 * 4), ByteBuffer.allocateDirect(20 + 64 * 64 * 4));
            video.destory();
        } catch (UnsatisfiedLinkError e) {
            System.out.println("viewer configuration: not delivered (this build has no remote-video natives yet)");
        }
    }
}
