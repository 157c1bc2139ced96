package zelva.movani.jni;

/** The credentials the login natives read; the password is held in memory only. */
public class UserInfo {
    public String userName;
    public String passwd;

    public UserInfo(String userName, String passwd) {
        this.userName = userName;
        this.passwd = passwd;
    }
}
