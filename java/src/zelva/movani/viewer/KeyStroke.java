package zelva.movani.viewer;

/** One key message: a HID usage going down or up. */
public record KeyStroke(int usage, boolean down) {
    @Override
    public String toString() {
        return String.format("%s %02x", down ? "down" : "up", usage);
    }
}
