package zelva.movani.viewer;

import java.io.DataInputStream;
import java.io.FileInputStream;
import java.io.IOException;

/** What the viewer reads of a recording itself: the encoding of its first record. */
final class Recording {
    private Recording() {}

    /** Type, padding, rectangle count, x, y, width, height, then the encoding. */
    private static final int ENCODING_AT = 12;

    /** The encoding number of the first record, or 0 when the file holds none. */
    static int firstEncoding(String path) {
        try (DataInputStream in = new DataInputStream(new FileInputStream(path))) {
            in.skipNBytes(ENCODING_AT);
            return in.readInt();
        } catch (IOException e) {
            return 0;
        }
    }
}
