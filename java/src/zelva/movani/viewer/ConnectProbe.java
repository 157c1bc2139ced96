package zelva.movani.viewer;

import java.io.IOException;
import java.io.InputStream;
import java.net.ConnectException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.NoRouteToHostException;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.net.UnknownHostException;
import java.nio.charset.StandardCharsets;

/**
 * The library only says that a connection failed. After a failure the
 * viewer looks once more, on its own socket, to tell the person why: nobody
 * listens, nobody answers, or the peer speaks another protocol.
 */
final class ConnectProbe {
    private ConnectProbe() {}

    /** The library waits this long for each read. */
    static final long LIBRARY_TIMEOUT_MS = 30_000;
    private static final int PROBE_CONNECT_MS = 5_000;
    private static final int PROBE_READ_MS = 3_000;
    private static final int SHOWN = 60;

    /** Why {@code host:port} did not take a session; {@code tookMs}: how long the library tried. */
    static String why(String host, int port, long tookMs) {
        if (tookMs >= LIBRARY_TIMEOUT_MS - 1_000) return "no answer in 30 s";
        InetAddress address;
        try {
            address = InetAddress.getByName(host);
        } catch (UnknownHostException e) {
            return "unknown host " + host;
        }
        try (Socket s = new Socket()) {
            s.connect(new InetSocketAddress(address, port), PROBE_CONNECT_MS);
            s.setSoTimeout(PROBE_READ_MS);
            byte[] first = new byte[128];
            int n = read(s.getInputStream(), first);
            if (n <= 0) return n < 0 ? "the peer closed the connection without a word" : "no answer from the peer";
            String text = new String(first, 0, n, StandardCharsets.ISO_8859_1);
            if (text.startsWith("RFB ")) {
                return "the controller's handshake failed (it offered " + printable(text.trim()) + ")";
            }
            return "not a controller: it sent \"" + printable(text) + "\"";
        } catch (ConnectException e) {
            return "connection refused (nothing listens on port " + port + ")";
        } catch (NoRouteToHostException e) {
            return "no route to " + host;
        } catch (SocketTimeoutException e) {
            return "no answer in " + PROBE_CONNECT_MS / 1000 + " s";
        } catch (IOException e) {
            return e.getMessage() == null ? "the connection failed" : e.getMessage();
        }
    }

    private static int read(InputStream in, byte[] into) throws IOException {
        try {
            return in.read(into);
        } catch (SocketTimeoutException e) {
            return 0;
        }
    }

    /** The first line of what the peer sent, control characters shown as '?'. */
    static String printable(String text) {
        StringBuilder out = new StringBuilder();
        for (char c : text.toCharArray()) {
            if (c == '\r' || c == '\n') break;
            out.append(c >= 0x20 && c < 0x7f ? c : '?');
            if (out.length() >= SHOWN) break;
        }
        return out.toString();
    }
}
