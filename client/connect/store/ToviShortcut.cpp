/*
 * Creates small files that hold a macID, hands them to a plug-in for binding, and reads such files
 * back. Writing goes in order: check the binding function and the macID, create the file, write
 * and sync it, close it, then start the bind, whose callback delivers the path or an error.
 * Reading checks type and size on the open descriptor before it takes any bytes.
 */
#include "connect/store/ToviShortcut.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "tovi/ToviMacPlugin.h"
#include "tovi/identity/MacID.h"

namespace tovi::ToviShortcut {
namespace {

ToviShortcutError systemError(int code) { return {ToviShortcutError::Kind::system, code, std::strerror(code)}; }
ToviShortcutError corrupt() { return {ToviShortcutError::Kind::corruptFile, 0, "not a shortcut file"}; }

bool separates(char32_t scalar) {
    if (scalar == U'/' || scalar == U':') return true;
    const auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd); // an error while closing changes nothing read
    }
};

// Hands the binding's answer from the plug-in's thread to `done`.
struct Binding {
    std::filesystem::path file;
    std::function<void(Result)> done;

    static void finished(void* context, const char* error) {
        // Takes back the object that write released to the plug-in, so it is freed once done
        // returns. A second call with the same context would use freed memory.
        std::unique_ptr<Binding> binding(static_cast<Binding*>(context));
        if (error != nullptr) {
            binding->done(ToviShortcutError{ToviShortcutError::Kind::bindFailed, 0, error});
        } else {
            binding->done(binding->file);
        }
    }
};

} // namespace

std::string cleanedName(std::string_view name, std::string_view macID) {
    // Whole code points rather than UTF-16 units, so a character outside the BMP is classified
    // once, not as two surrogates.
    auto scalars = QString::fromUtf8(name.data(), qsizetype(name.size())).toStdU32String();
    for (auto& scalar : scalars) {
        if (separates(scalar)) scalar = U'-';
    }
    const QString text = QString::fromStdU32String(scalars);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    std::string kept;
    qsizetype from = 0;
    for (auto to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
        const QByteArray piece = QStringView(text).mid(from, to - from).toUtf8();
        // With 158 bytes kept, a 3-byte character would make 161, so the loop ends there; shorter
        // characters after it are not tried, and the result stays an unbroken start of the name.
        if (kept.size() + std::size_t(piece.size()) > nameByteLimit) break;
        kept.append(piece.constData(), std::size_t(piece.size()));
        from = to;
    }
    // Nothing is kept when the name is empty or when its first grapheme alone is over the limit.
    return kept.empty() ? std::string(macID) : kept;
}

std::filesystem::path fileFor(const std::filesystem::path& folder, std::string_view macID, std::string_view name) {
    // A name at the limit gives 14 + 160 + 11 = 185 bytes, within the 255 that Linux file systems
    // commonly allow.
    return folder / (std::string(prefix) + cleanedName(name, macID) + std::string(extension));
}

void write(std::string_view macID, std::string_view name, const std::filesystem::path& folder,
           ToviBindShortcutFunction bind, std::function<void(Result)> done) {
    if (bind == nullptr) {
        done(ToviShortcutError{ToviShortcutError::Kind::featureUnsupported, 0, "no key-store plug-in"});
        return;
    }
    if (!MacID::isWellFormed(macID)) {
        done(ToviShortcutError{ToviShortcutError::Kind::badMacID, 0, "not a macID"});
        return;
    }
    const auto file = fileFor(folder, macID, name);
    {
        // O_EXCL makes an existing name fail with EEXIST, even where it is a dangling link. The
        // enclosing block closes the descriptor before the plug-in gets the path.
        Descriptor out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
        if (out.fd < 0) {
            done(systemError(errno));
            return;
        }
        if (::write(out.fd, macID.data(), macID.size()) != ssize_t(macID.size()) || ::fsync(out.fd) != 0) {
            // Saved before unlink, which may set errno itself.
            const int code = errno;
            ::unlink(file.c_str()); // a file shorter than 16 bytes would only be refused later
            done(systemError(code));
            return;
        }
    }
    // From here the callback owns the object: it is freed only when the plug-in calls back.
    auto* binding = new Binding{file, std::move(done)};
    bind(file.c_str(), &Binding::finished, binding);
}

void write(std::string_view macID, std::string_view name, const std::filesystem::path& folder,
           std::function<void(Result)> done) {
    const auto* plugin = ToviMacPlugin::bundle();
    // Without a plug-in the function is null, which the other overload reports as
    // featureUnsupported.
    write(macID, name, folder, plugin ? plugin->bindShortcut() : nullptr, std::move(done));
}

std::string describe(const ToviShortcutError& error) {
    using Kind = ToviShortcutError::Kind;
    switch (error.kind) {
    case Kind::featureUnsupported: return "找不到本程式的金鑰儲存外掛。";
    case Kind::badMacID: return "這台 Mac 的識別碼無效。";
    case Kind::corruptFile: return "這不是有效的捷徑檔案。";
    case Kind::bindFailed: return "無法將本程式設為捷徑的開啟程式。";
    case Kind::system: break;
    }
    switch (error.code) {
    case EEXIST: return "桌面上已有同名的檔案。";
    case ENOENT:
    case ENOTDIR: return std::string(noDesktopFolder);
    case EACCES:
    case EPERM:
    case EROFS: return "沒有寫入桌面資料夾的權限。";
    case ENOSPC:
    case EDQUOT: return "磁碟空間不足。";
    default: return "無法寫入捷徑檔案（錯誤碼 " + std::to_string(error.code) + "）。";
    }
}

std::variant<std::string, ToviShortcutError> read(const std::filesystem::path& file) {
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer, so the type check
    // below can refuse it; O_NOCTTY keeps a terminal from becoming the controlling one.
    Descriptor in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) return systemError(errno);
    struct stat status {};
    if (::fstat(in.fd, &status) != 0) return systemError(errno);
    if (!S_ISREG(status.st_mode) || status.st_size != off_t(MacID::length)) return corrupt();
    // One byte more than expected, so that a file that grew in the meantime is refused.
    char bytes[MacID::length + 1];
    std::size_t got = 0;
    // A read may be interrupted or return fewer bytes than asked, hence the loop. For a 16-byte
    // file it ends on the read that returns 0.
    while (got < sizeof bytes) {
        const auto n = ::read(in.fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemError(errno);
        if (n == 0) break;
        got += std::size_t(n);
    }
    const std::string text(bytes, got);
    if (!MacID::isWellFormed(text)) return corrupt(); // also refuses non-ASCII and a short read
    return text;
}

} // namespace tovi::ToviShortcut
