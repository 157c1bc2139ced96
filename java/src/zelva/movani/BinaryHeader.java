package zelva.movani;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;

/** What an ELF or PE file is built for, read from its header. */
public record BinaryHeader(String format, String arch) {
    static final String ELF = "ELF";
    static final String PE = "PE";

    /** "an ELF x86_64 file" and the like. */
    public String describe() {
        return article(format) + " " + format + " " + arch + " file";
    }

    static String article(String format) {
        return format.equals(ELF) ? "an" : "a";
    }

    /** The header of a file, or null when it is neither ELF nor PE. */
    public static BinaryHeader read(Path file) throws IOException {
        byte[] head;
        try (InputStream in = Files.newInputStream(file)) {
            head = in.readNBytes(4096);
        }
        return parse(head);
    }

    static BinaryHeader parse(byte[] b) {
        if (b.length >= 20 && b[0] == 0x7f && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
            ByteOrder order = b[5] == 2 ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN;
            int machine = ByteBuffer.wrap(b, 18, 2).order(order).getShort() & 0xffff;
            int elfClass = b[4];
            return new BinaryHeader(ELF, elfMachine(machine, elfClass));
        }
        if (b.length >= 0x40 && b[0] == 'M' && b[1] == 'Z') {
            int pe = ByteBuffer.wrap(b, 0x3c, 4).order(ByteOrder.LITTLE_ENDIAN).getInt();
            if (pe < 0 || pe + 6 > b.length || b[pe] != 'P' || b[pe + 1] != 'E' || b[pe + 2] != 0 || b[pe + 3] != 0) {
                return null;
            }
            int machine = ByteBuffer.wrap(b, pe + 4, 2).order(ByteOrder.LITTLE_ENDIAN).getShort() & 0xffff;
            return new BinaryHeader(PE, peMachine(machine));
        }
        return null;
    }

    private static String elfMachine(int machine, int elfClass) {
        switch (machine) {
            case 3: return "x86";
            case 62: return elfClass == 1 ? "x32" : "x86_64";
            case 183: return "aarch64";
            case 40: return "arm";
            default: return "machine " + machine + (elfClass == 1 ? " (32-bit)" : " (64-bit)");
        }
    }

    private static String peMachine(int machine) {
        switch (machine) {
            case 0x14c: return "x86";
            case 0x8664: return "x86_64";
            case 0xaa64: return "aarch64";
            default: return String.format("machine 0x%04x", machine);
        }
    }
}
