/*
 * Talks to the Secret Service through libsecret to find, read, delete and add the item that holds
 * the device key. open comes first, since the other calls work through service_; find then sets
 * item_, which loadSecret, secretBytes and remove rely on, while add needs only open. Calls block
 * until the service answers, and an unlock may wait for the user. GLib errors pass through
 * statusFor, so callers see only status codes. The object holds one reference each to the service
 * and the item and drops them in its destructor.
 */
#include "Keyring.h"

#include "ToviRemoteKeys.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <string_view>

namespace tovi::keystore {
namespace {

// Items match by service and account alone, whoever stored them.
const SecretSchema keySchema = {
    "app.velnor.tovi.remote.controller",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr char itemLabel[] = "Velnor Tovi Remote device key";

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct TableFree {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, TableFree>;

// Takes void* so that one deleter serves every GObject type here: the bus connection, the
// collection and the created item.
struct ObjectFree {
    void operator()(void* o) const { g_object_unref(o); }
};

struct ItemsFree {
    // Frees the list and drops the reference held by each of its elements.
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

struct ValueFree {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};

Attributes keyAttributes() {
    // find and add both use these attributes, so an added item is one that a later search matches.
    // The closing nullptr ends the variable argument list.
    return Attributes(secret_attributes_build(&keySchema, "service", keyService, "account", keyAccount, nullptr));
}

// Which failure a GLib error stands for.
std::int32_t statusFor(const GError* error) {
    // A call can fail without setting an error; that counts as a bus failure too.
    if (error == nullptr) return ToviKeyStatusBusFailure;
    if (error->domain == SECRET_ERROR) {
        return error->code == SECRET_ERROR_IS_LOCKED ? ToviKeyStatusLocked : ToviKeyStatusBusFailure;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        // These codes mean that nobody owns the service's bus name or that the bus could not start
        // its program, so there is no keyring to talk to. Other D-Bus errors say that an exchange
        // went wrong.
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return ToviKeyStatusNoKeyring;
        default:
            return ToviKeyStatusBusFailure;
        }
    }
    return ToviKeyStatusBusFailure;
}

}  // namespace

Keyring::Keyring() = default;

Keyring::~Keyring() {
    // Both stay null when open or find failed or was never called.
    if (item_ != nullptr) g_object_unref(item_);
    if (service_ != nullptr) g_object_unref(service_);
}

std::int32_t Keyring::open(bool forSecrets) {
    GError* raw = nullptr;
    // The shared session connection would end the whole process when the bus goes away.
    std::unique_ptr<GDBusConnection, ObjectFree> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    Error error(raw);
    if (!bus) return ToviKeyStatusBusFailure;
    // GLib shares one session bus connection across the process, so the setting has to be made
    // before the service below starts using it.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);

    // A private service object per call, so no state of an earlier call (a dropped session, a stale
    // lock flag) is trusted.
    const auto flags = forSecrets ? SECRET_SERVICE_OPEN_SESSION : SECRET_SERVICE_NONE;
    service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, flags, nullptr, &raw);
    error.reset(raw);
    if (service_ == nullptr) return statusFor(error.get());
    return ToviKeyStatusSuccess;
}

std::int32_t Keyring::find() {
    Attributes attributes = keyAttributes();
    GError* raw = nullptr;
    // SECRET_SEARCH_ALL asks for every match; without it the service would return just one and the
    // oldest could not be chosen. Neither unlocking nor loading is requested, so a search raises
    // no prompt and a locked item can still be found.
    Items items(secret_service_search_sync(service_, &keySchema, attributes.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    Error error(raw);
    if (error) return statusFor(error.get());
    // An empty GList is a null pointer, so no items and no error means that nothing matched.
    if (!items) return ToviKeyStatusNotFound;

    auto older = [](SecretItem* a, SecretItem* b) {
        const auto createdA = secret_item_get_created(a);
        const auto createdB = secret_item_get_created(b);
        // Creation time decides, and the object path breaks a tie, so the choice does not depend
        // on the order of the list. With times 100, 90 and 90, the first drops out and the smaller
        // path of the other two wins.
        if (createdA != createdB) return createdA < createdB;
        return std::string_view(g_dbus_proxy_get_object_path(G_DBUS_PROXY(a))) <
               std::string_view(g_dbus_proxy_get_object_path(G_DBUS_PROXY(b)));
    };
    auto* chosen = static_cast<SecretItem*>(items->data);
    for (GList* entry = items->next; entry != nullptr; entry = entry->next) {
        auto* candidate = static_cast<SecretItem*>(entry->data);
        if (older(candidate, chosen)) chosen = candidate;
    }
    // The list drops its references on return, so the chosen item needs one of its own, which the
    // destructor releases.
    item_ = SECRET_ITEM(g_object_ref(chosen));
    return ToviKeyStatusSuccess;
}

bool Keyring::unlock(void* object) {
    // A one-element list on the stack, enough for a single item or collection; it is never freed
    // as a list.
    GList objects = {object, nullptr, nullptr};
    GList* unlockedRaw = nullptr;
    GError* raw = nullptr;
    // May ask the user through the desktop's prompt; a dismissed or impossible prompt leaves it locked.
    secret_service_unlock_sync(service_, &objects, nullptr, &unlockedRaw, &raw);
    Error error(raw);
    Items unlocked(unlockedRaw);
    // The call can succeed and still unlock nothing, for instance after a dismissed prompt, so the
    // returned list must hold something as well.
    return !error && unlocked;
}

std::int32_t Keyring::loadSecret() {
    // The lock is tested before loading, so the user is asked only when the item is really locked.
    if (secret_item_get_locked(item_) && !unlock(item_)) return ToviKeyStatusLocked;
    GError* raw = nullptr;
    secret_item_load_secret_sync(item_, nullptr, &raw);
    Error error(raw);
    if (error) return statusFor(error.get());
    std::unique_ptr<SecretValue, ValueFree> value(secret_item_get_secret(item_));
    // Loading can report no error and still leave the item without a secret, so the value is
    // checked before success is claimed.
    return value ? ToviKeyStatusSuccess : ToviKeyStatusBusFailure;
}

std::span<const std::uint8_t> Keyring::secretBytes() const {
    // The item keeps the loaded secret (in the library's secure memory) until it is released.
    std::unique_ptr<SecretValue, ValueFree> value(secret_item_get_secret(item_));
    // No loaded secret gives an empty span; withSecret calls loadSecret first and stops on its
    // failure.
    if (!value) return {};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {reinterpret_cast<const std::uint8_t*>(bytes), length};
}

std::int32_t Keyring::remove() {
    GError* raw = nullptr;
    if (secret_item_delete_sync(item_, nullptr, &raw)) return ToviKeyStatusSuccess;
    Error error(raw);
    // Only a lock leads to an unlock request; any other failure is returned without a prompt.
    if (statusFor(error.get()) != ToviKeyStatusLocked) return statusFor(error.get());
    if (!unlock(item_)) return ToviKeyStatusLocked;
    if (secret_item_delete_sync(item_, nullptr, &raw)) return ToviKeyStatusSuccess;
    error.reset(raw);
    return statusFor(error.get());
}

std::int32_t Keyring::add(std::span<const std::uint8_t> secret) {
    GError* raw = nullptr;
    std::unique_ptr<SecretCollection, ObjectFree> collection(
        secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    Error error(raw);
    if (error) return statusFor(error.get());
    // No error and no collection means that the service runs but has no default keyring.
    if (!collection) return ToviKeyStatusNoKeyring;
    if (secret_collection_get_locked(collection.get()) && !unlock(collection.get())) return ToviKeyStatusLocked;

    Attributes attributes = keyAttributes();
    // The length is passed explicitly because key bytes may contain zeros, which would end a
    // string early.
    std::unique_ptr<SecretValue, ValueFree> value(
        secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                         "application/octet-stream"));
    // SECRET_ITEM_CREATE_NONE leaves an item with the same attributes in place, so two writers can
    // produce two items, which find then sorts out. The new item is not kept in item_; its
    // reference only shows that the creation succeeded.
    std::unique_ptr<SecretItem, ObjectFree> created(secret_item_create_sync(collection.get(), &keySchema,
        attributes.get(), itemLabel, value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    error.reset(raw);
    if (!created) return statusFor(error.get());
    return ToviKeyStatusSuccess;
}

}  // namespace tovi::keystore
