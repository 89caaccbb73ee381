/*
 * Turns a transfer error into text for the user. A text carried by the error wins, then the fixed
 * wording of its kind, and for system errors the wording for the errno value.
 */
#include "tovi/files/ToviFileError.h"

#include <cerrno>

namespace tovi {

namespace {

// The errors a transfer meets in practice, in the words of the rest of the channel's notes.
const char* posixText(int code) {
    // Codes that mean the same to a user share one text, such as a full disk and an exhausted
    // quota.
    switch (code) {
    case EEXIST:
        return "已有同名的項目。";
    case ENOENT:
        return "找不到檔案或資料夾。";
    case EACCES:
    case EPERM:
        return "沒有存取權限。";
    case ENOSPC:
    case EDQUOT:
        return "磁碟空間不足。";
    case EROFS:
        return "目的地為唯讀。";
    case ENAMETOOLONG:
        return "檔案名稱或路徑太長。";
    case ENOTDIR:
        return "路徑中的項目不是資料夾。";
    case EISDIR:
        return "項目是資料夾。";
    case ELOOP:
        return "項目是連結，無法傳送。";
    case EIO:
        return "讀寫磁碟時發生錯誤。";
    case EMFILE:
    case ENFILE:
        return "開啟的檔案太多。";
    case EXDEV:
        return "無法在不同的磁碟之間移動項目。";
    case ENOTEMPTY:
        return "資料夾不是空的。";
    case EFBIG:
        return "檔案太大。";
    case EBUSY:
        return "項目正在使用中。";
    default:
        // Null tells description to build a general message that includes the number.
        return nullptr;
    }
}

} // namespace

std::string ToviFileError::description() const {
    if (!text.empty()) return text;
    switch (kind) {
    case Kind::invalidFileName:
        return "檔案名稱無效，無法傳送。";
    case Kind::unsupportedFeature:
        return "對方不支援此項目。";
    case Kind::fileRead:
        return "無法讀取檔案，檔案已變更。";
    case Kind::posix:
        // Leaves the switch, because the wording depends on code.
        break;
    }
    if (const char* known = posixText(code)) return known;
    return "檔案操作失敗（錯誤碼 " + std::to_string(code) + "）。";
}

} // namespace tovi
