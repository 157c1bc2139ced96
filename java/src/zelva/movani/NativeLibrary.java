package zelva.movani;

/** Loads the native library built for this JVM's word size. */
public final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {}

    public static synchronized void load() {
        if (loaded) return;
        String model = System.getProperty("sun.arch.data.model", "64");
        System.loadLibrary("32".equals(model) ? "movani32" : "movani64");
        loaded = true;
    }
}
