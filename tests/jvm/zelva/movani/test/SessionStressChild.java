package zelva.movani.test;

import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.atomic.AtomicBoolean;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;
import zelva.movani.ui.RemoteVideo;
import zelva.movani.ui.ViewerCallbacks;

/**
 * A host without a lock of its own: event threads call every input, control
 * and recording native at any time while the main thread connects, logs in,
 * runs two frames and calls destory, cycle after cycle. Prints "CYCLES OK n"
 * and exits 0, or says which cycle failed and exits 1.
 */
public final class SessionStressChild {
    public static void main(String[] args) throws Exception {
        NativeLibrary.load();
        int port = Integer.parseInt(args[0]);
        int cycles = Integer.parseInt(args[1]);
        int threads = Integer.parseInt(args[2]);
        String password = args[3];
        Path dir = Files.createTempDirectory("movani-stress");

        RMConnection conn = new RMConnection();
        if (!conn.init(ConnInfo.class, UserInfo.class)) fail("init of the connection classes");
        RemoteVideo video = new RemoteVideo();
        ByteBuffer frame = ByteBuffer.allocateDirect(256 * 64 * 4);
        ByteBuffer cursor = ByteBuffer.allocateDirect(20 + 64 * 64 * 4);
        AtomicBoolean answered = new AtomicBoolean();
        // Message 61 takes its long form once the language answer is in, and
        // the controller reads it by the answer it sent: set only after it.
        AtomicBoolean languageKnown = new AtomicBoolean();
        video.setCallbacks(new ViewerCallbacks() {
            @Override public void getScreenUILangConf(int a, int b) { answered.set(true); }
        });

        AtomicBoolean done = new AtomicBoolean();
        List<Thread> events = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int seed = t + 1;
            final String recording = dir.resolve("events" + t + ".rec").toString();
            Thread th = new Thread(() -> {
                Random rng = new Random(seed);
                byte[] kick = new byte[64];
                while (!done.get()) {
                    call(video, rng, recording, kick, languageKnown);
                    try {
                        Thread.sleep(0, rng.nextInt(400_000));
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            });
            th.start();
            events.add(th);
        }

        for (int cycle = 0; cycle < cycles; cycle++) {
            answered.set(false);
            if (!conn.keepActive(new ConnInfo("127.0.0.1", port))) fail("keepActive in cycle " + cycle);
            if (!conn.checkValidUser(new UserInfo("admin", password))) fail("login in cycle " + cycle);
            video.init(RemoteVideo.class, frame, cursor);
            video.updateImage();
            video.getScreenUILang();
            int before = video.getFPS();
            for (int run = 0; run < 400 && (video.getFPS() - before < 2 || !answered.get()); run++) {
                if (answered.get()) languageKnown.set(true);
                cursor.putInt(12, 0);
                int rc = video.runImage();
                boolean shown = cursor.getInt(12) != 0;
                if (shown && (rc == 0 || rc == -1)) video.getDecodeImage(rc);
            }
            if (video.getFPS() - before < 2) fail("fewer than two frames in cycle " + cycle);
            languageKnown.set(false);
            video.destory();
        }
        done.set(true);
        for (Thread th : events) th.join();
        System.out.println("CYCLES OK " + cycles);
        System.out.flush();
    }

    private static void call(RemoteVideo v, Random rng, String recording, byte[] kick, AtomicBoolean languageKnown) {
        switch (rng.nextInt(26)) {
            case 0 -> v.keyboardAction(0, 4 + rng.nextInt(40), 0, rng.nextInt(2), 0, 0, 0);
            case 1 -> v.mouseAction(rng.nextInt(64), rng.nextInt(32), 1, 0);
            case 2 -> v.mouseAction(3, 4, 0, rng.nextInt(5) - 2);
            case 3 -> v.getMouseMode();
            case 4 -> v.setMouseMode(rng.nextInt(3));
            case 5 -> v.syncMouse();
            case 6 -> v.hotPlug();
            // The console LEDs are the machine's: only read here.
            case 7 -> v.getLEDstate();
            case 8 -> v.doCatch(rng.nextInt(2));
            case 9 -> v.stopCatch();
            case 10 -> v.catchLoop();
            case 11 -> v.screenRecordingStartCapture(recording);
            case 12 -> v.screenRecordingStopCapture();
            case 13 -> v.screenRecordingLoad(recording + ".missing");
            case 14 -> v.screenRecordingUnload();
            case 15 -> v.screenRecordingStop();
            case 16 -> v.setReplayRecord();
            case 17 -> v.sendPrivilegeCtrl(2, 0, kick);
            case 18 -> v.sendKeepAliveAck();
            case 19 -> v.setQosParameter(1, 2, 3);
            case 20 -> {
                if (languageKnown.get()) v.setScreenUILang(1, 0);
            }
            case 21 -> v.refresh();
            case 22 -> v.changeScreenInfo(rng.nextInt(12), 0);
            case 23 -> {
                v.getScreenLevel();
                v.getScreenMode();
            }
            case 24 -> {
                v.getFPS();
                v.getPlatVer();
            }
            default -> v.updateInfo();
        }
    }

    private static void fail(String what) {
        System.out.println("FAILED " + what);
        System.out.flush();
        System.exit(1);
    }
}
