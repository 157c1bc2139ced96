package zelva.movani.test;

import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.image.BufferedImage;

/**
 * Works the viewer's window as a person would, on the X display it is given:
 * finds the test pattern on the screen, clicks at remote pixel (10, 20), turns
 * the wheel one step down, and types a capital A.
 */
public final class InputDriver {
    public static void main(String[] args) throws Exception {
        Robot robot = new Robot();
        robot.setAutoDelay(40);
        Rectangle screen = new Rectangle(Toolkit.getDefaultToolkit().getScreenSize());
        int[] origin = null;
        for (int attempt = 0; attempt < 100 && origin == null; attempt++) {
            origin = find(robot.createScreenCapture(screen));
            if (origin == null) Thread.sleep(100);
        }
        if (origin == null) {
            System.out.println("PATTERN NOT FOUND");
            System.exit(1);
        }
        System.out.println("ORIGIN " + origin[0] + " " + origin[1]);
        robot.mouseMove(origin[0] + 10, origin[1] + 20);
        robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
        robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        robot.mouseWheel(1);
        robot.keyPress(KeyEvent.VK_SHIFT);
        robot.keyPress(KeyEvent.VK_A);
        robot.keyRelease(KeyEvent.VK_A);
        robot.keyRelease(KeyEvent.VK_SHIFT);
        robot.waitForIdle();
        Thread.sleep(300);
        System.out.println("DONE");
    }

    /** The screen point where the pattern's pixel (0, 0) is shown at scale 1. */
    static int[] find(BufferedImage shot) {
        for (int y = 0; y + 8 < shot.getHeight(); y++) {
            for (int x = 0; x + 8 < shot.getWidth(); x++) {
                if (matches(shot, x, y)) return new int[] {x, y};
            }
        }
        return null;
    }

    private static boolean matches(BufferedImage shot, int ox, int oy) {
        for (int j = 0; j < 8; j++) {
            for (int i = 0; i < 8; i++) {
                if ((shot.getRGB(ox + i, oy + j) & 0xffffff) != ViewerProcess.pattern(i, j)) return false;
            }
        }
        return true;
    }
}
