/*
 * Tests the invitation to a mirrored screen from its text to its use: which addresses it may name,
 * how it is written and parsed, the TLS settings made from its key, and the private files that
 * pass it on. One fixed 32-byte key serves all the tests, so the expected texts and handshakes are
 * repeatable. TLS is tried in memory, with both ends in one thread. The file tests point
 * XDG_RUNTIME_DIR at a temporary folder, which has to happen before a path is asked for, and put
 * the old value back afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <openssl/ssl.h>

#include "tovi/core/Base64.h"
#include "tovi/mirror/ToviMirrorFiles.h"
#include "tovi/mirror/ToviMirrorInvite.h"
#include "tovi/mirror/ToviMirrorTLS.h"

using namespace tovi;

namespace {

// Distinct bytes, so a swapped or shifted key would not compare equal. The value wraps at 256:
// index 28 gives 253, index 29 gives 262 - 256 = 6.
const Bytes key = [] {
    Bytes bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 9 + 1);
    return bytes;
}();
const std::string keyText = Base64::encode(key);

// Runs a TLS handshake between the two contexts over an in-memory pipe; the client may name
// another identity. Gives the negotiated cipher name, or empty on failure.
std::string handshake(SSL_CTX* server, SSL_CTX* client) {
    SSL* serverEnd = SSL_new(server);
    SSL* clientEnd = SSL_new(client);
    BIO* serverBio = nullptr;
    BIO* clientBio = nullptr;
    // A size of 0 picks the default buffer size. What one end writes the other can read, with no
    // socket and no blocking.
    BIO_new_bio_pair(&serverBio, 0, &clientBio, 0);
    // The same BIO serves reading and writing, and the SSL object now owns it, so SSL_free below
    // releases it too.
    SSL_set_bio(serverEnd, serverBio, serverBio);
    SSL_set_bio(clientEnd, clientBio, clientBio);
    SSL_set_accept_state(serverEnd);
    SSL_set_connect_state(clientEnd);
    bool serverDone = false;
    bool clientDone = false;
    // The ends take turns, since each needs what the other has just written. The limit of 20
    // rounds ends a handshake that makes no progress.
    for (int round = 0; round < 20 && !(serverDone && clientDone); ++round) {
        if (!clientDone) {
            const int result = SSL_do_handshake(clientEnd);
            if (result == 1) clientDone = true;
            else if (SSL_get_error(clientEnd, result) != SSL_ERROR_WANT_READ) break;
        }
        if (!serverDone) {
            const int result = SSL_do_handshake(serverEnd);
            if (result == 1) serverDone = true;
            else if (SSL_get_error(serverEnd, result) != SSL_ERROR_WANT_READ) break;
        }
    }
    std::string cipher;
    // Both ends must finish: one alone may believe in a handshake that the other has refused.
    if (serverDone && clientDone) {
        cipher = SSL_get_cipher_name(serverEnd);
        EXPECT_EQ(SSL_version(serverEnd), TLS1_2_VERSION);
        // The name comes from the server's end and the id from the client's, so both ends are seen
        // to agree on the suite.
        EXPECT_EQ(SSL_CIPHER_get_protocol_id(SSL_get_current_cipher(clientEnd)), 0x00A8);
    }
    SSL_free(serverEnd);
    SSL_free(clientEnd);
    return cipher;
}

// A temporary $XDG_RUNTIME_DIR for one test.
struct RuntimeFolder {
    std::filesystem::path path;
    // Empty when the variable was not set, in which case the destructor removes it again instead
    // of setting it to "".
    std::optional<std::string> saved;
    RuntimeFolder() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char name[] = "/tmp/tovi-runtime-XXXXXX";
        path = ::mkdtemp(name);
        // Saved before the new value is set; afterwards the old one would be lost.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved = old;
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(path);
    }
};

// Permission bits alone, without the file type. lstat looks at a link itself and not at its
// target.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(ToviMirrorInvite, TailAddresses) {
    struct Case {
        const char* address;
        bool tail;
    };
    for (const auto& c : {Case{"100.64.0.0", true}, Case{"100.127.255.255", true}, Case{"100.100.3.4", true},
                          Case{"100.63.255.255", false}, Case{"100.128.0.0", false}, Case{"100.200.1.1", false},
                          Case{"192.168.1.5", false}, Case{"fd7a:115c:a1e0::1", true},
                          Case{"FD7A:115C:A1E0:AB12::9", true}, Case{"fd7a:115c:a1e1::1", false},
                          Case{"::ffff:100.64.0.1", false}, Case{"mac.tailnet.ts.net", false},
                          Case{"localhost", false}, Case{"", false}, Case{"100.64.1", false},
                          Case{" 100.64.0.1", false}})
        EXPECT_EQ(ToviMirrorInvite::isTailIP(c.address), c.tail) << c.address;
}

TEST(ToviMirrorInvite, TextRoundTrip) {
    const ToviMirrorInvite invite("100.101.102.103", 50123, key, true);
    // The "av|" in front stands for sound and is left out without it, as the second invitation
    // shows.
    EXPECT_EQ(invite.text(), "av|100.101.102.103|50123|" + keyText);
    // 32 bytes are ten groups of three and two bytes over: 40 characters, then three more and one
    // "=".
    EXPECT_EQ(keyText.size(), 44u);
    EXPECT_EQ(invite.viewingCode(), "view|" + invite.text());
    EXPECT_EQ(invite.recordableCameraViewingCode(), "viewcam|" + invite.text());
    EXPECT_EQ(ToviMirrorInvite::fromText(invite.text()), invite);

    // The lowest valid port, and an IPv6 host: its colons do not clash with the "|" between the
    // fields.
    const ToviMirrorInvite silent("fd7a:115c:a1e0::5", 1, key, false);
    EXPECT_EQ(silent.text(), "fd7a:115c:a1e0::5|1|" + keyText);
    EXPECT_EQ(ToviMirrorInvite::fromText(silent.text()), silent);
}

TEST(ToviMirrorInvite, ParsingTexts) {
    const std::string host = "100.64.0.7";
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    // After an optional "av|" there must be exactly three fields. Trimming, which includes Unicode
    // spaces, applies to the ends of the whole text and not to single fields. Ports run from 1 to
    // 65535, and a leading plus is accepted if digits follow. The key must be padded standard
    // Base64 of exactly 32 bytes.
    const std::vector<Case> cases{
        {"plain", host + "|80|" + keyText, true},
        {"surrounding spaces and line breaks", " \t\n" + host + "|80|" + keyText + "\r\n", true},
        {"surrounding no-break space", "\u00A0" + host + "|80|" + keyText + "\u2028", true},
        {"space inside the host field", host + " |80|" + keyText, false},
        {"fourth field", host + "|80|" + keyText + "|x", false},
        {"two fields", host + "|80", false},
        {"empty port", host + "||" + keyText, false},
        {"port 0", host + "|0|" + keyText, false},
        {"port 65535", host + "|65535|" + keyText, true},
        {"port 65536", host + "|65536|" + keyText, false},
        {"port with plus sign", host + "|+80|" + keyText, true},
        {"port of a plus sign", host + "|+|" + keyText, false},
        {"negative port", host + "|-80|" + keyText, false},
        {"port with letters", host + "|80a|" + keyText, false},
        {"key of 31 bytes", host + "|80|" + Base64::encode(Bytes(31, 1)), false},
        {"key of 33 bytes", host + "|80|" + Base64::encode(Bytes(33, 1)), false},
        {"key without padding", host + "|80|" + keyText.substr(0, 43), false},
        {"key in URL-safe Base64", host + "|80|" + std::string(43, '_') + "=", false},
        {"host outside the VPN", "192.168.1.5|80|" + keyText, false},
        {"host name", "mac.local|80|" + keyText, false},
        {"audio prefix twice", "av|av|" + host + "|80|" + keyText, false},
        {"audio prefix in capitals", "AV|" + host + "|80|" + keyText, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviMirrorInvite::fromText(c.text).has_value(), c.parses) << c.what;
    // A plain text never offers camera recording; that comes from the "viewcam|" prefix of a
    // viewing code.
    EXPECT_FALSE(ToviMirrorInvite::fromText(host + "|80|" + keyText)->offersCameraRecording);
}

TEST(ToviMirrorInvite, ViewingCodes) {
    const std::string text = "100.64.0.7|443|" + keyText;
    // A viewing code is a prefix before an ordinary invitation text, so "av|" after "view|" still
    // switches sound on.
    const auto withSound = ToviMirrorInvite::fromViewingCode("view|av|" + text);
    ASSERT_TRUE(withSound);
    EXPECT_TRUE(withSound->supportsAudio);
    EXPECT_FALSE(withSound->offersCameraRecording);

    // Spaces and line breaks around a viewing code are trimmed as well.
    const auto camera = ToviMirrorInvite::fromViewingCode("  viewcam|" + text + "\n");
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->offersCameraRecording);
    EXPECT_FALSE(camera->supportsAudio);
    EXPECT_EQ(camera->port, 443);

    // Camera codes with sound are refused, the prefix is case-sensitive, and a bare invitation is
    // not a viewing code. The part after the prefix meets the same host check as elsewhere.
    EXPECT_FALSE(ToviMirrorInvite::fromViewingCode("viewcam|av|" + text));
    EXPECT_FALSE(ToviMirrorInvite::fromViewingCode("View|" + text));
    EXPECT_FALSE(ToviMirrorInvite::fromViewingCode(text));
    EXPECT_FALSE(ToviMirrorInvite::fromViewingCode("view|192.168.1.5|443|" + keyText));
    EXPECT_FALSE(ToviMirrorInvite::fromViewingCode("view|"));
}

TEST(ToviMirrorInvite, ParametersShakeHandsOnlyWithTheKey) {
    const auto parameters = ToviMirrorInvite::parameters(key);
    ASSERT_TRUE(parameters.tls && parameters.tls->context);
    EXPECT_FALSE(parameters.tls->server);
    EXPECT_TRUE(parameters.tcp.noDelay);
    EXPECT_EQ(parameters.tcp.connectionTimeout, std::chrono::seconds(8));
    EXPECT_EQ(parameters.tcp.dropTime, std::chrono::seconds(12));
    // Without session tickets a later connection cannot resume from one.
    EXPECT_TRUE(SSL_CTX_get_options(parameters.tls->context.get()) & SSL_OP_NO_TICKET);

    // One context serves either end.
    SSL_CTX* context = parameters.tls->context.get();
    // Used as client and as server in the same handshake, so the context must carry the key
    // callbacks of both roles.
    EXPECT_EQ(handshake(context, context), "PSK-AES128-GCM-SHA256");

    Bytes otherKey = key;
    // One flipped bit in the last byte is enough, which shows that the whole key counts.
    otherKey[31] ^= 1;
    EXPECT_EQ(handshake(context, ToviMirrorTLS::makeContext(otherKey).get()), "");

    // A client that names another identity is refused even with the right key.
    const auto stranger = ToviMirrorTLS::makeContext(key);
    // The lambda can capture nothing, since OpenSSL takes a plain function pointer; the key is
    // reachable because it is a global. Returning 32, the key length, supplies the right key, so
    // only the identity can cause the refusal.
    SSL_CTX_set_psk_client_callback(stranger.get(), [](SSL*, const char*, char* identity, unsigned int,
                                                       unsigned char* psk, unsigned int) -> unsigned int {
        std::strcpy(identity, "someone else");
        std::memcpy(psk, key.data(), key.size());
        return 32;
    });
    EXPECT_EQ(handshake(context, stranger.get()), "");

    // TLS 1.3 is not spoken.
    const auto modern = adoptSSLContext(SSL_CTX_new(TLS_client_method()));
    // This client accepts nothing below 1.3, so the two ends have no version in common.
    SSL_CTX_set_min_proto_version(modern.get(), TLS1_3_VERSION);
    EXPECT_EQ(handshake(context, modern.get()), "");

    // A key that is not 32 bytes long gives no context. parameters() still returns its TLS part
    // then, so callers have to look at the context itself.
    EXPECT_FALSE(ToviMirrorTLS::makeContext(Bytes(31, 0)));
    EXPECT_FALSE(ToviMirrorInvite::parameters(Bytes(33, 0)).tls->context);
}

TEST(ToviMirrorFiles, SharedFilesArePrivateAndReadOnce) {
    // Has to come first: the file paths below are derived from the variable it sets.
    RuntimeFolder runtime;
    const auto shared = ToviMirrorInvite::sharedFile();
    const auto offered = ToviMirrorInvite::offeredFile();
    ASSERT_TRUE(shared && offered);
    EXPECT_EQ(*shared, runtime.path / "group.app.velnor.tovi.mirror" / "next-broadcast");
    EXPECT_EQ(offered->parent_path(), shared->parent_path());
    EXPECT_EQ(offered->filename(), "viewer-invitation");
    // Asking for a path has already created the folder, open to its owner alone.
    EXPECT_EQ(modeOf(shared->parent_path()), 0700u);

    const ToviMirrorInvite invite("100.64.0.1", 9000, key, false);
    ASSERT_TRUE(ToviMirrorFiles::write(*shared, invite.text()));
    EXPECT_EQ(modeOf(*shared), 0600u);
    ASSERT_TRUE(ToviMirrorFiles::write(*shared, invite.viewingCode())); // replaces
    // take() returns the text and removes the file, so an invitation can be picked up once; the
    // second take() below finds nothing.
    EXPECT_EQ(ToviMirrorFiles::take(*shared), invite.viewingCode());
    EXPECT_FALSE(std::filesystem::exists(*shared));
    EXPECT_FALSE(ToviMirrorFiles::take(*shared));
    // Neither the two writes nor the takes leave a helper file behind in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared->parent_path()), {}), 0);

    // A link planted in place of the file is not followed.
    std::ofstream(runtime.path / "elsewhere") << "secret";
    // The link sits exactly where take() looks for the offered file.
    std::filesystem::create_symlink(runtime.path / "elsewhere", *offered);
    EXPECT_FALSE(ToviMirrorFiles::take(*offered));
    // Refusing the link must not remove the file it points to either.
    EXPECT_TRUE(std::filesystem::exists(runtime.path / "elsewhere"));

    // A folder others may enter is closed again.
    std::filesystem::permissions(shared->parent_path(), std::filesystem::perms::all);
    // container() does not just accept an existing folder: it brings the mode back from 0777 to
    // 0700.
    ASSERT_TRUE(ToviMirrorFiles::container());
    EXPECT_EQ(modeOf(shared->parent_path()), 0700u);
}

TEST(ToviMirrorFiles, FallsBackToAFolderOfTheUserUnderTmp) {
    // Here it serves only to remember the variable, which is unset next, and to restore it at the
    // end.
    RuntimeFolder runtime;
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto folder = ToviMirrorFiles::container();
    ASSERT_TRUE(folder);
    // The user id in the name gives each user a folder of their own in the shared /tmp.
    EXPECT_EQ(folder->parent_path(), "/tmp/velnor-tovi-" + std::to_string(::getuid()));
    // Both levels are closed to others, not just the inner one.
    EXPECT_EQ(modeOf(folder->parent_path()), 0700u);
    EXPECT_EQ(modeOf(*folder), 0700u);
}
