package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zelva.movani.LibraryLocator;

class LoaderTest {
    @TempDir
    Path dir;

    /** The first bytes of an ELF shared object: class 1 or 2, little-endian, the machine number. */
    static byte[] elf(int elfClass, int machine) {
        ByteBuffer b = ByteBuffer.allocate(64).order(ByteOrder.LITTLE_ENDIAN);
        b.put(new byte[] {0x7f, 'E', 'L', 'F', (byte) elfClass, 1, 1});
        b.putShort(16, (short) 3);
        b.putShort(18, (short) machine);
        return b.array();
    }

    /** A DOS stub pointing at a PE header with the machine number. */
    static byte[] pe(int machine) {
        ByteBuffer b = ByteBuffer.allocate(256).order(ByteOrder.LITTLE_ENDIAN);
        b.put(0, (byte) 'M').put(1, (byte) 'Z').putInt(0x3c, 0x80);
        b.put(0x80, (byte) 'P').put(0x81, (byte) 'E').putShort(0x84, (short) machine);
        return b.array();
    }

    @ParameterizedTest
    @CsvSource({
        "Linux, amd64, linux-x86_64/libmovani64.so",
        "Linux, aarch64, linux-aarch64/libmovani64.so",
        "Linux, i386, linux-x86/libmovani32.so",
        "Windows 10, amd64, windows-x86_64/movani64.dll",
        "Windows Server 2019, x86, windows-x86/movani32.dll",
    })
    void eachPlatformHasItsPlaceInThePackage(String os, String arch, String where) {
        LibraryLocator.Platform p = LibraryLocator.platform(os, arch);
        assertEquals(Path.of("base", "lib").resolve(where), LibraryLocator.packaged(p, List.of(Path.of("base"))).get(0));
    }

    @Test
    void platformsWithoutABuildAreNamedAsSuch() {
        assertNull(LibraryLocator.platform("Mac OS X", "aarch64"));
        assertNull(LibraryLocator.platform("Linux", "ppc64le"));
        assertTrue(LibraryLocator.report(null, "Mac OS X", "aarch64", List.of()).contains("no build exists"));
    }

    @Test
    void aMissingFileIsReportedAsMissing() {
        LibraryLocator.Platform p = LibraryLocator.platform("Linux", "amd64");
        assertEquals("missing", LibraryLocator.problem(dir.resolve("libmovani64.so"), p));
    }

    @ParameterizedTest
    @CsvSource({
        "Linux, amd64, elf32-x86, an ELF x86 file",
        "Linux, amd64, elf64-aarch64, an ELF aarch64 file",
        "Linux, aarch64, elf64-x86_64, an ELF x86_64 file",
        "Linux, amd64, pe-x86_64, a PE x86_64 file",
        "Windows 10, amd64, pe-x86, a PE x86 file",
        "Windows 10, x86, elf32-x86, an ELF x86 file",
    })
    void aLibraryOfAnotherArchitectureIsToldApart(String os, String arch, String kind, String found) throws Exception {
        Map<String, byte[]> headers = Map.of("elf32-x86", elf(1, 3), "elf64-aarch64", elf(2, 183),
            "elf64-x86_64", elf(2, 62), "pe-x86_64", pe(0x8664), "pe-x86", pe(0x14c));
        Path file = Files.write(dir.resolve("lib"), headers.get(kind));
        LibraryLocator.Platform p = LibraryLocator.platform(os, arch);
        String problem = LibraryLocator.problem(file, p);
        assertTrue(problem.startsWith("wrong architecture: it is " + found), problem);
        assertTrue(problem.endsWith(" " + p.format() + " " + p.arch() + " library"), problem);
    }

    @Test
    void theOtherBuildsOfThisTreeAreWrongArchitectureFilesWhenPresent() throws Exception {
        LibraryLocator.Platform p = LibraryLocator.platform("Linux", "amd64");
        Path root = Path.of(System.getProperty("java.library.path")).toAbsolutePath().getParent().getParent();
        for (String other : List.of("build-linux32/lib/libmovani32.so", "build-aarch64/lib/libmovani64.so",
                 "build-win64/lib/movani64.dll", "build-win32/lib/movani32.dll")) {
            Path f = root.resolve(other);
            if (Files.isRegularFile(f)) {
                assertTrue(LibraryLocator.problem(f, p).startsWith("wrong architecture"), other);
            }
        }
    }

    @Test
    void aFailedLoadNamesEveryPathAndWhyInAFreshJvm() throws Exception {
        Path wrong = Files.createDirectories(dir.resolve("wrong"));
        Files.write(wrong.resolve(System.mapLibraryName("movani64")), elf(1, 3));
        Path empty = Files.createDirectories(dir.resolve("empty"));
        String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder pb = new ProcessBuilder(javaBin,
            "-Djava.library.path=" + empty + java.io.File.pathSeparator + wrong,
            "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
            "zelva.movani.viewer.Main", "--host", "127.0.0.1", "--port", "1", "--user", "u");
        pb.environment().put("MOVANI_PASSWORD", "pw");
        Process child = pb.redirectErrorStream(true).start();
        assertTrue(child.waitFor(60, TimeUnit.SECONDS));
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(1, child.exitValue(), out);
        if (!System.getProperty("os.arch").equals("amd64")) return;
        assertTrue(out.contains(empty.resolve("libmovani64.so") + ": missing"), out);
        assertTrue(out.contains(wrong.resolve("libmovani64.so") + ": wrong architecture: it is an ELF x86 file"), out);
    }
}
