package zelva.movani.test;

/**
 * A viewer in a JVM of its own that moves the pointer once frames flow: the
 * pointer cipher settings are read from this process's environment.
 */
public final class PointerChild {
    public static void main(String[] args) throws Exception {
        int port = Integer.parseInt(args[0]);
        int x = Integer.parseInt(args[1]), y = Integer.parseInt(args[2]);
        LiveViewer v = new LiveViewer(port, System.getenv("MOVANI_PASSWORD"), 100, 0);
        if (!v.open()) {
            System.out.println("OPEN FAILED " + v.status());
            System.exit(1);
        }
        // The pointer mode and its encryption come with the first messages after login.
        boolean framed = v.awaitFramesSinceConnect(2, 20000);
        v.session.sendPointer(x, y, 1, 0);
        Thread.sleep(300);
        v.close();
        System.out.println(framed ? "SENT" : "NO FRAMES");
        System.exit(framed ? 0 : 1);
    }
}
