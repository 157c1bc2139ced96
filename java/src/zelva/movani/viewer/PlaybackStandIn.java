package zelva.movani.viewer;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;

/**
 * The library plays a recording only inside a logged-in session, and reads
 * the file in place of the network: for playback without a controller this
 * stand-in on loopback takes the login of one viewer of this process, then
 * reads and drops whatever the viewer sends until it closes. It sends no
 * video of its own.
 */
final class PlaybackStandIn implements AutoCloseable {
    static final String USER = "playback";
    static final String PASSWORD = "";
    private static final byte[] VERSION = "RFB 003.008\n".getBytes(StandardCharsets.US_ASCII);
    private static final int SECURITY_TYPE = 1;
    private static final int CHALLENGE = 24;
    private static final int CREDENTIALS = 48;
    private static final String NAME = "recording";

    private final ServerSocket server;
    private final Thread thread;

    PlaybackStandIn() throws IOException {
        server = new ServerSocket(0, 1, InetAddress.getLoopbackAddress());
        thread = new Thread(this::serve, "movani-playback-stand-in");
        thread.setDaemon(true);
        thread.start();
    }

    String host() { return server.getInetAddress().getHostAddress(); }

    int port() { return server.getLocalPort(); }

    private void serve() {
        // One connection, the viewer's, which connects at once: nobody else gets in after it.
        try (Socket s = server.accept()) {
            close();
            session(s.getInputStream(), s.getOutputStream());
        } catch (IOException e) {
            // the viewer went, or the stand-in closes
        }
    }

    private static void session(InputStream rawIn, OutputStream rawOut) throws IOException {
        DataInputStream in = new DataInputStream(rawIn);
        DataOutputStream out = new DataOutputStream(rawOut);
        out.write(VERSION);
        in.readFully(new byte[VERSION.length]);
        out.write(new byte[] {1, SECURITY_TYPE});
        in.readUnsignedByte();
        out.write(new byte[CHALLENGE]);
        in.readFully(new byte[CREDENTIALS]);
        out.writeInt(0);
        in.readUnsignedByte();
        // Server initialisation: a size the first recorded frame replaces, 32-bit true colour, the vendor tail.
        out.writeShort(640);
        out.writeShort(480);
        out.write(new byte[] {32, 24, 0, 1, 0, (byte) 255, 0, (byte) 255, 0, (byte) 255, 16, 8, 0, 0, 0, 0});
        byte[] name = NAME.getBytes(StandardCharsets.US_ASCII);
        out.writeInt(name.length);
        out.write(name);
        out.writeInt(0);
        out.writeInt(0);
        out.write(new byte[4]);
        out.flush();
        byte[] sink = new byte[4096];
        while (in.read(sink) >= 0) {
            // update requests and input of the viewer: nothing to answer during playback
        }
    }

    @Override
    public void close() {
        try {
            server.close();
        } catch (IOException ignored) {
            // already closed
        }
    }
}
