/*
 * Finds the plug-in next to the running program, loads it and looks its functions up by name.
 * bundle() chains folder(), folderFor() and open() once per process, and keyFunction() builds on
 * it. Absence travels as an empty path or a null pointer through each step, until callKey() turns
 * it into a status.
 */
#include "tovi/ToviMacPlugin.h"

#include <dlfcn.h>

#include "tovi/core/Log.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;

bool isInside(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path a = fs::weakly_canonical(file, error);
    const fs::path b = fs::weakly_canonical(folder, error);
    if (error || b.empty()) return false;
    // Compares whole path components, so /work/build-old is not inside /work/build, while the
    // folder itself counts as inside.
    auto [end, ignored] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    (void)ignored;
    return end == b.end();
}

// Only casts: the type has to match the plug-in's function of that name, as nothing checks it.
// Null stays null.
template <typename Function>
Function bound(void* symbol) {
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

fs::path ToviMacPlugin::folderFor(const fs::path& program) {
    if (isInside(program, TOVI_BUILD_DIR)) return TOVI_PLUGIN_BUILD_DIR;
    // Purely textual: /opt/x/bin/app leads through /opt/x/bin/.. to /opt/x, whether or not the
    // folders exist.
    return (program.parent_path() / ".." / TOVI_PLUGIN_INSTALL_DIR).lexically_normal();
}

fs::path ToviMacPlugin::folder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return folderFor(program);
}

const ToviMacPlugin* ToviMacPlugin::bundle() {
    // Never unloaded: callers keep function pointers and monitors of it for as long as they like.
    static const ToviMacPlugin* const plugin = [] {
        const fs::path place = folder();
        if (place.empty()) return static_cast<ToviMacPlugin*>(nullptr);
        auto loaded = open(place / fileName);
        return loaded.release();
    }();
    return plugin;
}

std::unique_ptr<ToviMacPlugin> ToviMacPlugin::open(const fs::path& file) {
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL keeps
    // the plug-in's names from serving other libraries.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, because dlerror() clears the message as it returns it.
        const char* reason = dlerror();
        Log::warning(Log::Tag::keys, std::string("key-store plug-in unavailable: ") + (reason != nullptr ? reason : file.c_str()));
        return nullptr;
    }
    return std::unique_ptr<ToviMacPlugin>(new ToviMacPlugin(handle));
}

// Function pointers taken from this object are dead afterwards.
ToviMacPlugin::~ToviMacPlugin() {
    dlclose(handle_);
}

void* ToviMacPlugin::function(const char* name) const {
    return dlsym(handle_, name);
}

ToviRemoteKeyFunction ToviMacPlugin::remoteKey() const {
    return bound<ToviRemoteKeyFunction>(function("ToviRemoteKey"));
}

ToviBindShortcutFunction ToviMacPlugin::bindShortcut() const {
    return bound<ToviBindShortcutFunction>(function("ToviBindShortcut"));
}

ToviObserveSecondaryPointerFunction ToviMacPlugin::observeSecondaryPointer() const {
    return bound<ToviObserveSecondaryPointerFunction>(function("ToviObserveSecondaryPointer"));
}

ToviRemoteKeyFunction ToviMacPlugin::keyFunction() {
    // A missing function is remembered as well, so it is not looked up again.
    static const ToviRemoteKeyFunction key = [] {
        const ToviMacPlugin* plugin = bundle();
        return plugin != nullptr ? plugin->remoteKey() : nullptr;
    }();
    return key;
}

std::int32_t ToviMacPlugin::callKey(ToviRemoteKeyFunction key, std::int32_t mode, EVP_PKEY** out) {
    return key != nullptr ? key(mode, out) : ToviKeyStatusNotAvailable;
}

}  // namespace tovi
