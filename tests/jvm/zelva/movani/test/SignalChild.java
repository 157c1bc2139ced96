package zelva.movani.test;

import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;

/** A viewer process that logs in and waits: the signal test ends it with SIGTERM. */
public final class SignalChild {
    public static void main(String[] args) throws Exception {
        NativeLibrary.load();
        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
            try {
                java.nio.file.Files.writeString(java.nio.file.Path.of(args[1]), "shutdown hook ran");
            } catch (java.io.IOException ignored) {
                // the test sees the missing file
            }
        }));
        RMConnection conn = new RMConnection();
        boolean ok = conn.init(ConnInfo.class, UserInfo.class)
                && conn.keepActive(new ConnInfo("127.0.0.1", Integer.parseInt(args[0])))
                && conn.checkValidUser(new UserInfo("admin", "secret"));
        System.out.println(ok ? "READY" : "LOGIN FAILED");
        System.out.flush();
        Thread.sleep(60_000);
    }
}
