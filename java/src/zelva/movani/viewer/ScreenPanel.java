package zelva.movani.viewer;

import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Point;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import javax.swing.JComponent;

/** Paints the remote screen scaled to fit, keeping its proportions, with the cursor on top. */
final class ScreenPanel extends JComponent {
    private static final long serialVersionUID = 1L;

    private final FrameLoop loop;
    private volatile boolean painted;

    ScreenPanel(FrameLoop loop) {
        this.loop = loop;
        setPreferredSize(new Dimension(640, 480));
        setOpaque(true);
        setFocusable(true);
        setFocusTraversalKeysEnabled(false);
    }

    /** Scale and offset of the image in the panel: {scale, x, y}. */
    double[] placement(BufferedImage image) {
        if (image == null) return new double[] {1, 0, 0};
        double s = Math.min(getWidth() / (double) image.getWidth(), getHeight() / (double) image.getHeight());
        if (s <= 0) s = 1;
        return new double[] {s, (getWidth() - image.getWidth() * s) / 2, (getHeight() - image.getHeight() * s) / 2};
    }

    /** The remote pixel under a panel point, clamped to the screen; null before the first frame. */
    Point toRemote(int px, int py) {
        BufferedImage image = loop.image();
        if (image == null) return null;
        double[] p = placement(image);
        int x = (int) Math.floor((px - p[1]) / p[0]);
        int y = (int) Math.floor((py - p[2]) / p[0]);
        return new Point(Math.max(0, Math.min(image.getWidth() - 1, x)), Math.max(0, Math.min(image.getHeight() - 1, y)));
    }

    /** The panel area that shows the remote rectangle {@code r}. */
    Rectangle toPanel(Rectangle r) {
        double[] p = placement(loop.image());
        int x0 = (int) Math.floor(p[1] + r.x * p[0]) - 1;
        int y0 = (int) Math.floor(p[2] + r.y * p[0]) - 1;
        int x1 = (int) Math.ceil(p[1] + (r.x + r.width) * p[0]) + 1;
        int y1 = (int) Math.ceil(p[2] + (r.y + r.height) * p[0]) + 1;
        return new Rectangle(x0, y0, x1 - x0, y1 - y0);
    }

    /** Where the image lies in the panel. */
    Rectangle imageBounds() {
        BufferedImage image = loop.image();
        if (image == null) return new Rectangle();
        double[] p = placement(image);
        return new Rectangle((int) Math.round(p[1]), (int) Math.round(p[2]), (int) Math.round(image.getWidth() * p[0]),
            (int) Math.round(image.getHeight() * p[0]));
    }

    /** True once the screen has been painted without a cursor over it. */
    boolean painted() { return painted; }

    @Override
    protected void paintComponent(Graphics g0) {
        Graphics2D g = (Graphics2D) g0.create();
        try {
            g.setColor(Color.DARK_GRAY);
            g.fillRect(0, 0, getWidth(), getHeight());
            BufferedImage image = loop.image();
            if (image == null) return;
            double[] p = placement(image);
            boolean exact = Math.abs(p[0] - 1) < 1e-9;
            g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, exact
                ? RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR : RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            int w = (int) Math.round(image.getWidth() * p[0]);
            int h = (int) Math.round(image.getHeight() * p[0]);
            synchronized (loop) {
                g.drawImage(image, (int) Math.round(p[1]), (int) Math.round(p[2]), w, h, null);
            }
            CursorState c = loop.cursor();
            if (c != null) {
                int cx = (int) Math.round(p[1] + c.x() * p[0]);
                int cy = (int) Math.round(p[2] + c.y() * p[0]);
                if (c.image() != null) {
                    g.drawImage(c.image(), cx, cy, (int) Math.round(c.width() * p[0]),
                        (int) Math.round(c.height() * p[0]), null);
                } else {
                    Polygon arrow = new Polygon(new int[] {0, 0, 4, 7, 9, 6, 11}, new int[] {0, 15, 11, 17, 16, 10, 10}, 7);
                    arrow.translate(cx, cy);
                    g.setColor(Color.WHITE);
                    g.fillPolygon(arrow);
                    g.setColor(Color.BLACK);
                    g.drawPolygon(arrow);
                }
            }
            if (c == null) painted = true;
        } finally {
            g.dispose();
        }
    }
}
