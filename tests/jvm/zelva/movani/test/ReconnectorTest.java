package zelva.movani.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import zelva.movani.viewer.Reconnector;

class ReconnectorTest {
    /** A link that refuses the first {@code failures} opens and records every call. */
    static final class FakeLink implements Reconnector.Link {
        final List<String> calls = new ArrayList<>();
        int failures;

        FakeLink(int failures) { this.failures = failures; }

        @Override
        public boolean open() {
            calls.add("open");
            return failures-- <= 0;
        }

        @Override
        public void close() { calls.add("close"); }
    }

    final List<Long> sleeps = new ArrayList<>();
    final List<String> status = new ArrayList<>();

    Reconnector reconnector(FakeLink link, int attempts) {
        return new Reconnector(link, 100, 1000, attempts, sleeps::add, status::add);
    }

    @Test
    void tearsDownThenRetriesWithAGrowingBackOffUntilTheLinkOpens() {
        FakeLink link = new FakeLink(3);
        assertTrue(reconnector(link, -1).reconnect(-1, () -> true));
        assertEquals(List.of("close", "open", "close", "open", "close", "open", "close", "open"), link.calls);
        assertEquals(List.of(100L, 200L, 400L, 800L), sleeps);
        assertEquals("Connection lost (connection closed or failed)", status.get(0));
        assertEquals("Reconnected", status.get(status.size() - 1));
    }

    @Test
    void theWaitStopsGrowingAtTheMaximum() {
        Reconnector r = reconnector(new FakeLink(0), -1);
        assertEquals(List.of(100L, 200L, 400L, 800L, 1000L, 1000L),
            List.of(r.delay(1), r.delay(2), r.delay(3), r.delay(4), r.delay(5), r.delay(40)));
    }

    @Test
    void givesUpAfterTheAttemptsAndLeavesTheLinkClosed() {
        FakeLink link = new FakeLink(10);
        assertFalse(reconnector(link, 2).reconnect(-2, () -> true));
        assertEquals(List.of("close", "open", "close", "open", "close"), link.calls);
        assertTrue(status.get(0).contains("no answer"));
        assertTrue(status.get(status.size() - 1).startsWith("Giving up"));
    }

    @Test
    void noAttemptsMeansOnlyTheTearDown() {
        FakeLink link = new FakeLink(0);
        assertFalse(reconnector(link, 0).reconnect(-1, () -> true));
        assertEquals(List.of("close"), link.calls);
        assertTrue(sleeps.isEmpty());
    }

    @Test
    void aViewerThatStopsWhileWaitingDoesNotLogInAgain() {
        FakeLink link = new FakeLink(0);
        boolean[] wanted = {true};
        Reconnector r = new Reconnector(link, 100, 1000, -1, ms -> wanted[0] = false, status::add);
        assertFalse(r.reconnect(-1, () -> wanted[0]));
        assertEquals(List.of("close"), link.calls);
    }
}
