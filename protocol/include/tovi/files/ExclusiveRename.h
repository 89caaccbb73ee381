#pragma once

// Moving a finished item into place without ever replacing what is already there.

#include <filesystem>

namespace tovi::ExclusiveRename {

// Renames `from` to `to` atomically, failing with EEXIST when `to` exists (RENAME_NOREPLACE).
// Where the file system refuses the flag, it falls back to `fallback`. Returns 0 or an errno.
int move(const std::filesystem::path& from, const std::filesystem::path& to);

// The fallback, never a plain rename onto a name that may hold someone's data: a file is linked
// under the new name (link fails when the name exists) and then unlinked under the old one; a
// folder first claims the new name with an exclusive mkdir and is then renamed onto that empty
// folder of its own (a rename onto a non-empty folder fails). Returns 0 or an errno.
int fallback(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace tovi::ExclusiveRename
