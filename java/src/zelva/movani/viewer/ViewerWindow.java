package zelva.movani.viewer;

import java.awt.BorderLayout;
import java.awt.Dimension;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.event.FocusAdapter;
import java.awt.event.FocusEvent;
import java.awt.event.InputEvent;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import javax.imageio.ImageIO;
import javax.swing.JComboBox;
import javax.swing.JFileChooser;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JSpinner;
import javax.swing.SpinnerNumberModel;
import javax.swing.SwingUtilities;

/** The viewer's window: the remote screen, keyboard and pointer, and the session's menu. */
final class ViewerWindow implements FrameLoop.Listener {
    private final Options options;
    private final FrameLoop loop = new FrameLoop(this);
    private final RemoteSession session;
    private final JFrame frame;
    private final ScreenPanel panel = new ScreenPanel(loop);
    private final JLabel status = new JLabel(" ");
    private final Set<Integer> pressed = new LinkedHashSet<>();
    private volatile boolean sized;
    private volatile boolean captured;
    private int buttons;
    private Rectangle lastCursor;
    private long rateStartNs;
    private long rateFrames;

    private ViewerWindow(Options options, String password) {
        this.options = options;
        frame = new JFrame("movani viewer: " + options.user + " at " + options.host + ":" + options.port);
        session = new RemoteSession(options.host, options.port, options.user, password, loop, this::status);
        loop.attach(session, new Reconnector(session, options.reconnectDelayMs, options.reconnectMaxMs,
            options.attempts(), Thread::sleep, this::status));
    }

    static void open(Options options, String password, List<KeyStroke> strokes) {
        ViewerWindow w = new ViewerWindow(options, password);
        if (System.getProperty("os.name", "").startsWith("Windows")) w.session.setOnOpen(w::startKeyboardHook);
        SwingUtilities.invokeLater(w::build);
        Thread connect = new Thread(() -> {
            if (!w.session.open()) {
                w.status("Not connected");
                return;
            }
            try {
                w.session.send(strokes, options.keyDelayMs);
            } catch (InterruptedException e) {
                return;
            }
            w.loop.start();
        }, "movani-connect");
        connect.setDaemon(true);
        connect.start();
    }

    private void build() {
        frame.setDefaultCloseOperation(JFrame.DO_NOTHING_ON_CLOSE);
        frame.addWindowListener(new WindowAdapter() {
            @Override public void windowClosing(WindowEvent e) { quit(); }
        });
        frame.setJMenuBar(menus());
        JPanel content = new JPanel(new BorderLayout());
        content.add(panel, BorderLayout.CENTER);
        content.add(status, BorderLayout.SOUTH);
        frame.setContentPane(content);
        installInput();
        frame.pack();
        frame.setLocationByPlatform(true);
        frame.setVisible(true);
        panel.requestFocusInWindow();
    }

    private JMenuBar menus() {
        JMenuBar bar = new JMenuBar();
        JMenu s = new JMenu("Session");
        s.add(item("Refresh", () -> session.withOpen(session.video::refresh)));
        s.add(item("Quality...", this::quality));
        s.addSeparator();
        s.add(item("Start recording...", this::startRecording));
        s.add(item("Stop recording", () -> session.withOpen(() ->
            status(session.video.screenRecordingStopCapture() ? "Recording stops after the next frame"
                : "No recording is running"))));
        s.add(item("Play recording...", this::playRecording));
        s.add(item("Replay from the start", () -> {
            session.video.screenRecordingStop();
            loop.resume();
        }));
        s.add(item("Stop playback", () -> loop.submit(() -> {
            if (session.video.screenRecordingUnload()) status("Playback stopped; back to the controller");
            loop.setPlaying(false);
            session.withOpen(() -> {
                session.video.refresh();
                session.video.updateImage();
            });
            loop.resume();
        })));
        s.addSeparator();
        s.add(item("Quit", this::quit));
        JMenu k = new JMenu("Keyboard");
        k.add(item("Type text...", this::typeText));
        k.add(item("Send Ctrl+Alt+Delete", () -> sendCombination("ctrl+alt+delete")));
        k.add(item("Send keys...", () -> {
            String combo = JOptionPane.showInputDialog(frame, "Keys (for example ctrl+alt+f2):");
            if (combo != null && !combo.isBlank()) sendCombination(combo);
        }));
        bar.add(s);
        bar.add(k);
        return bar;
    }

    private static JMenuItem item(String name, Runnable action) {
        JMenuItem i = new JMenuItem(name);
        i.addActionListener(e -> action.run());
        return i;
    }

    private void installInput() {
        panel.addKeyListener(new KeyAdapter() {
            @Override public void keyPressed(KeyEvent e) { key(e, true); }
            @Override public void keyReleased(KeyEvent e) { key(e, false); }
        });
        panel.addFocusListener(new FocusAdapter() {
            @Override
            public void focusGained(FocusEvent e) {
                session.withOpen(() -> session.video.doCatch(1));
            }

            @Override
            public void focusLost(FocusEvent e) {
                session.withOpen(() -> session.video.doCatch(0));
                // Keys held while the focus leaves would stay down on the controller.
                for (Integer u : List.copyOf(pressed)) session.sendKey(u, false);
                pressed.clear();
            }
        });
        MouseAdapter mouse = new MouseAdapter() {
            @Override public void mousePressed(MouseEvent e) { panel.requestFocusInWindow(); pointer(e, 0); }
            @Override public void mouseReleased(MouseEvent e) { pointer(e, 0); }
            @Override public void mouseMoved(MouseEvent e) { pointer(e, 0); }
            @Override public void mouseDragged(MouseEvent e) { pointer(e, 0); }
            @Override public void mouseWheelMoved(MouseWheelEvent e) { pointer(e, e.getWheelRotation()); }
        };
        panel.addMouseListener(mouse);
        panel.addMouseMotionListener(mouse);
        panel.addMouseWheelListener(mouse);
    }

    /**
     * Windows: the library's hook swallows the logo keys while the window has
     * the focus, so that they reach the controller instead of the local Start
     * menu. Each session's init needs the hook again (destory removes it); the
     * loop runs on a thread of its own.
     */
    private void startKeyboardHook() {
        Thread t = new Thread(session.video::catchLoop, "movani-keyboard-hook");
        t.setDaemon(true);
        t.start();
        if (frame.isFocused()) session.video.doCatch(1);
    }

    @Override
    public void windowsKey(boolean down) {
        session.sendKey(UsLayout.LEFT_GUI, down);
    }

    private void key(KeyEvent e, boolean down) {
        int usage = KeyCodeTable.usage(e.getKeyCode(), e.getKeyLocation());
        if (usage < 0) return;
        e.consume();
        if (down) pressed.add(usage);
        else pressed.remove(usage);
        session.sendKey(usage, down);
    }

    private void pointer(MouseEvent e, int wheel) {
        Point p = panel.toRemote(e.getX(), e.getY());
        if (p == null) return;
        int m = e.getModifiersEx();
        buttons = ((m & InputEvent.BUTTON1_DOWN_MASK) != 0 ? 1 : 0) | ((m & InputEvent.BUTTON2_DOWN_MASK) != 0 ? 2 : 0)
            | ((m & InputEvent.BUTTON3_DOWN_MASK) != 0 ? 4 : 0);
        session.sendPointer(p.x, p.y, buttons, wheel);
    }

    private void quality() {
        int[] current = {0, 0};
        loop.submit(() -> session.withOpen(() -> {
            current[0] = session.video.getScreenLevel();
            current[1] = session.video.getScreenMode();
            SwingUtilities.invokeLater(() -> qualityDialog(current[0], current[1]));
        }));
    }

    private void qualityDialog(int level, int mode) {
        JSpinner levelField = new JSpinner(new SpinnerNumberModel(Math.max(0, Math.min(255, level)), 0, 255, 1));
        JComboBox<Integer> modeField = new JComboBox<>(new Integer[] {444, 422});
        modeField.setEditable(true);
        modeField.setSelectedItem(mode == 0 ? 444 : mode);
        JPanel p = new JPanel();
        p.add(new JLabel("Level"));
        p.add(levelField);
        p.add(new JLabel("Subsampling mode"));
        p.add(modeField);
        if (JOptionPane.showConfirmDialog(frame, p, "Quality", JOptionPane.OK_CANCEL_OPTION) != JOptionPane.OK_OPTION) {
            return;
        }
        int newLevel = (Integer) levelField.getValue();
        int newMode;
        try {
            newMode = Integer.parseInt(String.valueOf(modeField.getSelectedItem()).trim());
        } catch (NumberFormatException e) {
            status("The mode is a number such as 444 or 422");
            return;
        }
        loop.submit(() -> session.withOpen(() -> session.video.changeScreenInfo(newLevel, newMode)));
    }

    private String choosePath(String title, boolean save) {
        JFileChooser chooser = new JFileChooser();
        chooser.setDialogTitle(title);
        int rc = save ? chooser.showSaveDialog(frame) : chooser.showOpenDialog(frame);
        if (rc != JFileChooser.APPROVE_OPTION) return null;
        // The library takes paths of any length.
        return chooser.getSelectedFile().getPath();
    }

    private void startRecording() {
        String path = choosePath("Record to", true);
        if (path == null) return;
        session.withOpen(() -> status(session.video.screenRecordingStartCapture(path)
            ? "Recording to " + path : "Cannot record to " + path + " (a recording may already be running)"));
    }

    private void playRecording() {
        String path = choosePath("Play recording", false);
        if (path == null) return;
        loop.submit(() -> session.withOpen(() -> {
            if (session.video.screenRecordingLoad(path)) {
                loop.setPlaying(true);
                status("Playing " + path);
            } else {
                status("Cannot play " + path);
            }
        }));
    }

    private void typeText() {
        String text = JOptionPane.showInputDialog(frame, "Text to type (US keyboard layout):");
        if (text == null) return;
        try {
            sendInBackground(KeyScript.type(text));
        } catch (KeyScript.RefusedException e) {
            JOptionPane.showMessageDialog(frame, e.getMessage());
        }
    }

    private void sendCombination(String combo) {
        try {
            sendInBackground(KeyScript.combination(combo));
        } catch (KeyScript.RefusedException e) {
            JOptionPane.showMessageDialog(frame, e.getMessage());
        }
    }

    private void sendInBackground(List<KeyStroke> strokes) {
        Thread t = new Thread(() -> {
            try {
                session.send(strokes, options.keyDelayMs);
            } catch (InterruptedException ignored) {
                // the window is closing
            }
        }, "movani-keys");
        t.setDaemon(true);
        t.start();
    }

    private void quit() {
        new Thread(() -> {
            boolean ended = false;
            try {
                ended = loop.stop(2000);
            } catch (InterruptedException ignored) {
                // leave at once
            }
            // A frame loop still inside a read keeps the desktop; the process end closes the socket.
            if (ended) session.close();
            SwingUtilities.invokeLater(() -> {
                frame.dispose();
                System.exit(0);
            });
        }, "movani-quit").start();
    }

    @Override
    public void status(String text) {
        System.out.println(text);
        System.out.flush();
        SwingUtilities.invokeLater(() -> status.setText(text));
    }

    // Frame loop reports, on its thread.
    @Override
    public void frame(BufferedImage image, Rectangle changed, CursorState cursor, long frames) {
        if (options.screenshot != null && (frames == options.frames || options.screenshot.contains("%d"))) {
            String name = options.screenshot.contains("%d") ? String.format(options.screenshot, frames) : options.screenshot;
            try {
                ImageIO.write(image, "png", new File(name));
            } catch (java.io.IOException e) {
                status("Cannot write " + name + ": " + e.getMessage());
            }
        }
        SwingUtilities.invokeLater(() -> {
            Dimension want = options.windowWidth > 0 ? new Dimension(options.windowWidth, options.windowHeight)
                : new Dimension(image.getWidth(), image.getHeight());
            if (!sized) {
                sized = true;
                panel.setPreferredSize(want);
                frame.pack();
                panel.repaint();
            } else {
                panel.repaint(panel.toPanel(changed));
            }
            // The cursor's old place is repainted too, or it would leave a trail.
            Rectangle now = cursor == null ? null
                : new Rectangle(cursor.x(), cursor.y(), Math.max(cursor.width(), 18), Math.max(cursor.height(), 18));
            if (lastCursor != null) panel.repaint(panel.toPanel(lastCursor));
            if (now != null) panel.repaint(panel.toPanel(now));
            lastCursor = now;
            // Frames per second in the title, refreshed about once a second.
            long now2 = System.nanoTime();
            if (rateStartNs == 0) rateStartNs = now2;
            rateFrames++;
            if (now2 - rateStartNs >= 1_000_000_000L) {
                frame.setTitle(String.format("movani viewer: %s at %s:%d, %d x %d, %.1f frames/s", options.user,
                    options.host, options.port, image.getWidth(), image.getHeight(),
                    rateFrames * 1e9 / (now2 - rateStartNs)));
                rateStartNs = now2;
                rateFrames = 0;
            }
            if (options.windowScreenshot != null && !captured) {
                captured = true;
                captureThenClose();
            }
        });
    }

    @Override
    public void playbackEnded() {
        status("Playback ended: Session > Replay from the start, or Stop playback");
    }

    @Override
    public void stopped() {
        status("Frame loop stopped");
    }

    /** Captures what the window shows of the screen, as a person would see it, then closes. */
    private void captureThenClose() {
        new Thread(() -> {
            try {
                for (int i = 0; i < 100 && !panel.painted(); i++) Thread.sleep(50);
                Thread.sleep(300);
                Point at = panel.getLocationOnScreen();
                Rectangle r = panel.imageBounds();
                r.translate(at.x, at.y);
                BufferedImage shot = new Robot().createScreenCapture(r);
                ImageIO.write(shot, "png", new File(options.windowScreenshot));
                status("Window captured to " + options.windowScreenshot);
            } catch (Exception e) {
                status("Cannot capture the window: " + e);
            }
            SwingUtilities.invokeLater(() -> frame.dispatchEvent(new WindowEvent(frame, WindowEvent.WINDOW_CLOSING)));
        }, "movani-capture").start();
    }
}
