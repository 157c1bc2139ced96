package zelva.movani.test;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/** The viewer in a JVM of its own (one viewer per process), and the frames the tests send it. */
final class ViewerProcess {
    private ViewerProcess() {}

    record Result(int exit, String output) {}

    static Result run(Map<String, String> env, String... args) throws IOException, InterruptedException {
        String javaBin = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        List<String> cmd = new ArrayList<>(List.of(javaBin, "-Xcheck:jni",
            "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", System.getProperty("movani.classpath", System.getProperty("java.class.path")),
            "zelva.movani.viewer.Main"));
        cmd.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectErrorStream(true);
        pb.environment().putAll(env);
        Process child = pb.start();
        byte[] out = child.getInputStream().readAllBytes();
        if (!child.waitFor(90, TimeUnit.SECONDS)) {
            child.destroyForcibly();
            throw new IOException("viewer did not end: " + new String(out, StandardCharsets.UTF_8));
        }
        return new Result(child.exitValue(), new String(out, StandardCharsets.UTF_8));
    }

    /**
     * The JNI warnings whose first frame is in this project's code: the JDK's
     * own font code draws some under -Xcheck:jni as soon as a window shows text.
     */
    static List<String> ownJniWarnings(String output) {
        List<String> out = new ArrayList<>();
        String[] lines = output.split("\n");
        for (int i = 0; i < lines.length; i++) {
            if (!lines[i].contains("WARNING in native method") && !lines[i].contains("FATAL ERROR in native method")) {
                continue;
            }
            String first = i + 1 < lines.length ? lines[i + 1].trim() : "";
            if (!first.startsWith("at sun.") && !first.startsWith("at java.")) out.add(lines[i] + " " + first);
        }
        return out;
    }

    /** A framebuffer update of a test pattern made by movani-framegen with {@code args}, as script hex. */
    static String frame(String... args) throws IOException, InterruptedException {
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("movani.framegen", "movani-framegen"), "pattern"));
        cmd.addAll(List.of(args));
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        String hex = new String(p.getInputStream().readAllBytes(), StandardCharsets.US_ASCII).trim();
        if (p.waitFor() != 0) throw new IOException("movani-framegen: " + hex);
        return hex;
    }

    static String yarkonFrame(int width, int height, String form) throws IOException, InterruptedException {
        return frame("yarkon", Integer.toString(width), Integer.toString(height), form);
    }

    /** The 0xRRGGBB colour of the tool's Yarkon pattern at (x, y), as the viewer shows it. */
    static int pattern(int x, int y) {
        int b = (3 * x) & 31;
        int g = (2 * y) & 31;
        int r = (x + y) & 31;
        return (r << 3) << 16 | (g << 3) << 8 | (b << 3);
    }

    /** The tool's flat macroblocks of the older ASPEED JPEG stream. */
    static int jpegPattern(int x, int y) {
        int c = x / 16;
        int r = y / 16;
        return (32 + 48 * (c % 4)) << 16 | (32 + 48 * (r % 4)) << 8 | (200 - 40 * ((c + r) % 4));
    }

    static String firstDifference(BufferedImage image, int width, int height) {
        return firstDifference(image, width, height, ViewerProcess::pattern, 0);
    }

    /** The first pixel further than {@code tolerance} in a channel from the expected colour, or null. */
    static String firstDifference(BufferedImage image, int width, int height,
                                  java.util.function.IntBinaryOperator expected, int tolerance) {
        if (image.getWidth() < width || image.getHeight() < height) {
            return "image is " + image.getWidth() + " x " + image.getHeight();
        }
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int got = image.getRGB(x, y) & 0xffffff;
                int want = expected.applyAsInt(x, y);
                for (int shift = 0; shift <= 16; shift += 8) {
                    if (Math.abs((got >> shift & 0xff) - (want >> shift & 0xff)) > tolerance) {
                        return String.format("(%d, %d): %06x, expected %06x", x, y, got, want);
                    }
                }
            }
        }
        return null;
    }
}
