// The add-a-Mac card and the link confirmation as a person meets them, on a display against the
// reference host on loopback: typed addresses and codes, each problem beside the field it is
// about and spoken once, Return, opened links, and a pairing whose first dial fails. Screens in
// both colour schemes go to build/screenshots/.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

#include <atomic>
#include <regex>
#include <thread>

#include "AppUnderTest.h"
#include "ToviWords.h"
#include "screens/common/Announcer.h"
#include "support/Program.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

// Every warning printed while the test runs, kept as well as printed.
struct Warnings {
    // Qt takes a plain function pointer as its message handler, so the lambda can capture nothing;
    // the lines and the earlier handler therefore sit in function-local statics. Those outlive a
    // single test, so the list is cleared here or one test would see the warnings of the test
    // before it.
    Warnings() {
        seen().clear();
        previous() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg || type == QtCriticalMsg) seen().push_back(text.toStdString());
            // The handler is already live while the one it replaced is still being stored, so a
            // message in between finds null here and is recorded without being passed on.
            if (previous()) previous()(type, context, text);
        });
    }
    ~Warnings() { qInstallMessageHandler(previous()); }
    static std::vector<std::string>& seen() {
        static std::vector<std::string> lines;
        return lines;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Gives back the first matching line, or an empty string if there is none. Tests compare the
    // result with "" so that a failure prints the warning itself.
    std::string containing(const std::string& part) const {
        for (const auto& line : seen())
            if (line.find(part) != std::string::npos) return line;
        return {};
    }
};

// Something on loopback that is not a Mac: it answers every connection with a line of text.
struct StrangerOnLoopback {
    // The port stays 0 unless bind, listen and getsockname all succeed, and the thread starts only
    // after that. A test must check the port before using it.
    StrangerOnLoopback() {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port is left at zero, so the kernel picks a free port; getsockname then writes it
        // back into the same structure.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(socket, 8) != 0 ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &size) != 0)
            return;
        port = ntohs(where.sin_port);
        answering = std::thread([this] {
            for (int turn = 0; turn < 600 && !stop; ++turn) { // at most a minute
                pollfd readable{socket, POLLIN, 0};
                // The 100 ms timeout lets the loop look at the stop flag again when nobody
                // connects. A bare accept would block and the destructor's join would never
                // return.
                if (::poll(&readable, 1, 100) <= 0) continue;
                const int peer = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0) continue;
                // The length written is sizeof line - 1, which leaves out the terminating null
                // byte.
                const char line[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
                (void)!::write(peer, line, sizeof line - 1);
                ::close(peer);
            }
        });
    }
    ~StrangerOnLoopback() {
        // The order matters: the thread polls this socket until it has been joined, so closing
        // comes last. After a failed setup no thread was started, and joinable() skips the join.
        stop = true;
        if (answering.joinable()) answering.join();
        ::close(socket);
    }
    // This member hides the system call of the same name inside the struct, so the constructor has
    // to write ::socket.
    int socket = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread answering;
};

// The folder is named after the process, so test programs running side by side keep apart. Tests
// within one process share the name and rely on TearDown emptying it, or a Mac saved by one would
// turn up in the next.
struct PairingCardDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-pairing-card-" + std::to_string(::getpid()));
    std::unique_ptr<testing::Program> host;
    std::unique_ptr<testing::AppUnderTest> app;
    std::string code, link, address;
    Warnings warnings;

    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)"; }
    // The app goes first, then the host, and the folder last, because both were given paths inside
    // it.
    void TearDown() override {
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // The host listens on port 0, so its real address is known only from its output, as are the
    // code and the link. Group 1 of each pattern holds the value. Extra arguments go after the
    // defaults.
    void startHost(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--size", "640x400", "--fps", "15",
                                           "--state", (folder / "host").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments);
        const auto listening = host->await(std::regex(R"(listening on (127\.0\.0\.1:\d+))"));
        const auto shown = host->await(std::regex(R"(pairing code: (\d{4} \d{4} \d{4}))"));
        const auto found = host->await(std::regex(R"(pairing link: (\S+))"));
        ASSERT_TRUE(listening && shown && found);
        address = (*listening)[1].str();
        code = (*shown)[1].str();
        link = (*found)[1].str();
    }
    void startApp() {
        app = std::make_unique<testing::AppUnderTest>(folder);
        app->makeApplication();
        app->start();
    }
    void openCard() {
        ASSERT_TRUE(app->click("tovi.addMac"));
        ASSERT_TRUE(app->shows("addMacCard"));
    }
    void fill(const QString& name, const std::string& text) {
        ASSERT_TRUE(app->click(name));
        app->type(QString::fromStdString(text));
    }
    // A missing item yields a marker such as "<codeProblem not shown>", so a comparison fails with
    // a readable message instead of a null dereference.
    std::string textOf(const QString& name) const {
        auto* found = app->item(name);
        return found ? found->property("text").toString().toStdString() : "<" + name.toStdString() + " not shown>";
    }
    // The problem lines of the card now on screen, by where they stand.
    std::vector<std::string> problemsShown() const {
        // An item may exist and be hidden, so visibility is checked too. The names come out in
        // this fixed order, and comparing the whole list proves both that the expected line shows
        // and that the other two do not.
        std::vector<std::string> out;
        for (const char* name : {"addressProblem", "codeProblem", "progressProblem"}) {
            auto* line = app->item(name);
            if (line && line->isVisible()) out.push_back(name);
        }
        return out;
    }
    std::string pairingText() const { return app->session().pairingText().toStdString(); }
};

TEST_F(PairingCardDisplay, TypedProblemsStandBesideTheFieldTheyAreAbout) {
    startHost();
    startApp();
    openCard();

    // The code field keeps only the first twelve ASCII digits, in groups of four.
    fill("codeField", "12ab-34567890123");
    // The input has thirteen digits once the letters and the dash are dropped, 1234567890123; the
    // last 3 is cut and the other twelve are grouped.
    EXPECT_EQ(textOf("codeField"), "1234 5678 9012");

    StrangerOnLoopback stranger;
    ASSERT_NE(stranger.port, 0);
    const auto strangerAt = "127.0.0.1:" + std::to_string(stranger.port);
    // It differs from 1234 5678 9012, the typo case below, in the last digit alone. With this code
    // the typo check passes, so the address is what fails.
    const std::string good = "1234 5678 9018"; // a code whose check digit holds
    // This code must pass the typo check and still not be the host's own. Should the host happen
    // to show all zeros, the other one is used.
    const std::string wrong = code == "0000 0000 0000" ? "0000 0000 1119" : "0000 0000 0000";
    // The "tries left" wording depends on what this host has already refused, so the expected 4
    // holds because one case alone sends it a wrong code. Another such case placed earlier would
    // upset the count.
    const struct {
        std::string address, code;
        std::string place, wording;
    } cases[] = {
        {"", good, "addressProblem", "That doesn’t look like an address. Try 100.101.102.103 or my-mac.example.com."},
        {"fe80::1%eth0", good, "addressProblem", "Remove the part after %: it only works on this network."},
        {strangerAt, good, "addressProblem",
         "Something answered at " + strangerAt + ", but it isn’t Velnor Tovi, or its Velnor Tovi is too old to pair."},
        {"127.0.0.1", "1234 5678", "codeProblem", "A code has 12 digits."},
        {"127.0.0.1", "1234 5678 9012", "codeProblem", "That code has a typo. Check it against your Mac."},
        {address, wrong, "codeProblem", "That code didn’t work. Check the code on your Mac. 4\u00A0tries left."},
        {"velnortovi://pair?v=1", "", "progressProblem", "That’s not a Velnor Tovi code."},
        {"127.0.0.1:1", good, "progressProblem",
         "The Mac at 127.0.0.1:1 isn’t pairing right now. On your Mac, choose Pair iPhone or iPad… first."},
    };
    for (const auto& c : cases) {
        fill("addressField", c.address);
        fill("codeField", c.code);
        // Cleared after the typing and just before the click, so the exact comparison below counts
        // what this attempt announces and nothing from earlier cases.
        Announcer::forgetPosted();
        ASSERT_TRUE(app->click("pairButton"));
        // Typing leaves the previous case's "failed" in place, so this wait relies on the click
        // itself having moved the session on to the new attempt.
        ASSERT_TRUE(waitFor([&] { return app->session().pairingKind() == "failed"; })) << c.wording;
        EXPECT_EQ(pairingText(), c.wording);
        EXPECT_EQ(problemsShown(), std::vector<std::string>{c.place}) << c.wording;
        EXPECT_EQ(textOf(QString::fromStdString(c.place)), c.wording) << "the line is given the wording";
        // Shown in the user's words, spoken once in the wording it was given.
        auto* line = app->item(QString::fromStdString(c.place));
        // The line's own text property holds the wording as given, while this child holds what is
        // drawn, the result of ToviWords::text. Both are checked, so neither can drift from the
        // other unnoticed.
        auto* words = line ? line->findChild<QQuickItem*>("problemWords") : nullptr;
        ASSERT_TRUE(words);
        const auto wording = QString::fromStdString(c.wording);
        EXPECT_EQ(words->property("text").toString().toStdString(), ToviWords::text(c.wording)) << c.wording;
        // Gives a second announcement time to arrive; without the pause a doubled one could slip
        // past the comparison.
        QTest::qWait(50);
        EXPECT_EQ(std::vector<QString>(Announcer::posted().begin(), Announcer::posted().end()), std::vector<QString>{wording});
        if (c.code == wrong) app->shot("pairing-card-wrong-code-light.png");
    }
    app->setDark(true);
    app->shot("pairing-card-wrong-code-dark.png");
    app->setDark(false);

    // The right code: while it works the progress line shows and the fields are off, and look it;
    // then the picture follows.
    fill("addressField", address);
    fill("codeField", code);
    ASSERT_TRUE(app->click("pairButton"));
    // Checked straight after the click with no wait, since a wait could miss the short working
    // state. The checks on the disabled fields below depend on it too.
    ASSERT_EQ(app->session().pairingKind(), "working") << "the key derivation alone takes longer than a click";
    EXPECT_TRUE(problemsShown().empty());
    EXPECT_EQ(textOf("pairingProgress"), ToviWords::text(pairingText()));
    for (const char* name : {"addressField", "codeField", "pairButton"}) {
        auto* control = app->item(name);
        ASSERT_TRUE(control);
        EXPECT_FALSE(control->isEnabled()) << name;
        EXPECT_LT(control->opacity(), 1.0) << name << " looks off";
    }
    app->shot("pairing-card-working-light.png");
    EXPECT_TRUE(waitFor([&] { return app->session().content() == "stream"; }, 20'000)) << pairingText();
    EXPECT_TRUE(host->await(std::regex("paired with Test Computer by code")));
    // The failed attempts above, at several addresses, must have saved nothing.
    EXPECT_EQ(app->store->savedMacs().size(), 1u);
    // A JavaScript engine reports a call stack overflow as a RangeError, so a QML handler that
    // keeps triggering itself would leave that word in the warnings.
    EXPECT_EQ(warnings.containing("RangeError"), "");
}

TEST_F(PairingCardDisplay, APairingWhoseDialFailsClosesTheCardOnceAndKeepsTheMac) {
    startHost({"--drop-after", "0"});
    startApp();
    openCard();
    fill("addressField", address);
    fill("codeField", code);
    ASSERT_TRUE(app->click("pairButton"));
    // Waits for the saved Mac and not for the picture, which never comes here. Pairing has
    // succeeded by then, so the kind below is "idle" and not "failed".
    ASSERT_TRUE(waitFor([&] { return app->store->savedMacs().size() == 1; }, 20'000)) << pairingText();
    EXPECT_TRUE(app->gone("addMacCard"));
    EXPECT_EQ(app->session().pairingKind(), "idle");
    app->shot("pairing-card-dial-failed-light.png");
    EXPECT_EQ(warnings.containing("RangeError"), "") << "closing the card re-entered its own reaction";
}

TEST_F(PairingCardDisplay, AnOpenedLinkAsksFirstAndAStaleOneHasExpired) {
    startHost();
    startApp();
    const auto open = [&](const std::string& url) { app->windows->open(QUrl(QString::fromStdString(url))); };
    open(link);
    ASSERT_TRUE(app->shows("linkConfirmation"));
    // The title shows the host without its port, although the address listened on has one.
    EXPECT_EQ(textOf("linkTitle"), "要與 127.0.0.1 的 Test Mac 配對嗎？");
    app->shot("link-confirmation-light.png");
    app->setDark(true);
    app->shot("link-confirmation-dark.png");
    app->setDark(false);

    ASSERT_TRUE(app->click("linkCancel"));
    EXPECT_TRUE(app->gone("linkConfirmation"));
    EXPECT_TRUE(app->store->savedMacs().empty()) << "nothing is paired without the confirm button";

    // A link whose secret the Mac no longer holds: the code has expired, said under the code field.
    const auto stale = std::regex_replace(link, std::regex("s=[A-Za-z0-9_-]+"), "s=AAAAAAAAAAAAAAAAAAAAAA");
    // regex_replace returns its input unchanged when nothing matches. Without this check a change
    // in the link format would make the test pair with the valid link.
    ASSERT_NE(stale, link);
    open(stale);
    ASSERT_TRUE(app->click("linkPair"));
    ASSERT_TRUE(waitFor([&] { return app->session().pairingKind() == "failed"; })) << pairingText();
    EXPECT_EQ(pairingText(), "This code expired. Choose Pair iPhone or iPad… on your Mac for a new one.");
    EXPECT_EQ(problemsShown(), std::vector<std::string>{"codeProblem"});
    app->shot("pairing-card-expired-light.png");

    // The Mac's own link, confirmed with a click: paired, and the picture follows.
    open(link);
    ASSERT_TRUE(app->click("linkPair"));
    EXPECT_TRUE(waitFor([&] { return app->session().content() == "stream"; }, 20'000)) << pairingText();
    EXPECT_EQ(app->store->savedMacs().size(), 1u);
}

TEST_F(PairingCardDisplay, ReturnSubmitsTheCardWithNoFieldChosen) {
    startApp();
    openCard();
    QTest::keyClick(app->window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return app->session().pairingKind() == "failed"; })) << "Return submits";
    // Both fields are empty, yet only the address is complained about: one problem shows at a
    // time, and the address comes before the code. No host is needed, as nothing is dialled.
    EXPECT_EQ(problemsShown(), std::vector<std::string>{"addressProblem"});
}

TEST_F(PairingCardDisplay, TheLinkConfirmationPairsOnReturnAndRefusesFromItsCancelButton) {
    startHost();
    startApp();
    app->window()->requestActivate();
    // Items have active focus only in an active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
    const auto pressed = [&](Qt::Key key) {
        QTest::keyClick(app->window(), key);
        QTest::qWait(300);
    };
    // Tab reaches the cancel button after the confirm button; Return there refuses.
    app->windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(app->shows("linkConfirmation"));
    QTest::qWait(200);
    pressed(Qt::Key_Tab);
    // This must hold before going on, because the next Tab and Return mean something else if focus
    // started elsewhere.
    ASSERT_TRUE(app->item("linkPair")->hasActiveFocus());
    app->shot("link-confirmation-focused-light.png");
    pressed(Qt::Key_Tab);
    EXPECT_TRUE(app->item("linkCancel")->hasActiveFocus());
    // With the cancel button focused, Return must go to it and not to the card's primary action,
    // which would pair.
    pressed(Qt::Key_Return);
    ASSERT_TRUE(app->gone("linkConfirmation"));
    EXPECT_TRUE(app->store->savedMacs().empty());
    EXPECT_EQ(app->session().pairingKind(), "idle") << pairingText();

    // Again, and Return alone, the card's primary action, pairs and connects as a click does.
    app->windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(app->shows("linkConfirmation"));
    QTest::qWait(200);
    pressed(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return app->session().content() == "stream"; }, 20'000)) << pairingText();
    EXPECT_EQ(app->store->savedMacs().size(), 1u);
}

// The code panel's path: a pasted link that fails says why in the progress line, the only line
// that path shows; a pasted text that is not one of ours, however close, gets the not-ours line.
TEST_F(PairingCardDisplay, OnThePastePathEveryFailureShowsInTheProgressLineAndForeignTextIsNamed) {
    startHost();
    startApp();
    openCard();
    ASSERT_TRUE(app->click("addPathToggle"));
    ASSERT_TRUE(app->shows("codeScanner"));
    const auto paste = [&](const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        // Lets the event loop run, so that the clipboard change can be delivered before the click
        // reads it.
        QTest::qWait(50);
        ASSERT_TRUE(app->click("codeScanner.paste"));
    };

    const auto stale = std::regex_replace(link, std::regex("s=[A-Za-z0-9_-]+"), "s=AAAAAAAAAAAAAAAAAAAAAA");
    paste(stale);
    ASSERT_TRUE(waitFor([&] { return app->session().pairingKind() == "failed"; }, 20'000)) << pairingText();
    EXPECT_EQ(pairingText(), "This code expired. Choose Pair iPhone or iPad… on your Mac for a new one.");
    EXPECT_EQ(problemsShown(), std::vector<std::string>{"progressProblem"}) << "said where this path shows it";
    app->shot("pairing-card-paste-expired-light.png");

    // Four ways of being foreign: our scheme with an unusable value, our scheme with an empty
    // query, another scheme with a similar path, and plain text.
    for (const std::string& foreign : {std::string("velnortovi://pair?v=1&m=zz"), std::string("velnortovi://pair?"),
                                      std::string("https://example.com/pair?v=1"), std::string("hello")}) {
        paste(foreign);
        auto* line = app->item("codeScanner.line");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->property("text").toString(), "這不是 Velnor Tovi 的配對碼。") << foreign;
    }
    // Foreign text is answered in the panel's own line and starts no attempt, so the stale link's
    // failure is still on show.
    EXPECT_EQ(problemsShown(), std::vector<std::string>{"progressProblem"}) << "the failure stays until the next attempt";

    // Our link without any address of the Mac's.
    const auto nowhere = std::regex_replace(link, std::regex("&a=[^&]*"), "");
    ASSERT_NE(nowhere, link);
    paste(nowhere);
    // The kind is still "failed" from the stale link, so waiting for that alone could succeed at
    // once; the new wording shows that this attempt has ended.
    ASSERT_TRUE(waitFor([&] { return app->session().pairingKind() == "failed" && pairingText().starts_with("Nothing answered"); }, 20'000))
        << pairingText();
    EXPECT_EQ(problemsShown(), std::vector<std::string>{"progressProblem"});
}

TEST_F(PairingCardDisplay, AFailureStaysWhileThePersonRetypesAndALowWindowSetsThePanelBeside) {
    startApp();
    openCard();
    fill("codeField", "1234 5678");
    ASSERT_TRUE(app->click("pairButton"));
    ASSERT_TRUE(waitFor([&] { return app->session().pairingKind() == "failed"; }));
    // Keeps whichever lines are showing; what matters below is that they stay the same while both
    // fields are retyped.
    const auto shown = problemsShown();
    ASSERT_FALSE(shown.empty());
    fill("addressField", "127.0.0.1");
    fill("codeField", "1234 5678 9");
    EXPECT_EQ(app->session().pairingKind(), "failed") << "typing does not clear the failure";
    EXPECT_EQ(problemsShown(), shown);

    // A low window: the code panel beside the words, not above them.
    app->window()->resize(900, 480);
    ASSERT_TRUE(app->click("addPathToggle"));
    auto* panel = app->item("codeScanner");
    auto* cancel = app->item("addCancel");
    // Opening the panel can replace these items, so both are looked up again on each turn until
    // they exist, and the pointers used below come from the last lookup.
    ASSERT_TRUE(waitFor([&] { return (panel = app->item("codeScanner")) && (cancel = app->item("addCancel")); }));
    QTest::qWait(200);
    // The two items may have different parents, so both rectangles are mapped to scene coordinates
    // before they are compared. With a panel starting at x = 100 and 260 wide, the cancel button
    // must start at 360 or further right.
    const QRectF p = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    const QRectF c = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
    EXPECT_EQ(p.size(), QSizeF(260, 200));
    EXPECT_LE(p.right(), c.left()) << "the links stand beside the panel";
    app->shot("pairing-card-low-window-light.png");
}

} // namespace
} // namespace tovi
