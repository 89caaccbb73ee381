#include "connect/store/SettingsFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tovi::SettingsFile {

bool usable(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (error || status.type() != std::filesystem::file_type::regular) return false;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size <= sizeLimit;
}

bool setAsideIfUnusable(const std::string& path) {
    if (usable(path)) return true;
    // A folder reads as nothing and fails every write, which the store reports: it stays.
    std::error_code folder;
    if (std::filesystem::is_directory(path, folder)) return true;
    for (int slot = 1; slot <= 64; ++slot) {
        const std::string aside = path + ".unusable" + (slot > 1 ? "." + std::to_string(slot) : std::string());
        std::error_code error;
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found) continue;
        // The link or the file itself moves; a FIFO is never opened.
        std::filesystem::rename(path, aside, error);
        if (!error) {
            std::printf("settings: %s is not a settings file; kept as %s\n", path.c_str(), aside.c_str());
            return usable(path);
        }
        break;
    }
    std::printf("settings: %s is not a settings file and could not be moved aside\n", path.c_str());
    return false;
}

} // namespace tovi::SettingsFile
