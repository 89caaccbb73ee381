/*
 * Plants, reads back, locks and deletes secret items through libsecret under one fixed service and
 * account pair. Each public function opens its own connection with service(). attributes() builds
 * the table used both for adding and for searching, so what addDeviceKeyItem stores is found again
 * by deviceKeyItems and removeDeviceKeyItems. Failures go to GoogleTest, and a fatal assertion
 * here returns only from the helper while the calling test carries on.
 */
#include "TestKeyring.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace tovi::testing {
namespace {

// Without the DONT_MATCH_NAME flag libsecret would add this schema's own name to the lookup, and
// items stored under another schema or none would be missed.
const SecretSchema anySchema = {
    "any", SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct Unref {
    void operator()(void* o) const { g_object_unref(o); }
};

std::unique_ptr<SecretService, Unref> service() {
    GError* error = nullptr;
    std::unique_ptr<SecretService, Unref> s(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    // EXPECT, because ASSERT macros compile only in functions returning void; callers test the
    // returned pointer instead.
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    return s;
}

GHashTable* attributes(const char* schema) {
    // The table releases its keys and values with g_free, so literals must go in as g_strdup
    // copies.
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup("app.velnor.tovi.remote.controller"));
    g_hash_table_insert(table, g_strdup("account"), g_strdup("p256-identity"));
    if (schema != nullptr) g_hash_table_insert(table, g_strdup("xdg:schema"), g_strdup(schema));
    return table;
}

// The caller owns the list and a reference to each item. A null list means no match or a failed
// search, and only the failure is reported.
GList* search(SecretService* s, SecretSearchFlags flags) {
    GHashTable* table = attributes(nullptr);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(s, &anySchema, table, flags, nullptr, &error);
    g_hash_table_unref(table);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    return items;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> deviceKeyItems() {
    auto s = service();
    if (!s) return {};
    // ALL lifts the limit of one match, UNLOCK also asks for locked items to be opened, and
    // LOAD_SECRETS fetches the values that secret_item_get_secret returns below.
    GList* items = search(s.get(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> found;
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        std::vector<std::uint8_t> bytes;
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            bytes.assign(data, data + length);
            secret_value_unref(value);
        }
        // An item whose secret did not load still counts, with empty bytes.
        found.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), std::move(bytes));
    }
    g_list_free_full(items, g_object_unref);
    // Item paths count up in the order the items were made.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Shorter paths sort first because plain text order would put a path ending in /10 before
        // one ending in /9.
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    std::vector<std::vector<std::uint8_t>> secrets;
    for (auto& f : found) secrets.push_back(std::move(f.second));
    return secrets;
}

void addDeviceKeyItem(const std::vector<std::uint8_t>& secret, const char* schema) {
    auto s = service();
    ASSERT_TRUE(s);
    GError* error = nullptr;
    std::unique_ptr<SecretCollection, Unref> collection(secret_collection_for_alias_sync(
        s.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    ASSERT_TRUE(collection) << (error ? error->message : "no default keyring");
    GHashTable* table = attributes(schema);
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                          static_cast<gssize>(secret.size()), "application/octet-stream");
    // CREATE_NONE does not replace an item with equal attributes, so repeated calls add
    // duplicates. The null schema leaves xdg:schema as the table has it.
    SecretItem* item = secret_item_create_sync(collection.get(), nullptr, table, "someone else's item", value,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(table);
    ASSERT_NE(item, nullptr) << (error ? error->message : "");
    g_object_unref(item);
}

void lockKeyrings() {
    auto s = service();
    ASSERT_TRUE(s);
    GError* error = nullptr;
    // secret_service_get_collections returns only what has been loaded, and the connection was
    // opened without loading collections.
    ASSERT_TRUE(secret_service_load_collections_sync(s.get(), nullptr, &error));
    GList* collections = secret_service_get_collections(s.get());
    secret_service_lock_sync(s.get(), collections, nullptr, nullptr, &error);
    // Freed before the assertion, which would return early and leak the list.
    g_list_free_full(collections, g_object_unref);
    ASSERT_EQ(error, nullptr) << error->message;
}

void removeDeviceKeyItems() {
    auto s = service();
    ASSERT_TRUE(s);
    GList* items = search(s.get(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
        GError* error = nullptr;
        EXPECT_TRUE(secret_item_delete_sync(SECRET_ITEM(entry->data), nullptr, &error));
        if (error) g_error_free(error);
    }
    g_list_free_full(items, g_object_unref);
}

}  // namespace tovi::testing
