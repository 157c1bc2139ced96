package zelva.movani.ui;

import java.nio.ByteBuffer;

/**
 * The remote screen: the natives of the frame loop, input and control, and the
 * callbacks the library makes, which go to a {@link ViewerCallbacks}.
 */
public class RemoteVideo {
    private volatile ViewerCallbacks callbacks = new ViewerCallbacks() {};

    public void setCallbacks(ViewerCallbacks callbacks) {
        this.callbacks = callbacks;
    }

    public native void init(Class<?> callbackClass, ByteBuffer frameBuffer, ByteBuffer cursorBuffer);
    public native void destory();
    public native int runImage();
    public native int getDecodeImage(int previous);
    public native void updateImage();
    public native void refresh();
    public native void changeScreenInfo(int level, int mode);
    public native int getFPS();
    public native void resetFPS();
    public native int getScreenLevel();
    public native int getScreenMode();
    public native int getPlatVer();
    public native boolean updateInfo();

    public native void keyboardAction(int vkCode, int keyCode, int extended, int keyDown, int a, int b, int c);
    public native void mouseAction(int x, int y, int buttons, int wheel);
    public native int getMouseMode();
    public native boolean setMouseMode(int mode);
    public native void syncMouse();
    public native boolean hotPlug();
    public native void changeLEDstate(int a, int keyCode, int b, int c, int d, int e, int f);
    public native int getLEDstate();
    public native void setLEDstate();

    public native void doCatch(int filter);
    public native void catchLoop();
    public native void stopCatch();

    public native boolean screenRecordingStartCapture(String path);
    public native boolean screenRecordingStopCapture();
    public native boolean screenRecordingLoad(String path);
    public native boolean screenRecordingUnload();
    public native boolean screenRecordingStop();
    public native boolean setReplayRecord();

    public native boolean sendPrivilegeCtrl(int value, int ignored, byte[] data);
    public native boolean sendKeepAliveAck();
    public native boolean setQosParameter(int a, int b, int c);
    public native boolean setScreenUILang(int a, int b);
    public native int getScreenUILang();

    // Callbacks, looked up by name and signature by init.
    void changeResolution(int width, int height) { callbacks.changeResolution(width, height); }
    void errorHandler(int code) { callbacks.errorHandler(code); }
    void genKeyEvent(int zero, int down) { callbacks.genKeyEvent(zero, down); }
    void privilegeCtrl(int ctrlType, int ctrlStatus, byte[] data) { callbacks.privilegeCtrl(ctrlType, ctrlStatus, data); }
    void setViewerConfig(int sessionId, byte[] config) { callbacks.setViewerConfig(sessionId, config); }
    void addClipBounds(int x, int y, int width, int height) { callbacks.addClipBounds(x, y, width, height); }
    void getScreenUILangConf(int first, int second) { callbacks.getScreenUILangConf(first, second); }
    void getQuickCursorUpdate() { callbacks.getQuickCursorUpdate(); }
    void setNormalStart(int value) { callbacks.setNormalStart(value); }
}
