package zelva.movani;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Where the library for a JVM lies in the packaged layout (lib/OS-ARCH/) and
 * on java.library.path, and why a candidate cannot be loaded.
 */
public final class LibraryLocator {
    /** The platform of a JVM: "linux" or "windows", and "x86_64", "aarch64" or "x86". */
    public record Platform(String os, String arch) {
        public String dir() { return os + "-" + arch; }

        public String format() { return os.equals("windows") ? BinaryHeader.PE : BinaryHeader.ELF; }

        public String libraryName() { return arch.equals("x86") ? "movani32" : "movani64"; }

        public String fileName() {
            return os.equals("windows") ? libraryName() + ".dll" : "lib" + libraryName() + ".so";
        }
    }

    /** One path tried and what was found there; {@code problem} is null for a loadable candidate. */
    public record Attempt(Path path, String problem) {}

    private LibraryLocator() {}

    /** The platform named by the os.name and os.arch properties, or null for one no build exists for. */
    public static Platform platform(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        String o = os.startsWith("linux") ? "linux" : os.startsWith("windows") ? "windows" : null;
        String a = switch (osArch.toLowerCase(Locale.ROOT)) {
            case "amd64", "x86_64", "x64" -> "x86_64";
            case "aarch64", "arm64" -> "aarch64";
            case "x86", "i386", "i486", "i586", "i686" -> "x86";
            default -> null;
        };
        if (o == null || a == null || (o.equals("windows") && a.equals("aarch64"))) return null;
        return new Platform(o, a);
    }

    /** The packaged candidates: lib/DIR/FILE under each base directory. */
    public static List<Path> packaged(Platform p, List<Path> bases) {
        List<Path> out = new ArrayList<>();
        for (Path base : bases) out.add(base.resolve("lib").resolve(p.dir()).resolve(p.fileName()));
        return out;
    }

    /** The candidates on a library path (java.library.path form). */
    public static List<Path> onLibraryPath(Platform p, String libraryPath) {
        List<Path> out = new ArrayList<>();
        if (libraryPath == null) return out;
        for (String dir : libraryPath.split(File.pathSeparator)) {
            if (!dir.isEmpty()) out.add(Path.of(dir).resolve(p.fileName()));
        }
        return out;
    }

    /** Why {@code file} cannot serve {@code p}, or null when its header fits. */
    public static String problem(Path file, Platform p) {
        if (!Files.exists(file)) return "missing";
        if (!Files.isRegularFile(file)) return "not a file";
        BinaryHeader h;
        try {
            h = BinaryHeader.read(file);
        } catch (IOException e) {
            return "unreadable (" + e.getMessage() + ")";
        }
        if (h == null) return "not an ELF or PE library";
        if (!h.format().equals(p.format()) || !h.arch().equals(p.arch())) {
            return "wrong architecture: it is " + h.describe() + ", this JVM needs " + BinaryHeader.article(p.format()) + " " + p.format() + " " + p.arch()
                + " library";
        }
        return null;
    }

    /** The message of a failed load: the platform, then each path tried and its problem. */
    public static String report(Platform p, String osName, String osArch, List<Attempt> attempts) {
        StringBuilder sb = new StringBuilder("cannot load the movani library for this JVM (")
            .append(osName).append(' ').append(osArch);
        if (p == null) {
            return sb.append("): no build exists for this operating system and architecture").toString();
        }
        sb.append(", needs ").append(p.dir()).append('/').append(p.fileName()).append(')');
        if (attempts.isEmpty()) sb.append("; no path to try");
        for (Attempt a : attempts) sb.append("\n  ").append(a.path()).append(": ").append(a.problem());
        return sb.toString();
    }
}
