package zelva.movani.jni;

/** Where the controller listens: the record the connection natives read. */
public class ConnInfo {
    public String ip;
    public int port;

    public ConnInfo(String ip, int port) {
        this.ip = ip;
        this.port = port;
    }
}
