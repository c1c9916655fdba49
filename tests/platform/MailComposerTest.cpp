// The mail composer against a real SMTP server (aiosmtpd) on 127.0.0.1.
#include "ui/platform/MailComposer.h"
#include "support/Log.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/SmtpTestServer.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MailAccount.h"
#include "ui/platform/MailComposerViewController.h"
#include "ui/platform/MailMessage.h"
#include "ui/platform/MailPasswords.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/UserDefaults.h"
#include "ui/platform/ViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quillbay;
using quillbay::test::SmtpTestServer;
using quillbay::test::waitUntil;

namespace {

// Saves an account that composers built afterwards read, so each test calls it before it creates a
// composer. An empty user name means a server without log-in: the composer then asks for no
// password.
void configure(const QString& server, const QString& sender = "surveyor@example.org",
               const QString& username = {}) {
    MailAccount account;
    account.server = server;
    account.sender = sender;
    account.username = username;
    account.save();
}

// The drafts folder the composers of this process are given.
QString draftsFolder() {
    // The static directory is made on the first call and shared by every test in the process. The
    // "drafts" folder inside it is not created here, which leaves that step to the composer.
    static const test::TempDir dir;
    return QString::fromStdString((dir.path() / "drafts").string());
}

// A window with a screen that presents the composer, and the composer's outcome.
struct Composing {
    ViewController* root = new ViewController;
    // Built from root, so root has to be declared above it. The controllers are raw pointers
    // handed up to the window, and the unique_ptr ends the window with the fixture.
    std::unique_ptr<MainWindow> window =
        std::make_unique<MainWindow>(new NavigationController(root));
    MailComposer* composer = new MailComposer(draftsFolder()); // deleted after its dismissal
    std::optional<MailComposer::Result> result;
    // Copied while the composer still exists, because the composer is deleted after its dismissal.
    QString error;
    // Counts the signals, since result alone could not tell a second finish from the first.
    int finishedCount = 0;

    // Connects before it presents, so that no outcome can be missed. The handler captures this, so
    // a Composing has to stay where it was built and must not be copied or moved.
    Composing() {
        window->show();
        // With root as the context object, Qt drops the connection when root is destroyed.
        QObject::connect(composer, &MailComposer::finished, root, [this](MailComposer::Result r) {
            result = r;
            error = composer->errorString();
            ++finishedCount;
            // The receiver of the signal dismisses the composer, as a real screen would. This
            // comes last because the error text has to be read first.
            root->dismissViewControllerAnimated(true);
        });
        root->presentViewController(composer, true);
    }
    // Clicks the real bar button, found by its object name, so the path from button to action is
    // tested too. A failed ASSERT leaves this helper only; the calling test goes on.
    void tap(const char* buttonName) {
        auto* button = composer->navigationBar()->findChild<QToolButton*>(buttonName);
        ASSERT_NE(button, nullptr) << buttonName;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Gives up after 60 seconds and returns false, so callers wrap it in ASSERT_TRUE before they
    // dereference result.
    bool waitForResult() {
        return waitUntil([this] { return result.has_value(); }, 60000);
    }
};

// CSV bytes with a non-ASCII name, a comma inside and both kinds of line ends.
const QByteArray kCsv1 = "_id,first_name\n1,Zo\xc3\xab\r\n2,\"Ann, B\"\n";
// An array and not a pointer, so that sizeof sees past the zero byte in the middle. The text is 13
// bytes long and the array 14, with the terminator.
const char kRaw[] = "binary\0\x01\xff end";
// The explicit length keeps the bytes after the embedded zero; a construction from the pointer
// alone would stop after the 6 bytes of "binary".
const QByteArray kCsv2(kRaw, sizeof kRaw - 1);

} // namespace

TEST(MailAccount, CanSendMailNeedsAServerAndASender) {
    struct Case {
        const char* server;
        const char* sender;
        bool configured;
    };
    // Each rejected row misses one requirement or both: no server, no sender, a sender that does
    // not parse, or a scheme that is not for mail. The last row shows that a bare host name is
    // enough.
    const Case cases[] = {
        {"", "", false},
        {"smtps://mail.example.org", "", false},
        {"", "a@example.org", false},
        {"smtps://mail.example.org", "not an address", false},
        {"ftp://mail.example.org", "a@example.org", false},
        {"smtps://mail.example.org", "a@example.org", true},
        {"mail.example.org", "a@example.org", true},
    };
    // The account is saved anew for each row, so canSendMail must look at the stored values on
    // every call and not remember an earlier answer.
    for (const Case& c : cases) {
        configure(c.server, c.sender);
        EXPECT_EQ(MailComposer::canSendMail(), c.configured) << c.server << " / " << c.sender;
    }
}

// The security mode follows from the server text alone. A missing scheme counts as smtps, and smtp
// demands STARTTLS unless the host is this machine.
TEST(MailAccount, TlsIsRequiredExceptOnLoopbackAddresses) {
    using S = MailAccount::Security;
    struct Case {
        const char* server;
        S security;
    };
    const Case cases[] = {
        {"smtps://mail.example.org", S::ImplicitTls},
        {"mail.example.org", S::ImplicitTls},
        {"smtp://mail.example.org:587", S::StartTlsRequired},
        {"smtp://10.0.0.5:25", S::StartTlsRequired},
        {"smtp://127.0.0.1:2525", S::StartTlsIfOffered},
        {"smtp://localhost", S::StartTlsIfOffered},
        {"smtp://[::1]:25", S::StartTlsIfOffered},
        {"http://mail.example.org", S::Unsupported},
    };
    for (const Case& c : cases) {
        MailAccount a;
        a.server = c.server;
        EXPECT_EQ(a.security(), c.security) << c.server;
    }
}

TEST(MailComposer, SendsSubjectBodyRecipientsAndAttachmentsAndKeepsTheEventLoopRunning) {
    // Declared before the composer's fixture, so it is destroyed after it and stays reachable as
    // long as a composer exists.
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    configure(server.url());
    Composing c;
    c.composer->setToRecipients({"office@example.org", "lead@example.org"});
    c.composer->setSubject("Quillbay survey CSV data for Zo\u00eb");
    // A line holding a single dot ends the message in SMTP. The sender has to escape it, or the
    // server would cut the body after "Second line."
    c.composer->setMessageBody("Attached are all completed surveys for ann.\nSecond line.\n.\nEnd");
    c.composer->addAttachmentData(kCsv1, "text/csv", "1.csv");
    c.composer->addAttachmentData(kCsv2, "text/csv", "2.csv");
    QListWidget* list = c.composer->form()->findChild<QListWidget*>("attachmentsListWidget");
    ASSERT_EQ(list->count(), 2);
    // Compares the start of the row only, up to the point where the size follows.
    EXPECT_TRUE(list->item(0)->text().startsWith("1.csv (text/csv, "));
    EXPECT_FALSE(c.composer->isPasswordRequested()); // no user name, no password

    // The click returns while the submission is still under way, which is what makes the next
    // checks on the sending state possible.
    c.tap("SendBarButton");
    // The submission runs on a worker thread: the overlay is up and the loop goes on.
    EXPECT_TRUE(c.composer->isSending());
    EXPECT_TRUE(ProgressOverlay::isShowing());
    EXPECT_EQ(ProgressOverlay::text(), "Sending...");
    ASSERT_TRUE(c.waitForResult());
    EXPECT_EQ(*c.result, MailComposer::Result::Sent);
    EXPECT_FALSE(ProgressOverlay::isShowing());

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    const auto& m = messages[0];
    EXPECT_EQ(m.subject, "Quillbay survey CSV data for Zo\u00eb");
    EXPECT_EQ(m.from, "surveyor@example.org");
    // The To header is what a reader sees, while the RCPT TO addresses decide about delivery. Both
    // are checked, because one could be right and the other wrong.
    EXPECT_EQ(m.to, "office@example.org, lead@example.org");
    EXPECT_TRUE(m.rcptTo.contains("office@example.org"));
    EXPECT_TRUE(m.rcptTo.contains("lead@example.org"));
    // A copy, because replace edits in place and the message is const. Mail travels with CRLF line
    // ends, and trimmed drops a line end added after the last line.
    QString body = m.body;
    body.replace("\r\n", "\n");
    EXPECT_EQ(body.trimmed(), "Attached are all completed surveys for ann.\nSecond line.\n.\nEnd");
    ASSERT_EQ(m.attachments.size(), 2);
    EXPECT_EQ(m.attachments[0].fileName, "1.csv");
    EXPECT_EQ(m.attachments[0].contentType, "text/csv");
    // Byte for byte: kCsv1 mixes LF and CRLF, so an attachment sent as plain text with its line
    // ends made uniform would fail here.
    EXPECT_EQ(m.attachments[0].data, kCsv1);
    EXPECT_EQ(m.attachments[1].fileName, "2.csv");
    // The zero byte and 0xff come back only if the attachment is encoded for transport and its
    // full length is used.
    EXPECT_EQ(m.attachments[1].data, kCsv2);
}

TEST(MailComposer, MailWithoutAttachmentsAndDefaultRecipients) {
    SmtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    configure(server.url());
    // Stored before the composer is built, since the default recipients are expected in it right
    // after construction.
    UserDefaults::standardUserDefaults().setString(MailAccount::kRecipientsKey,
                                                   "office@example.org");
    Composing c;
    EXPECT_EQ(c.composer->toRecipients(), QStringList({"office@example.org"}));
    c.composer->setSubject("Quillbay survey CSV data");
    // Calls send directly instead of through the button, and with an empty body and no attachment,
    // so the message needs nothing but a recipient.
    c.composer->send();
    ASSERT_TRUE(c.waitForResult());
    EXPECT_EQ(*c.result, MailComposer::Result::Sent);
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].attachments.isEmpty());
    EXPECT_EQ(messages[0].subject, "Quillbay survey CSV data");
}

TEST(MailComposer, AskedPasswordIsKeptForTheSessionAndNeverWrittenOrLogged) {
    const QString secret = "Canary-Pw-7731";
    SmtpTestServer server("surveyor", secret);
    ASSERT_TRUE(server.isRunning());
    configure(server.url(), "surveyor@example.org", "surveyor");
    // Started before the first composer, so that the password check at the end covers the log
    // lines of both sessions of sending.
    LogCapture logs;
    {
        Composing c;
        EXPECT_TRUE(c.composer->isPasswordRequested());
        c.composer->setToRecipients({"office@example.org"});
        // The refused attempt must leave the composer open and usable: one alert, no result, and
        // after the alert is closed the same composer sends with the typed password.
        c.composer->send(); // no password yet: asked, nothing sent
        ASSERT_EQ(AlertView::openAlerts().size(), 1);
        EXPECT_EQ(AlertView::lastOpenAlert()->title(), "Password Required");
        AlertView::lastOpenAlert()->pressButton(0);
        EXPECT_FALSE(c.result);
        QTest::keyClicks(c.composer->form()->passwordLineEdit(), secret);
        c.tap("SendBarButton");
        ASSERT_TRUE(c.waitForResult());
        EXPECT_EQ(*c.result, MailComposer::Result::Sent);
    }
    {
        // The first composer's fixture is gone by now, so the password can only come from the
        // store that lasts for the session.
        Composing c; // the same session: not asked again
        EXPECT_FALSE(c.composer->isPasswordRequested());
        c.composer->setToRecipients({"office@example.org"});
        c.composer->send();
        ASSERT_TRUE(c.waitForResult());
        EXPECT_EQ(*c.result, MailComposer::Result::Sent);
    }
    // One message for each block. The attempt without a password has added none.
    EXPECT_EQ(server.messages().size(), 2);

    // Flushes pending settings to the file first; otherwise a password waiting in memory would not
    // be seen by the search below.
    UserDefaults::standardUserDefaults().synchronize();
    EXPECT_FALSE(
        quillbay::test::readFile(UserDefaults::standardUserDefaults().fileName().toStdString())
            .find(secret.toStdString()) != std::string::npos);
    for (const std::string& line : logs.lines())
        EXPECT_EQ(line.find(secret.toStdString()), std::string::npos) << line;
}

TEST(MailComposer, RefusedLoginFailsWithTheServersReasonAndAsksAgain) {
    SmtpTestServer server("surveyor", "right-password");
    ASSERT_TRUE(server.isRunning());
    configure(server.url(), "surveyor@example.org", "surveyor");
    LogCapture logs;
    Composing c;
    c.composer->setToRecipients({"office@example.org"});
    // Sets the password from code, so the send gets past the password prompt and reaches the
    // server's refusal.
    c.composer->setPassword("Wrong-Pw-5512");
    c.composer->send();
    ASSERT_TRUE(c.waitForResult());
    EXPECT_EQ(*c.result, MailComposer::Result::Failed);
    EXPECT_TRUE(logs.contains("Mail could not be sent through 127.0.0.1"));
    // 535 is the SMTP reply code for credentials that were not accepted.
    EXPECT_TRUE(logs.contains("535")) << "the server's reply is logged";
    for (const std::string& line : logs.lines())
        EXPECT_EQ(line.find("Wrong-Pw-5512"), std::string::npos) << line;
    EXPECT_TRUE(server.messages().isEmpty());
    // A refused password is forgotten for this account. If it stayed in the session store, the
    // next composer would not ask and would fail in the same way.
    EXPECT_FALSE(MailPasswords::sessionPassword(MailAccount::current().keychainKey()));
    // Never presented, so it can live on the stack; it is built just to see whether it asks for a
    // password.
    MailComposer next(draftsFolder());
    EXPECT_TRUE(next.isPasswordRequested());
}

TEST(MailComposer, UnreachableServerFails) {
    quint16 port;
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The number is read while the socket is open and
        // used after the destructor has closed it.
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    } // closed again: nothing listens there
    configure(QString("smtp://127.0.0.1:%1").arg(port));
    LogCapture logs;
    Composing c;
    c.composer->setToRecipients({"office@example.org"});
    c.composer->send();
    ASSERT_TRUE(c.waitForResult());
    EXPECT_EQ(*c.result, MailComposer::Result::Failed);
    EXPECT_FALSE(c.error.isEmpty());
    EXPECT_TRUE(logs.contains("Mail could not be sent through 127.0.0.1"));
}

TEST(MailComposer, InvalidRecipientsKeepTheComposerOpen) {
    // No server is needed, because each of these recipients has to be turned down before a
    // connection is tried.
    configure("smtp://127.0.0.1:1");
    // The last text holds a line break followed by another header. Written into the message as it
    // stands, it would add a Bcc line, so the whole entry is refused.
    for (const char* to : {"", "not an address", "a@example.org\r\nBcc: x@example.org"}) {
        // A new composer for each text, with the alert closed before the next round, keeps the
        // count of open alerts at exactly one.
        Composing c;
        c.composer->form()->toLineEdit()->setText(to);
        c.composer->send();
        ASSERT_EQ(AlertView::openAlerts().size(), 1) << to;
        EXPECT_EQ(AlertView::lastOpenAlert()->title(), "Invalid Recipients");
        AlertView::lastOpenAlert()->pressButton(0);
        EXPECT_FALSE(c.composer->isSending());
        EXPECT_FALSE(c.result);
    }
}

TEST(MailComposer, DraftIsWrittenToTheGivenFolderAndCancelSendsNothing) {
    SmtpTestServer server;
    configure(server.url());
    {
        Composing c;
        c.composer->setToRecipients({"office@example.org"});
        c.composer->setSubject("Quillbay survey CSV data for Q-17");
        c.composer->setMessageBody(
            "The attached file contains survey data for Ann, taken on 1700000000.");
        c.composer->addAttachmentData(kCsv1, "text/csv", "survey.csv");
        c.tap("SaveDraftBarButton");
        // Saving a draft finishes within the click, so there is no wait here as there is after a
        // send.
        ASSERT_TRUE(c.result);
        EXPECT_EQ(*c.result, MailComposer::Result::Saved);
        // The path is read from the composer at once, because the composer is deleted after its
        // dismissal.
        const QString path = c.composer->draftPath();
        EXPECT_EQ(QFileInfo(path).absolutePath(), draftsFolder()); // made when missing
        EXPECT_TRUE(path.endsWith(".eml"));
        // The draft goes through the same kind of parsed record as the server's messages, so the
        // checks match those for sent mail.
        const auto drafts = SmtpTestServer::readMessages(path);
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].subject, "Quillbay survey CSV data for Q-17");
        EXPECT_EQ(drafts[0].to, "office@example.org");
        QString body = drafts[0].body;
        EXPECT_EQ(body.replace("\r\n", "\n").trimmed(),
                  "The attached file contains survey data for Ann, taken on 1700000000.");
        ASSERT_EQ(drafts[0].attachments.size(), 1);
        EXPECT_EQ(drafts[0].attachments[0].fileName, "survey.csv");
        EXPECT_EQ(drafts[0].attachments[0].contentType, "text/csv");
        EXPECT_EQ(drafts[0].attachments[0].data, kCsv1);
    }
    {
        Composing c;
        c.composer->setToRecipients({"office@example.org"});
        c.tap("CancelBarButton");
        ASSERT_TRUE(c.result);
        EXPECT_EQ(*c.result, MailComposer::Result::Cancelled);
        c.composer->send(); // a finished composer does nothing more
        c.composer->saveDraft();
        EXPECT_EQ(c.finishedCount, 1);
    }
    // The folder is shared by the process, so the one file is the draft of the first block.
    // Another test that saved a draft there would change this count.
    EXPECT_EQ(QDir(draftsFolder()).entryList({"*.eml"}).size(), 1);
    EXPECT_TRUE(server.messages().isEmpty());
}

// The one writer of sent mail and drafts, read by Python's own mail parser: two recipients
// whose names are not ASCII stay two, with their names; a subject longer than one encoded word
// reads back whole, and no encoded word is longer than 75. (Names fit one encoded word each:
// Python's parser puts a space between adjacent encoded words of a name, which other readers
// rightly do not.)
TEST(MailMessage, PythonsMailParserReadsNonAsciiNamesAndEveryRecipient) {
    // Writes the message to a file and lets a separate Python process read it, so the encoder is
    // not judged by a parser of its own making.
    quillbay::test::TempDir dir;
    MailMessage m;
    m.from = QString::fromUtf8("Zoë Ñandú-Ramírez <zoe@example.org>");
    m.to = {QString::fromUtf8("Åsa Øberg-Lindqvist de la Peña <asa@example.org>"),
            QString::fromUtf8("東京 調査員 <tokyo@example.org>"), "plain@example.org"};
    m.subject = QString::fromUtf8("Encuesta de redes sociales — región Ñuble, ronda 2026 (ñ)");
    m.body = QString::fromUtf8("Línea 1\nLínea 2");
    m.attachments.append({QByteArray("a,b\r\n1,2\r\n"), "text/csv", "survey.csv"});
    const QString file = QString::fromStdString((dir / "draft.eml").string());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(m.toMime());
    // Closing flushes the buffer, so the Python process finds the complete message.
    out.close();

    // Prints one labelled line for each fact. The encoded words are matched in the raw bytes,
    // since the parser would already have decoded them. Without a single match max raises an
    // error, and the exit code check below fails.
    const char* script = R"(
import email, email.policy, re, sys
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
for a in msg['To'].addresses:
    print('TO', a.display_name, a.addr_spec)
print('FROM', msg['From'].addresses[0].display_name, msg['From'].addresses[0].addr_spec)
print('SUBJECT', msg['Subject'])
print('DEFECTS', len(msg.defects) + sum(len(h.defects) for h in [msg['To'], msg['From'], msg['Subject']]))
print('LONGEST', max(len(w) for w in re.findall(rb'=\?[^?]+\?[BbQq]\?[^?]*\?=', raw)))
print('ATTACHMENT', [p.get_filename() for p in msg.iter_attachments()])
)";
    QProcess python;
    // The arguments go over as a list without a shell, so the script needs no quoting. The file
    // name arrives as sys.argv[1].
    python.start(QStringLiteral(QUILLBAY_SYSTEM_PYTHON), {"-c", script, file});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QString output = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The plain address has two spaces after TO, because print puts a separator on both sides of
    // the empty display name. The longest word is left out, as it has a limit and not a fixed
    // value.
    const QStringList expected = {
        QString::fromUtf8("TO Åsa Øberg-Lindqvist de la Peña asa@example.org"),
        QString::fromUtf8("TO 東京 調査員 tokyo@example.org"),
        "TO  plain@example.org",
        QString::fromUtf8("FROM Zoë Ñandú-Ramírez zoe@example.org"),
        QString::fromUtf8("SUBJECT Encuesta de redes sociales — región Ñuble, ronda 2026 (ñ)"),
        "DEFECTS 0",
        "ATTACHMENT ['survey.csv']"};
    for (const QString& line : expected)
        EXPECT_TRUE(output.split('\n').contains(line)) << line.toStdString() << "\n"
                                                       << output.toStdString();
    const auto longest = QRegularExpression("LONGEST (\\d+)").match(output);
    ASSERT_TRUE(longest.hasMatch()) << output.toStdString();
    // The measured length covers the whole encoded word, from the opening =? to the closing ?=.
    EXPECT_LE(longest.captured(1).toInt(), 75);
}
