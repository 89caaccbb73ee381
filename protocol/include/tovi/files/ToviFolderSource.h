#pragma once

// Walks one folder tree depth-first for sending: a directory comes before its contents, its
// contents before its next sibling, entries of one directory in the order the file system lists
// them. Every step works relative to an open directory and never follows a link; links, devices,
// pipes and sockets stop the walk with an error. At most one descriptor is open per level.

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tovi/files/FileHandle.h"
#include "tovi/files/ToviFileError.h"

namespace tovi {

class ToviFolderSource {
public:
    struct Entry {
        std::vector<std::string> components; // relative to the walked folder, top first, never empty
        FileHandle handle;                   // open for reading for a regular file; empty for a directory
        std::int64_t size = 0;               // a file's size when it was opened; 0 for a directory
        bool isFolder() const { return !handle; }
    };

    using Opened = std::variant<std::unique_ptr<ToviFolderSource>, ToviFileError>;
    // Nothing (std::monostate) when the walk is over.
    using Step = std::variant<std::monostate, Entry, ToviFileError>;

    // Opens `folder`, which must be a directory and not a link.
    static Opened open(const std::filesystem::path& folder);

    // The next entry. After an error the walker must not be used again.
    Step next();

    // The entry-path rule (see ToviFileRules::validComponents).
    static bool valid(const std::vector<std::string>& components);

private:
    struct CloseDir {
        void operator()(DIR* stream) const { closedir(stream); }
    };
    struct Directory {
        std::unique_ptr<DIR, CloseDir> stream; // owns its descriptor
        std::vector<std::string> path;         // relative to the walked folder; empty at the top
    };

    ToviFolderSource() = default;
    std::vector<Directory> directories_; // deepest last; the walk is over when empty
};

} // namespace tovi
