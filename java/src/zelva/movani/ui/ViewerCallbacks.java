package zelva.movani.ui;

/** What the native library tells the viewer; every method may be called on a library thread. */
public interface ViewerCallbacks {
    default void changeResolution(int width, int height) {}
    default void errorHandler(int code) {}
    default void genKeyEvent(int zero, int down) {}
    default void privilegeCtrl(int ctrlType, int ctrlStatus, byte[] data) {}
    default void setViewerConfig(int sessionId, byte[] config) {}
    default void addClipBounds(int x, int y, int width, int height) {}
    default void getScreenUILangConf(int first, int second) {}
    default void getQuickCursorUpdate() {}
    default void setNormalStart(int value) {}
}
