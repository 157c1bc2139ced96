package zelva.movani;

import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Loads the native library built for this JVM's operating system and
 * architecture: from the directory named by the movani.library.dir property,
 * from the packaged layout lib/OS-ARCH/ beside the jar (or its parent), then
 * from java.library.path. A failure names every path tried and why it failed.
 */
public final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {}

    public static synchronized void load() {
        if (loaded) return;
        String osName = System.getProperty("os.name", "");
        String osArch = System.getProperty("os.arch", "");
        LibraryLocator.Platform p = LibraryLocator.platform(osName, osArch);
        List<LibraryLocator.Attempt> attempts = new ArrayList<>();
        if (p != null) {
            for (Path file : candidates(p)) {
                String problem = LibraryLocator.problem(file, p);
                if (problem == null) {
                    try {
                        System.load(file.toAbsolutePath().toString());
                        loaded = true;
                        return;
                    } catch (UnsatisfiedLinkError e) {
                        problem = "load failed: " + e.getMessage();
                    }
                }
                attempts.add(new LibraryLocator.Attempt(file, problem));
            }
        }
        throw new UnsatisfiedLinkError(LibraryLocator.report(p, osName, osArch, attempts));
    }

    private static List<Path> candidates(LibraryLocator.Platform p) {
        List<Path> out = new ArrayList<>();
        String dir = System.getProperty("movani.library.dir");
        if (dir != null && !dir.isEmpty()) out.add(Path.of(dir).resolve(p.fileName()));
        List<Path> bases = new ArrayList<>();
        Path jarDir = jarDirectory();
        if (jarDir != null) {
            bases.add(jarDir);
            if (jarDir.getParent() != null) bases.add(jarDir.getParent());
        }
        for (Path c : LibraryLocator.packaged(p, bases)) {
            // Layout directories that are not there are no attempt worth reporting.
            if (Files.isDirectory(c.getParent().getParent())) out.add(c);
        }
        out.addAll(LibraryLocator.onLibraryPath(p, System.getProperty("java.library.path")));
        return out;
    }

    private static Path jarDirectory() {
        try {
            var source = NativeLibrary.class.getProtectionDomain().getCodeSource();
            if (source == null) return null;
            Path where = Path.of(source.getLocation().toURI());
            return Files.isRegularFile(where) ? where.getParent() : null;
        } catch (URISyntaxException | IllegalArgumentException | SecurityException e) {
            return null;
        }
    }
}
