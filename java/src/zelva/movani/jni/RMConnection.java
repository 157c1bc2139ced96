package zelva.movani.jni;

/** Opens the connection to the controller and logs the user in, through the native library. */
public class RMConnection {
    /** Resolves the record fields once; true when all four were found. */
    public native boolean init(Class<?> connInfoClass, Class<?> userInfoClass);

    /** Connects and agrees version and security type. */
    public native boolean keepActive(Object connInfo);

    /** Logs in over the connection that {@link #keepActive} opened. */
    public native boolean checkValidUser(Object userInfo);
}
