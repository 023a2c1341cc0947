// The assertion routine, the log and the status line record what they were
// given so that tests can assert "reported" and "not reported".
#include "host/base/Assert.h"
#include "host/base/Log.h"

#include <gtest/gtest.h>

// Checks what the host keeps of assertions, log entries and status messages. These records are
// shared by the whole process, so a test clears the ones it counts before it starts. They are also
// linked: HostAssert adds a log entry as well, so the log tests would otherwise see entries left
// by the assertion test.
TEST(AssertionRoutine, RecordsBareNameAndLineAndNeverAborts) {
    ResetAssertions();
    struct Case {
        const char* file;
        const char* bare;
    } cases[] = {
        {"CVNSimpleSubOperator", "CVNSimpleSubOperator"},
        {".\\PFSubopFunction", "PFSubopFunction"},
        {"/src/suboperators/PFSubopRandom.cpp", "PFSubopRandom"},
        {"C:\\dev\\DataMap.cpp", "DataMap"},
        {nullptr, ""},
    };
    // The line number changes with each case, so a record left from the case before cannot pass as
    // the new one.
    int line = 1000;
    for (const Case& c : cases) {
        HostAssert(c.file, line);
        EXPECT_EQ(LastAssertion().file, c.bare);
        EXPECT_EQ(LastAssertion().line, line);
        ++line;
    }
    EXPECT_EQ(AssertionCount(), 5);

    // The false condition raises the count from five to six; the true one after it must leave it
    // there.
    HOST_ASSERT(1 + 1 == 3);
    EXPECT_EQ(LastAssertion().file, "DiagnosticsTest");
    EXPECT_EQ(LastAssertion().expression, "1 + 1 == 3");
    HOST_ASSERT(2 > 1);  // holds: no report
    EXPECT_EQ(AssertionCount(), 6);

    ResetAssertions();
    EXPECT_EQ(AssertionCount(), 0);
    EXPECT_EQ(LastAssertion().line, 0);
}

TEST(HostLogTest, DialogOnlyWhenFlaggedAndNotQuiet) {
    HostLog& log = GetHostLog();
    log.Clear();
    int dialogs = 0;
    log.SetDialogHandler([&](const LogRecord& r) {
        ++dialogs;
        EXPECT_EQ(r.title, "File Save Error");
    });

    SetHostQuietMode(false);
    // The three entries cover flagged, not flagged, and flagged in quiet mode. All are logged, but
    // only the first reaches the dialog handler.
    log.LogEntry(SYSLOG_ERROR, DISPLAY_DIALOG, "File Save Error", " Unknown Super Class: SuperID =0x%X ", 0x200u);
    log.LogEntry(SYSLOG_WARN, NO_DIALOG, "File Save Error", "%s", "quiet one");
    SetHostQuietMode(true);
    log.LogEntry(SYSLOG_ERROR, DISPLAY_DIALOG, "File Save Error", "%d", 7);
    SetHostQuietMode(false);

    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].text, " Unknown Super Class: SuperID =0x200 ");
    EXPECT_TRUE(log.Entries()[0].dialogShown);
    EXPECT_FALSE(log.Entries()[1].dialogShown);
    // dialogFlag keeps what the caller asked for and dialogShown what happened, so quiet mode
    // makes them differ.
    EXPECT_TRUE(log.Entries()[2].dialogFlag);
    EXPECT_FALSE(log.Entries()[2].dialogShown);
    EXPECT_EQ(log.Entries()[2].type, SYSLOG_ERROR);
    EXPECT_EQ(dialogs, 1);
    // The handler refers to the local dialogs counter, so it has to be removed before the test
    // returns; a later dialog would write to a dead variable.
    log.SetDialogHandler(nullptr);
    log.Clear();
}

TEST(HostLogTest, AssertionsAreLoggedWithoutDialog) {
    GetHostLog().Clear();
    HostAssert("ParticleDataView", 1252);
    ASSERT_EQ(GetHostLog().Entries().size(), 1u);
    EXPECT_NE(GetHostLog().Entries()[0].text.find("ParticleDataView line 1252"), std::string::npos);
    EXPECT_FALSE(GetHostLog().Entries()[0].dialogFlag);
    GetHostLog().Clear();
    ResetAssertions();
}

TEST(StatusLine, RecordsTextAndDuration) {
    ClearStatusHistory();
    // A single message is expected below, so the history has to be emptied first.
    ShowTempStatus("Cache file cannot be written", 5000);
    ASSERT_EQ(StatusHistory().size(), 1u);
    EXPECT_EQ(StatusHistory()[0].text, "Cache file cannot be written");
    EXPECT_EQ(StatusHistory()[0].durationMs, 5000);
    ClearStatusHistory();
}
