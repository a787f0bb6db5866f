/*
 * Keeps secrets as items of the desktop's Secret Service through libsecret's blocking calls, and
 * turns its GError results into Status values. Each operation on the store takes one process-wide
 * mutex, connects, builds an attribute table from service and account, and makes its request with
 * the lock still held. Adding and updating share a path that looks the item up before storing;
 * saving stores straight away. A lookup that finds nothing succeeds with no value, which keeps
 * absence apart from failure.
 */
#include "platform/keychain.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::keychain {
namespace {

// Our items: a schema of their own with the two attributes that name them.
const SecretSchema* schema() {
  static const SecretSchema instance = [] {
    SecretSchema s;
    // The zeroed tail ends the attribute list: libsecret reads attributes up to the first null
    // name, here the third slot. Without it the walk would run into indeterminate memory.
    std::memset(&s, 0, sizeof s);
    s.name = "org.camclient.GenericPassword";
    // With no flags set the schema's name is matched too, so changing that name would hide the
    // items already stored.
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &instance;
}

// One call at a time: add() and update() check, then store, and must not
// interleave with another call of this process.
std::mutex& callMutex() {
  // Not recursive: the public functions lock it once, and the helpers they call run with it held
  // and must not lock it again.
  static std::mutex mutex;
  return mutex;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

// SecretValue has its own reference count and is not a GObject, so it needs this deleter rather
// than ObjectUnref.
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;

// Attribute table pointing into the caller's strings (owned elsewhere).
class Attributes {
 public:
  // Copies both views, since the table needs null-terminated strings and a view may lack the
  // terminator. The table has no free functions and holds raw pointers into the copies, so this
  // object must stay in place while the table is used. Without an account, the table matches every
  // account of the service.
  Attributes(std::string_view service, std::optional<std::string_view> account)
      : service_(service), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_.get(), const_cast<char*>("service"), service_.data());
    if (account) {
      account_ = std::string(*account);
      g_hash_table_insert(table_.get(), const_cast<char*>("account"), account_.data());
    }
  }
  GHashTable* get() const { return table_.get(); }

 private:
  std::string service_;
  std::string account_;
  TablePtr table_;
};

// Tells a service that cannot be reached from one that answered with a refusal: a D-Bus
// access-denied error, for instance, gives false and ends up as Error::Failed.
bool unreachable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;  // no bus, socket refused
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_FAILED:
      return true;
    default:
      return false;
  }
}

Status failure(const GError* error, std::string_view what) {
  const std::string detail = error && error->message ? error->message : "unknown error";
  // A missing error counts as no service; testing it first also keeps unreachable() from
  // dereferencing null.
  if (!error || unreachable(error)) {
    return {Error::NoService,
            "no secret service is available (" + detail + "); the secret was not stored anywhere"};
  }
  return {Error::Failed, std::string(what) + " failed: " + detail};
}

Result<ServicePtr> connect() {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!service) return {failure(error.get(), "connecting"), nullptr};
  return {{}, ServicePtr(service)};
}

Result<std::optional<std::string>> lookup(SecretService* service, std::string_view name,
                                          std::string_view account) {
  Attributes attributes(name, account);
  GError* raw = nullptr;
  ValuePtr value(secret_service_lookup_sync(service, schema(), attributes.get(), nullptr, &raw));
  ErrorPtr error(raw);
  // A null value alone is ambiguous, so the error is tested first; null without an error means
  // there is no such item.
  if (error) return {failure(error.get(), "reading the item"), std::nullopt};
  if (!value) return {{}, std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return {{}, std::string(bytes, length)};
}

Status store(SecretService* service, std::string_view name, std::string_view account,
             std::string_view secret) {
  Attributes attributes(name, account);
  // An empty view may carry a null data pointer; the literal gives the C calls a valid address
  // with length 0.
  const char* bytes = secret.empty() ? "" : secret.data();
  const auto length = static_cast<gssize>(secret.size());
  // Validation with a length rejects null bytes, so the three bytes 'a', 0, 'b' are stored as
  // application/octet-stream, while ordinary UTF-8 text becomes text/plain.
  const char* contentType =
      g_utf8_validate(bytes, length, nullptr) ? "text/plain" : "application/octet-stream";
  ValuePtr value(secret_value_new(bytes, length, contentType));
  const std::string label = std::string(name) + " / " + std::string(account);
  GError* raw = nullptr;
  const gboolean stored =
      secret_service_store_sync(service, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                label.c_str(), value.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (!stored) return failure(error.get(), "storing the item");
  return {};
}

Status notFound() { return {Error::NotFound, "no such item in the secret store"}; }

// add() and update(): store only when the item's presence is as expected.
Status storeChecked(std::string_view service, std::string_view account, std::string_view secret,
                    bool mustExist) {
  std::lock_guard lock(callMutex());
  auto connection = connect();
  if (!connection) return connection.status;
  auto existing = lookup(connection.value.get(), service, account);
  if (!existing) return existing.status;
  // With the item present, add() stops here and update() goes on; with it absent, the next line
  // does the reverse.
  if (existing.value && !mustExist) return {Error::AlreadyExists, "the item exists already"};
  if (!existing.value && mustExist) return notFound();
  // Storing under the same attributes replaces an item's secret.
  return store(connection.value.get(), service, account, secret);
}

}  // namespace

std::string_view errorName(Error error) {
  switch (error) {
    case Error::None:
      return "none";
    case Error::NotFound:
      return "not found";
    case Error::AlreadyExists:
      return "already exists";
    case Error::NoService:
      return "no secret service";
    case Error::Failed:
      return "failed";
  }
  return "?";
}

Status add(std::string_view service, std::string_view account, std::string_view secret) {
  return storeChecked(service, account, secret, /*mustExist=*/false);
}

Status update(std::string_view service, std::string_view account, std::string_view secret) {
  return storeChecked(service, account, secret, /*mustExist=*/true);
}

Status save(std::string_view service, std::string_view account, std::string_view secret) {
  std::lock_guard lock(callMutex());
  auto connection = connect();
  if (!connection) return connection.status;
  return store(connection.value.get(), service, account, secret);
}

Result<std::string> read(std::string_view service, std::string_view account) {
  std::lock_guard lock(callMutex());
  auto connection = connect();
  if (!connection) return {connection.status, {}};
  auto found = lookup(connection.value.get(), service, account);
  if (!found) return {found.status, {}};
  if (!found.value) return {notFound(), {}};
  return {{}, std::move(*found.value)};
}

Status remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(callMutex());
  auto connection = connect();
  if (!connection) return connection.status;
  Attributes attributes(service, account);
  GError* raw = nullptr;
  const gboolean removed =
      secret_service_clear_sync(connection.value.get(), schema(), attributes.get(), nullptr, &raw);
  ErrorPtr error(raw);
  // False comes back both on failure and when nothing matched; the error tells them apart.
  if (error) return failure(error.get(), "removing the item");
  if (!removed) return notFound();
  return {};
}

Result<std::vector<std::string>> accounts(std::string_view service) {
  std::lock_guard lock(callMutex());
  auto connection = connect();
  if (!connection) return {connection.status, {}};
  Attributes attributes(service, std::nullopt);
  GError* raw = nullptr;
  // Without SECRET_SEARCH_ALL just the first match would come back.
  GList* items = secret_service_search_sync(connection.value.get(), schema(), attributes.get(),
                                            SECRET_SEARCH_ALL, nullptr, &raw);
  ErrorPtr error(raw);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return {failure(error.get(), "listing the items"), {}};
  }
  std::vector<std::string> names;
  for (GList* node = items; node; node = node->next) {
    // The returned table is owned here and released each round, so the name is copied out of it
    // first.
    TablePtr found(secret_item_get_attributes(SECRET_ITEM(node->data)));
    const auto* account = static_cast<const char*>(g_hash_table_lookup(found.get(), "account"));
    if (account) names.emplace_back(account);
  }
  g_list_free_full(items, g_object_unref);
  // Sorting comes first because unique() drops only adjacent repeats: b, a, b becomes a, b, b and
  // then a, b.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return {{}, std::move(names)};
}

}  // namespace platform::keychain
