// The remembered password in the desktop keyring, through libsecret, with a time limit.
#include "settings/CredentialStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <functional>

#include "protocol/ck.h"

namespace quendrix {

namespace {

constexpr char kSecretsName[] = "org.freedesktop.secrets";

const SecretSchema* schema()
{
    static const SecretSchema passwordSchema = [] {
        SecretSchema schema{};
        schema.name = "net.quendrix.Terminal.Password";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"config", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &passwordSchema;
}

// The attribute that names a config file: its path as it is when that is UTF-8, which
// libsecret requires of every attribute (and which keeps the items kept so far); else a file
// URI that escapes it, as for a folder in GBK unzipped from an archive made on Windows. Such a
// path begins with "/", so the two forms never meet.
std::string configAttribute(const std::string& path)
{
    if (g_utf8_validate(path.data(), gssize(path.size()), nullptr))
        return path;
    gchar* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
    std::string uri = std::string("file://") + escaped;
    g_free(escaped);
    return uri;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The calls of one operation run on a main context of their own, so that no other part of the
// program runs meanwhile. Declared before the objects the calls make, so that it outlives them.
class PrivateContext {
public:
    PrivateContext() : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
    }
    ~PrivateContext()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;

private:
    GMainContext* m_context;
};

struct Completion {
    GAsyncResult* result = nullptr;
};

void onComplete(GObject*, GAsyncResult* result, gpointer data)
{
    auto* completion = static_cast<std::shared_ptr<Completion>*>(data);
    (*completion)->result = G_ASYNC_RESULT(g_object_ref(result));
    delete completion;
}

gboolean wakeUp(gpointer)
{
    return G_SOURCE_REMOVE;
}

using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// What happens to a call still running at its time limit.
enum class AtLimit {
    cancel,
    // Left to end on its own, unseen. gnome-keyring aborts when an unlock prompt that is on
    // screen is dismissed, so a prompt is never withdrawn: the user closes it.
    leave,
};

// Runs one asynchronous call on the thread's private context until it ends or its time limit
// passes. Returns the result (the caller unrefs it), or null when the call did not end in time
// (for a cancelled call: not even a second after being cancelled).
GAsyncResult* runLimited(const Start& start, std::chrono::milliseconds limit,
                         AtLimit atLimit = AtLimit::cancel)
{
    GMainContext* context = g_main_context_get_thread_default();
    GCancellable* cancellable = g_cancellable_new();
    auto completion = std::make_shared<Completion>();
    start(cancellable, onComplete, new std::shared_ptr<Completion>(completion));

    const gint64 deadline = g_get_monotonic_time() + gint64(limit.count()) * 1000;
    const gint64 giveUp = atLimit == AtLimit::cancel ? deadline + G_USEC_PER_SEC : deadline;
    while (!completion->result) {
        const gint64 now = g_get_monotonic_time();
        if (now >= giveUp)
            break;
        if (now >= deadline)
            g_cancellable_cancel(cancellable);
        GSource* tick = g_timeout_source_new(100);
        g_source_set_callback(tick, wakeUp, nullptr, nullptr);
        g_source_attach(tick, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    g_object_unref(cancellable);
    return completion->result;
}

// Only an address that exists already: GLib would otherwise try to launch a bus.
bool sessionBusKnown()
{
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat socket {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 &&
           S_ISSOCK(socket.st_mode);
}

// The session bus when a Secret Service runs on it now, else null.
GDBusConnection* busWithSecretService()
{
    if (!sessionBusKnown())
        return nullptr;
    PrivateContext calls;
    GAsyncResult* result =
        runLimited([](GCancellable* cancellable, GAsyncReadyCallback done,
                      gpointer data) { g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data); },
                   CredentialStore::kBusTimeout);
    if (!result)
        return nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    g_object_unref(result);
    if (!bus)
        return nullptr;
    // The bus ending must not end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Asked, not activated: a keyring started for us would want to prompt for a password.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, int(CredentialStore::kBusTimeout.count()), nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    if (!owned) {
        g_object_unref(bus);
        return nullptr;
    }
    return bus;
}

// The Secret Service with a session open for passing secrets. Its objects belong to the
// private context current now.
Ref<SecretService> openService()
{
    GAsyncResult* result = runLimited(
        [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                cancellable, done, data);
        },
        CredentialStore::kOperationTimeout);
    if (!result)
        return nullptr;
    Ref<SecretService> service(secret_service_open_finish(result, nullptr));
    g_object_unref(result);
    return service;
}

// True once the collection or item is unlocked; the desktop asks the user for the keyring's
// password meanwhile. False when the user dismissed the prompt or did not answer in time.
bool unlock(SecretService* service, gpointer object)
{
    GList objects{object, nullptr, nullptr};
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_unlock(service, &objects, cancellable, done, data);
        },
        CredentialStore::kUnlockTimeout, AtLimit::leave);
    if (!result)
        return false;
    const gint unlocked = secret_service_unlock_finish(service, result, nullptr, nullptr);
    g_object_unref(result);
    return unlocked > 0;
}

// The collection new passwords go to, unlocked; made when there is none, as the desktop asks
// for the new keyring's password. Null when the keyring did not answer or the user refused.
Ref<SecretCollection> unlockedDefaultCollection(SecretService* service)
{
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                        cancellable, done, data);
        },
        CredentialStore::kOperationTimeout);
    if (!result)
        return nullptr;
    GError* error = nullptr;
    Ref<SecretCollection> collection(secret_collection_for_alias_finish(result, &error));
    g_object_unref(result);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    if (!collection) {
        result = runLimited(
            [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                secret_collection_create(service, "Default keyring", SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_CREATE_NONE, cancellable, done, data);
            },
            CredentialStore::kUnlockTimeout, AtLimit::leave);
        if (!result)
            return nullptr;
        collection.reset(secret_collection_create_finish(result, nullptr));
        g_object_unref(result);
        return collection;
    }
    if (secret_collection_get_locked(collection.get()) && !unlock(service, collection.get()))
        return nullptr;
    return collection;
}

// False when the keyring did not answer.
bool clearWith(SecretService* service, const std::string& configFile)
{
    const Attributes attributes(
        secret_attributes_build(schema(), "config", configAttribute(configFile).c_str(), nullptr));
    // A call without them would never end, only run out its time.
    if (!attributes)
        return false;
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_clear(service, schema(), attributes.get(), cancellable, done, data);
        },
        CredentialStore::kOperationTimeout);
    if (!result)
        return false;
    GError* error = nullptr;
    secret_service_clear_finish(service, result, &error);
    g_object_unref(result);
    const bool answered = error == nullptr;
    g_clear_error(&error);
    return answered;
}

}  // namespace

std::unique_ptr<CredentialStore> CredentialStore::open()
{
    GDBusConnection* bus = busWithSecretService();
    if (!bus)
        return nullptr;
    return std::unique_ptr<CredentialStore>(new CredentialStore(bus));
}

CredentialStore::~CredentialStore()
{
    g_object_unref(m_bus);
}

// The collection is unlocked before anything is removed, so that a prompt the user dismisses
// leaves the keyring as it was.
bool CredentialStore::store(const std::string& configFile, const std::string& user,
                            const std::string& password)
{
    // Refused ones (text that is not UTF-8) are found before the keyring is asked anything:
    // a call without them would never end, only run out its time.
    const Attributes attributes(secret_attributes_build(
        schema(), "config", configAttribute(configFile).c_str(), "user", user.c_str(), nullptr));
    if (!attributes)
        return false;
    PrivateContext calls;
    const Ref<SecretService> service = openService();
    if (!service)
        return false;
    const Ref<SecretCollection> collection = unlockedDefaultCollection(service.get());
    if (!collection)
        return false;
    clearWith(service.get(), configFile);

    const std::string label = std::string(kAppTitle) + " (" + user + ")";
    SecretValue* value = secret_value_new(password.c_str(), -1, "text/plain");
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_item_create(collection.get(), schema(), attributes.get(), label.c_str(), value,
                               SECRET_ITEM_CREATE_REPLACE, cancellable, done, data);
        },
        kOperationTimeout);
    secret_value_unref(value);
    if (!result)
        return false;
    const Ref<SecretItem> item(secret_item_create_finish(result, nullptr));
    g_object_unref(result);
    return item != nullptr;
}

std::optional<std::string> CredentialStore::lookup(const std::string& configFile,
                                                   const std::string& user)
{
    const Attributes attributes(secret_attributes_build(
        schema(), "config", configAttribute(configFile).c_str(), "user", user.c_str(), nullptr));
    if (!attributes)
        return std::nullopt;
    PrivateContext calls;
    const Ref<SecretService> service = openService();
    if (!service)
        return std::nullopt;
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_search(service.get(), schema(), attributes.get(), SECRET_SEARCH_NONE,
                                  cancellable, done, data);
        },
        kOperationTimeout);
    if (!result)
        return std::nullopt;
    GList* found = secret_service_search_finish(service.get(), result, nullptr);
    g_object_unref(result);
    // The search gives an unlocked item before a locked one.
    const Ref<SecretItem> item(found ? SECRET_ITEM(g_object_ref(found->data)) : nullptr);
    g_list_free_full(found, g_object_unref);
    if (!item)
        return std::nullopt;
    if (secret_item_get_locked(item.get()) && !unlock(service.get(), item.get()))
        return std::nullopt;

    result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_item_load_secret(item.get(), cancellable, done, data);
        },
        kOperationTimeout);
    if (!result)
        return std::nullopt;
    const gboolean loaded = secret_item_load_secret_finish(item.get(), result, nullptr);
    g_object_unref(result);
    SecretValue* value = loaded ? secret_item_get_secret(item.get()) : nullptr;
    if (!value)
        return std::nullopt;
    const gchar* text = secret_value_get_text(value);
    std::optional<std::string> password;
    if (text)
        password = text;
    secret_value_unref(value);
    return password;
}

bool CredentialStore::clear(const std::string& configFile)
{
    PrivateContext calls;
    const Ref<SecretService> service = openService();
    return service && clearWith(service.get(), configFile);
}

}  // namespace quendrix
