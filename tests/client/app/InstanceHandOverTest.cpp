// Two starts of the program in separate processes, each in a private runtime folder: the second
// hands its links and shortcut files to the first and ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "app/InstanceHandOver.h"

using namespace tovi;

namespace {

// One run of the probe, begun by the constructor; tests judge it by its printed lines and exit
// status. Its stderr is passed through to the test's own, so errors never mix with the lines read
// here.
struct Start {
    QProcess process;

    explicit Start(const QString& runtime, const QStringList& arguments = {}) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TOVI_HANDOVER_PROBE), QStringList{runtime} + arguments);
    }
    ~Start() {
        if (process.state() != QProcess::NotRunning) {
            // End of input makes the probe quit by itself; otherwise it would run on to its 20 s
            // limit. The kill is for one that does not react within 3 s.
            process.closeWriteChannel();
            if (!process.waitForFinished(3000)) process.kill();
            process.waitForFinished(3000);
        }
    }
    // The next line it prints, or "" when none comes within the wait.
    std::string line(int waitMs = 5000) {
        // One arrival of bytes may hold half a line, so waiting goes on until a newline is there.
        // The limit applies to each arrival, not to the whole line.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(waitMs)) return {};
        }
        return QString::fromUtf8(process.readLine()).trimmed().toStdString();
    }
    int finish() {
        EXPECT_TRUE(process.waitForFinished(10000));
        return process.exitCode();
    }
};

class HandOver : public ::testing::Test {
protected:
    // New for each test, so tests share no socket; as a fixture member it outlives the starts in
    // the test body.
    QTemporaryDir runtime;
    QString folder() const { return runtime.path(); }
};

} // namespace

TEST_F(HandOver, ALaterStartHandsItsLinksAndFilesToTheRunningInstance) {
    Start first(folder(), {QStringLiteral("velnortovi://pair?v=1&m=FIRST")});
    ASSERT_EQ(first.line(), "listening");
    EXPECT_EQ(first.line(), "own velnortovi://pair?v=1&m=FIRST");

    // Two of the five arguments pass. QUrl lowercases the scheme of the link, and the shortcut
    // file, matched whatever its case, becomes a file URL with its spaces as %20.
    Start second(folder(), {QStringLiteral("--verbose"), QStringLiteral("VELNORTOVI://pair?v=1&m=SECOND"),
                            QStringLiteral("https://example.invalid/"), QStringLiteral("/tmp/Velnor Tovi - Studio.VelnorTovi"),
                            QStringLiteral("notes.txt")});
    EXPECT_EQ(second.line(), "handed over");
    EXPECT_EQ(second.finish(), 0);
    // Links keep their text; other URLs and options never reach the instance.
    EXPECT_EQ(first.line(), "opened velnortovi://pair?v=1&m=SECOND");
    EXPECT_EQ(first.line(), "opened file:///tmp/Velnor%20Tovi%20-%20Studio.VelnorTovi");
    EXPECT_EQ(first.line(), "reached");
    EXPECT_EQ(first.line(500), "");
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // A start with nothing to open still reaches the instance, which comes forward.
    Start bare(folder());
    EXPECT_EQ(bare.line(), "handed over");
    EXPECT_EQ(first.line(), "reached");
}

// The instance builds the very URL the later start made: a "#" inside the fragment stays a "#"
// and a "%23" stays encoded, as they would in a first start's own links.
TEST_F(HandOver, ALinkArrivesByteForByte) {
    const QStringList links{QStringLiteral("velnortovi:##"), QStringLiteral("velnortovi://pair?v=1#k=a#b%23c"),
                            QStringLiteral("velnortovi://pair?n=Studio%20Mac&x=%41#\u00E9")};
    Start first(folder(), QStringList{QStringLiteral("--exact")} + links);
    ASSERT_EQ(first.line(), "listening");
    std::vector<std::string> own;
    // Reads exactly the first start's own links, so the lines left to read are those the second
    // start causes.
    for (int i = 0; i < links.size(); ++i) own.push_back(first.line());
    Start second(folder(), links);
    EXPECT_EQ(second.line(), "handed over");
    EXPECT_EQ(second.finish(), 0);
    for (const auto& text : own) {
        // Stops before substr(4), which throws on a text shorter than four characters, such as the
        // "" of a timeout.
        ASSERT_EQ(text.rfind("own ", 0), 0u) << text;
        EXPECT_EQ(first.line(), "opened " + text.substr(4));
    }
    // The comparison above would also hold if both sides changed the text alike; this pins one
    // link to its literal form.
    EXPECT_EQ(own.front(), "own velnortovi:##");
}

TEST_F(HandOver, AStartWithItsOwnSettingsFileIsAnInstanceOfItsOwn) {
    Start person(folder());
    ASSERT_EQ(person.line(), "listening");
    Start demo(folder(), {QStringLiteral("--profile"), QStringLiteral("/tmp/demo/app.conf"), QStringLiteral("velnortovi://pair?v=1&m=DEMO")});
    ASSERT_EQ(demo.line(), "listening") << "the person's instance never takes the demo's link";
    EXPECT_EQ(demo.line(), "own velnortovi://pair?v=1&m=DEMO");
    Start again(folder(), {QStringLiteral("--profile"), QStringLiteral("/tmp/demo/app.conf"), QStringLiteral("velnortovi://pair?v=2")});
    EXPECT_EQ(again.line(), "handed over");
    EXPECT_EQ(demo.line(), "opened velnortovi://pair?v=2");
    EXPECT_EQ(person.line(500), "");
}

TEST_F(HandOver, AStartAfterTheInstanceDiedTakesItsPlace) {
    {
        Start crashed(folder());
        ASSERT_EQ(crashed.line(), "listening");
        ::kill(pid_t(crashed.process.processId()), SIGKILL);
        // SIGKILL gives the instance no chance to remove its socket; the wait lets it be gone
        // before the next start.
        crashed.process.waitForFinished(5000);
    }
    ASSERT_TRUE(QFile::exists(InstanceHandOver::socketPath(folder()))); // left behind
    Start next(folder());
    EXPECT_EQ(next.line(), "listening");
    Start later(folder(), {QStringLiteral("velnortovi://pair?v=1")});
    EXPECT_EQ(later.line(), "handed over");
    EXPECT_EQ(next.line(), "opened velnortovi://pair?v=1");
    EXPECT_EQ(next.line(), "reached");
}

TEST_F(HandOver, APeerThatSendsTooMuchOrNothingUsefulIsCutOffAndTheInstanceStillListens) {
    Start instance(folder());
    ASSERT_EQ(instance.line(), "listening");
    {
        QLocalSocket flood;
        flood.connectToServer(InstanceHandOver::socketPath(folder()));
        ASSERT_TRUE(flood.waitForConnected(2000));
        // The body alone is 10 bytes over the limit, and no empty line ends it.
        flood.write(QByteArray("velnortovi-open 1\n") + QByteArray(InstanceHandOver::messageLimit + 10, 'a'));
        flood.waitForBytesWritten(2000);
        // Runs until the connection closes or 3 s bring nothing; in both cases no "ok" may have
        // come.
        while (flood.state() == QLocalSocket::ConnectedState && flood.waitForReadyRead(3000)) {}
        EXPECT_TRUE(flood.readAll().isEmpty());
    }
    {
        QLocalSocket junk;
        junk.connectToServer(InstanceHandOver::socketPath(folder()));
        ASSERT_TRUE(junk.waitForConnected(2000));
        // Ends with an empty line, but neither entry is a link or a shortcut file: the message is
        // acknowledged, yet opens nothing.
        junk.write("velnortovi-open 1\nnot a url at all\nfile:///etc/passwd\n\n");
        ASSERT_TRUE(junk.waitForReadyRead(3000));
        EXPECT_EQ(junk.readAll(), "ok\n");
    }
    // As the first line after "listening", this also shows that the flood made the instance print
    // nothing.
    EXPECT_EQ(instance.line(), "reached") << "a whole message without a usable link";
    Start later(folder(), {QStringLiteral("velnortovi://pair?v=2")});
    EXPECT_EQ(later.line(), "handed over");
    EXPECT_EQ(instance.line(), "opened velnortovi://pair?v=2");
}

TEST_F(HandOver, AnUnusableRuntimeFolderFailsWithoutListening) {
    QFile blocker(folder() + QStringLiteral("/velnor"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    Start start(folder());
    // Failure is the first line printed, so "listening" did not come before it; status 2 sets it
    // apart from the 0 of a hand-over.
    EXPECT_TRUE(start.line().starts_with("failed: "));
    EXPECT_EQ(start.finish(), 2);
}
