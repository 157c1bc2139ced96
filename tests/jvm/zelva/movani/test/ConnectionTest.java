package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import zelva.movani.NativeLibrary;
import zelva.movani.jni.ConnInfo;
import zelva.movani.jni.RMConnection;
import zelva.movani.jni.UserInfo;

class ConnectionTest {
    /** A connection record without the "port" field. */
    static class NoPortInfo {
        public String ip = "127.0.0.1";
    }

    static final RMConnection conn = new RMConnection();

    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    @Test
    void initReportsAMissingFieldAndKeepActiveThenRefuses() throws Exception {
        assertFalse(conn.init(NoPortInfo.class, UserInfo.class));
        try (TestController ctl = new TestController("handshake\nhold\n")) {
            assertFalse(conn.keepActive(new NoPortInfo()));
        }
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
    }

    @Test
    void handshakeAndLogin() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        try (TestController ctl = new TestController("handshake 1 2\nlogin-ok 7 1 0 1 1\nhold\n")) {
            assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
            assertTrue(conn.checkValidUser(new UserInfo("admin", "123456789012345678901234567890")));
            closeConnection(ctl);
            List<TestController.Message> m = ctl.messages();
            assertEquals("RFB 003.008\n", new String(m.get(0).bytes()));
            assertArrayEquals(new byte[] {2}, m.get(1).bytes());
            byte[] creds = m.get(2).bytes();
            assertEquals(48, creds.length);
            byte[] name = Arrays.copyOfRange(creds, 0, 24);
            byte[] expectedName = new byte[24];
            System.arraycopy("admin".getBytes(), 0, expectedName, 0, 5);
            assertArrayEquals(expectedName, name);
            // A password of 30 characters fills its field with the first 24, no terminator.
            assertEquals("123456789012345678901234", new String(Arrays.copyOfRange(creds, 24, 48)));
            assertArrayEquals(new byte[] {0}, m.get(3).bytes());
        }
    }

    @Test
    void credentialsAreCutOrPaddedTo24Bytes() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        for (int length : new int[] {5, 23, 24, 30}) {
            String name = "n".repeat(length);
            try (TestController ctl = new TestController("handshake\nlogin-ok 1 0 0 0 0\nhold\n")) {
                assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
                assertTrue(conn.checkValidUser(new UserInfo(name, "pw")));
                closeConnection(ctl);
                byte[] creds = ctl.messages("credentials").get(0).bytes();
                byte[] expected = new byte[48];
                System.arraycopy(name.getBytes(), 0, expected, 0, Math.min(length, 24));
                expected[24] = 'p';
                expected[25] = 'w';
                assertArrayEquals(expected, creds, "user name of " + length);
            }
        }
    }

    @Test
    void refusedLoginIsFalse() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        try (TestController ctl = new TestController("handshake\nlogin-refused bad password\nhold\n")) {
            assertTrue(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
            assertFalse(conn.checkValidUser(new UserInfo("admin", "wrong")));
            closeConnection(ctl);
        }
    }

    @Test
    void controllerClosingAfterTheVersionFailsTheHandshake() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        try (TestController ctl = new TestController("send-text RFB 003.008\\n\nexpect 12 version\nclose\n")) {
            assertFalse(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
        }
    }

    @Test
    void otherVersionsAreRefusedWithNothingSent() throws Exception {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        for (String version : new String[] {"RFB 003.007\\n", "RFB 004.000\\n"}) {
            try (TestController ctl = new TestController("send-text " + version + "\nhold\n")) {
                assertFalse(conn.keepActive(new ConnInfo("127.0.0.1", ctl.port())));
                closeConnection(ctl);
                assertTrue(ctl.messages().isEmpty(), version);
            }
        }
    }

    @Test
    void addressTooLongForTheRecordIsRefusedWithoutConnecting() {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        assertFalse(conn.keepActive(new ConnInfo("a".repeat(52), 1)));
    }

    @Test
    void checkValidUserWithNullFieldsIsFalse() {
        assertTrue(conn.init(ConnInfo.class, UserInfo.class));
        assertFalse(conn.checkValidUser(new UserInfo(null, "x")));
    }

    /** Replaces the library's connection so the controller sees the client close. */
    private static void closeConnection(TestController ctl) {
        // Nothing listens on port 1: the old connection is closed and replaced.
        conn.keepActive(new ConnInfo("127.0.0.1", 1));
    }
}
