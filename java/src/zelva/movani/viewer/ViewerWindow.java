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
    private String rateText = "";
    private File lastFolder;
    // The recording the window started: its path, and whether a stop is still to be asked for.
    private volatile String recordingPath;
    private volatile boolean stopWanted;
    private volatile boolean stopAsked;
    private volatile int playingFormat;

    private ViewerWindow(Options options, String password) {
        this.options = options;
        frame = new JFrame(title(""));
        session = new RemoteSession(options.host, options.port, options.user, password, loop, this::status);
        loop.attach(session, new Reconnector(session, options.reconnectDelayMs, options.reconnectMaxMs,
            options.attempts(), Thread::sleep, this::status));
    }

    private String title(String detail) {
        String what = options.play != null ? "playing " + new File(options.play).getName()
            : options.user + " at " + options.host + ":" + options.port;
        return "movani viewer: " + what + detail;
    }

    static void open(Options options, String password, List<KeyStroke> strokes) {
        ViewerWindow w = new ViewerWindow(options, password);
        if (System.getProperty("os.name", "").startsWith("Windows")) w.session.setOnOpen(w::startKeyboardHook);
        SwingUtilities.invokeLater(w::build);
        Thread connect = new Thread(() -> {
            if (!w.session.open()) {
                w.status("Not connected: " + w.session.failure());
                return;
            }
            if (options.play != null) {
                w.loop.setPlaybackRate(options.playFps);
                if (!w.session.video.screenRecordingLoad(options.play)) {
                    w.status("Cannot play " + options.play + ": the library could not open it");
                    return;
                }
                w.playingFormat = Recording.firstEncoding(options.play);
                w.loop.setPlaying(true);
                w.status("Playing " + options.play);
                w.readPlaybackCommands();
            } else if (options.record != null) {
                w.recordTo(options.record);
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
        s.add(item("Stop recording", this::stopRecording));
        s.addSeparator();
        s.add(item("Quit", this::quit));
        JMenu p = new JMenu("Playback");
        p.add(item("Play recording...", this::playRecording));
        p.add(item("Pause or resume", () -> playback("toggle")));
        p.add(item("Step one frame", () -> playback("step")));
        p.add(item("Replay from the start", () -> playback("replay")));
        p.add(item("Rate...", () -> {
            String v = JOptionPane.showInputDialog(frame, "Frames per second (1 to 1000):",
                String.format("%.0f", loop.playbackRate()));
            if (v != null) playback("fps " + v.trim());
        }));
        if (options.play == null) {
            p.add(item("Stop playback", () -> loop.submit(() -> {
                if (session.video.screenRecordingUnload()) status("Playback stopped; back to the controller");
                loop.setPlaying(false);
                session.withOpen(() -> {
                    session.video.refresh();
                    session.video.updateImage();
                });
                loop.resume();
            })));
        }
        JMenu k = new JMenu("Keyboard");
        k.add(item("Type text...", this::typeText));
        k.add(item("Send Ctrl+Alt+Delete", () -> sendCombination("ctrl+alt+delete")));
        k.add(item("Send keys...", () -> {
            String combo = JOptionPane.showInputDialog(frame, "Keys (for example ctrl+alt+f2):");
            if (combo != null && !combo.isBlank()) sendCombination(combo);
        }));
        bar.add(s);
        bar.add(p);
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
        JFileChooser chooser = new JFileChooser(lastFolder);
        chooser.setDialogTitle(title);
        int rc = save ? chooser.showSaveDialog(frame) : chooser.showOpenDialog(frame);
        if (rc != JFileChooser.APPROVE_OPTION) return null;
        lastFolder = chooser.getCurrentDirectory();
        // The library takes paths of any length.
        return chooser.getSelectedFile().getPath();
    }

    private void startRecording() {
        String path = choosePath("Record to", true);
        if (path == null) return;
        if (recordingPath != null) {
            status("Already recording to " + recordingPath + ": stop that recording first");
            return;
        }
        recordTo(path);
    }

    private void recordTo(String path) {
        String why = Options.unwritable(path);
        if (why != null) {
            status("Cannot record to " + path + ": " + why);
            return;
        }
        session.withOpen(() -> {
            if (session.video.screenRecordingStartCapture(path)) {
                recordingPath = path;
                stopWanted = false;
                stopAsked = false;
                status("Recording to " + path + " from the next frame");
            } else {
                status("Cannot record to " + path + ": the file could not be opened");
            }
        });
    }

    private void stopRecording() {
        if (recordingPath == null) {
            status("No recording is running");
            return;
        }
        // A stop before the recording's first frame is refused: asked again after the next frame.
        stopWanted = true;
        askStop();
    }

    private void askStop() {
        session.withOpen(() -> {
            if (session.video.screenRecordingStopCapture()) {
                stopWanted = false;
                stopAsked = true;
                status("Recording to " + recordingPath + " ends with the next frame");
            } else {
                status("Recording to " + recordingPath + " has not started yet: it ends after its first frame");
            }
        });
    }

    private void playRecording() {
        String path = choosePath("Play recording", false);
        if (path == null) return;
        String why = Options.unreadable(path);
        if (why != null) {
            status("Cannot play " + path + ": " + why);
            return;
        }
        int encoding = Recording.firstEncoding(path);
        int live = session.video.getPlatVer();
        if (options.play == null && live != 0 && encoding != live) {
            // The session's decoder stays the one of its first frame: another format shows nothing here.
            String text = path + " holds " + PixelLayout.name(encoding) + " video; this session shows "
                + PixelLayout.name(live) + ", which it cannot switch. Open the recording in a new viewer?";
            if (JOptionPane.showConfirmDialog(frame, text, "Play recording", JOptionPane.YES_NO_OPTION)
                    == JOptionPane.YES_OPTION) {
                openInNewViewer(path);
            } else {
                status("Not played: " + PixelLayout.name(encoding) + " video needs a new viewer");
            }
            return;
        }
        loop.submit(() -> session.withOpen(() -> {
            // A file already loaded is let go first: the library takes one at a time.
            if (loop.isPlaying()) session.video.screenRecordingUnload();
            if (session.video.screenRecordingLoad(path)) {
                playingFormat = encoding;
                loop.setPlaying(true);
                loop.replay(() -> {});
                status("Playing " + path);
            } else {
                loop.setPlaying(false);
                status("Cannot play " + path + ": the library could not open it");
            }
        }));
    }

    private void openInNewViewer(String path) {
        String javaBin = java.nio.file.Path.of(System.getProperty("java.home"), "bin", "java").toString();
        List<String> cmd = new java.util.ArrayList<>(List.of(javaBin));
        String libraryDir = System.getProperty("movani.library.dir");
        if (libraryDir != null) cmd.add("-Dmovani.library.dir=" + libraryDir);
        cmd.add("-Djava.library.path=" + System.getProperty("java.library.path", ""));
        cmd.addAll(List.of("-cp", System.getProperty("java.class.path"), Main.class.getName(), "--play", path,
            "--play-fps", String.format("%.0f", loop.playbackRate())));
        try {
            new ProcessBuilder(cmd).inheritIO().start();
            status("Opened " + path + " in a new viewer");
        } catch (java.io.IOException e) {
            status("Cannot start a new viewer: " + e.getMessage());
        }
    }

    /** A playback command: pause, play, toggle, step, replay, fps N, frame; answered on standard output. */
    void playback(String command) {
        String[] w = command.trim().split("\\s+");
        switch (w[0]) {
            case "pause" -> loop.hold(true);
            case "play" -> loop.hold(false);
            case "toggle" -> loop.hold(!loop.held());
            case "step" -> {
                loop.hold(true);
                loop.step();
            }
            case "replay" -> loop.replay(session.video::screenRecordingStop);
            case "fps" -> {
                try {
                    double fps = Double.parseDouble(w.length > 1 ? w[1] : "");
                    if (fps < 1 || fps > 1000) throw new NumberFormatException();
                    loop.setPlaybackRate(fps);
                } catch (NumberFormatException e) {
                    status("The rate is a number of frames per second from 1 to 1000");
                    return;
                }
            }
            case "frame", "" -> { }
            default -> {
                status("Unknown playback command \"" + w[0] + "\": pause, play, step, replay, fps N, frame");
                return;
            }
        }
        showPlayback();
    }

    private void showPlayback() {
        status(String.format("Frame %d, %s at %.0f frames/s", loop.playbackFrame(), loop.held() ? "paused" : "playing",
            loop.playbackRate()));
    }

    /** With --play, standard input takes playback commands, one a line, for scripts and tests. */
    private void readPlaybackCommands() {
        Thread t = new Thread(() -> {
            try (var in = new java.io.BufferedReader(new java.io.InputStreamReader(System.in,
                    java.nio.charset.StandardCharsets.UTF_8))) {
                String line;
                while ((line = in.readLine()) != null) {
                    String command = line;
                    if (command.startsWith("step ")) {
                        // "step N": N single steps, each after the last was shown.
                        int n = Integer.parseInt(command.substring(5).trim());
                        long target = loop.playbackFrame() + n;
                        loop.hold(true);
                        for (int i = 0; i < n; i++) loop.step();
                        for (int i = 0; i < 500 && loop.playbackFrame() < target; i++) Thread.sleep(10);
                        showPlayback();
                        continue;
                    }
                    playback(command);
                }
            } catch (java.io.IOException | RuntimeException | InterruptedException e) {
                // no more commands
            }
        }, "movani-playback-commands");
        t.setDaemon(true);
        t.start();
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
        if (recordingPath != null) {
            if (stopAsked) {
                // This frame's work closed the file.
                status("Recording saved to " + recordingPath);
                recordingPath = null;
                stopAsked = false;
            } else if (stopWanted) {
                askStop();
            }
        }
        if (options.screenshot != null && (frames == options.frames || Options.numbered(options.screenshot))) {
            String name = Options.screenshotName(options.screenshot, frames);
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
                rateText = String.format(", %.1f frames/s", rateFrames * 1e9 / (now2 - rateStartNs));
                rateStartNs = now2;
                rateFrames = 0;
            }
            frame.setTitle(title(String.format(", %s, %d x %d%s", PixelLayout.name(session.video.getPlatVer()),
                image.getWidth(), image.getHeight(), rateText)));
            if (loop.isPlaying()) status.setText(String.format("Frame %d%s", loop.playbackFrame(),
                loop.held() ? " (paused)" : ""));
            if (options.windowScreenshot != null && !captured) {
                captured = true;
                captureThenClose();
            }
        });
    }

    @Override
    public void playbackEnded(String why) {
        status(why + (options.play != null ? ": Playback > Replay from the start"
            : ": Playback > Replay from the start, or Stop playback"));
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
