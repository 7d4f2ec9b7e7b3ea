/*
 * Keeps a password in the desktop Secret Service under two string attributes, the config file and
 * the user. open() yields a store only when a session bus is already known and a Secret Service
 * owns its name there, without starting either. Each operation starts a libsecret call through
 * runLimited, which spins a private main context until the callback fires, cancels the call at its
 * time limit and abandons it one second later. store clears the config file's entries before
 * writing, so each config file keeps a single password.
 */
#include "settings/CredentialStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <functional>

#include "protocol/ck.h"

namespace quendrix {

namespace {

// Checked with NameHasOwner below rather than called, so nothing is activated on the bus.
constexpr char secretsName[] = "org.freedesktop.secrets";

// Built once on first use; the attribute slots left zeroed end the attribute list that libsecret
// reads.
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

// The callback holds its own shared_ptr copy, so this stays alive even if the call completes after
// runLimited has returned.
struct Completion {
    GAsyncResult* result = nullptr;
};

// GLib's reference to the result lasts only for the callback, hence the extra ref; deleting the
// heap copy matches the one new in runLimited.
void onComplete(GObject*, GAsyncResult* result, gpointer data)
{
    auto* completion = static_cast<std::shared_ptr<Completion>*>(data);
    (*completion)->result = G_ASYNC_RESULT(g_object_ref(result));
    delete completion;
}

// Does nothing but remove itself; its only use is to make a blocking iteration return so the loop
// can check the clock.
gboolean wakeUp(gpointer)
{
    return G_SOURCE_REMOVE;
}

using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs one asynchronous call on a private main context, so that no other part of the program
// runs meanwhile, and cancels it at the time limit. Returns the result (the caller unrefs it),
// or null when the call did not even end after being cancelled.
GAsyncResult* runLimited(const Start& start, std::chrono::milliseconds limit)
{
    // GIO dispatches an async call's callback on the thread-default context in force when it
    // starts, so only this call's sources run in the loop below.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    auto completion = std::make_shared<Completion>();
    start(cancellable, onComplete, new std::shared_ptr<Completion>(completion));

    // For a 5000 ms limit the deadline is now plus 5,000,000 µs and the give-up point a further
    // 1,000,000 µs.
    const gint64 deadline = g_get_monotonic_time() + gint64(limit.count()) * 1000;
    const gint64 giveUp = deadline + G_USEC_PER_SEC;
    // Before the deadline it only waits; between the deadline and giving up each pass cancels
    // again, which GLib ignores after the first; past that it leaves with no result.
    while (!completion->result) {
        const gint64 now = g_get_monotonic_time();
        if (now >= giveUp)
            break;
        if (now >= deadline)
            g_cancellable_cancel(cancellable);
        // A fresh 100 ms source each pass bounds how long one iteration can block.
        GSource* tick = g_timeout_source_new(100);
        g_source_set_callback(tick, wakeUp, nullptr, nullptr);
        g_source_attach(tick, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    // Null on give-up; otherwise the caller owns the reference taken in onComplete.
    return completion->result;
}

// Only an address that exists already: GLib would otherwise try to launch a bus.
bool sessionBusKnown()
{
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    // With no address set, a socket named bus in the runtime directory counts as a running bus,
    // for example /run/user/1000/bus.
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
    GAsyncResult* result =
        runLimited([](GCancellable* cancellable, GAsyncReadyCallback done,
                      gpointer data) { g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data); },
                   CredentialStore::busTimeout);
    // Null when connecting had not finished even a second after cancelling.
    if (!result)
        return nullptr;
    // The error is dropped: any failure just means no store.
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    g_object_unref(result);
    if (!bus)
        return nullptr;
    // The bus ending must not end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Asked, not activated: a keyring started for us would want to prompt for a password.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", secretsName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, int(CredentialStore::busTimeout.count()), nullptr, nullptr);
    // Stays FALSE when the call fails or times out, so that case is treated as no service.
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

}  // namespace

// Null when no Secret Service is reachable now; otherwise the store takes the bus reference,
// released in the destructor.
std::unique_ptr<CredentialStore> CredentialStore::open()
{
    GDBusConnection* bus = busWithSecretService();
    if (!bus)
        return nullptr;
    return std::unique_ptr<CredentialStore>(new CredentialStore(bus));
}

CredentialStore::~CredentialStore()
{
    secret_service_disconnect();
    g_object_unref(m_bus);
}

// Clearing first also removes another user's entry for the same file; its failure is ignored. The
// label reads appTitle followed by the user in brackets. Returns false on timeout or any libsecret
// error.
bool CredentialStore::store(const std::string& configFile, const std::string& user,
                            const std::string& password)
{
    clear(configFile);
    const std::string label = std::string(appTitle) + " (" + user + ")";
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  password.c_str(), cancellable, done, data, "config",
                                  configFile.c_str(), "user", user.c_str(), nullptr);
        },
        operationTimeout);
    if (!result)
        return false;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_finish(result, &error);
    g_object_unref(result);
    g_clear_error(&error);
    return stored;
}

// Matches both attributes; nullopt stands alike for timeout, error and no matching item.
std::optional<std::string> CredentialStore::lookup(const std::string& configFile,
                                                   const std::string& user)
{
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_lookup(schema(), cancellable, done, data, "config", configFile.c_str(),
                                   "user", user.c_str(), nullptr);
        },
        operationTimeout);
    if (!result)
        return std::nullopt;
    GError* error = nullptr;
    gchar* password = secret_password_lookup_finish(result, &error);
    g_object_unref(result);
    g_clear_error(&error);
    if (!password)
        return std::nullopt;
    // secret_password_free wipes the memory before freeing it, so only the std::string copy
    // remains.
    std::string found = password;
    secret_password_free(password);
    return found;
}

// Matches only the config attribute, so entries of every user for that file go. True means the
// service answered without error, even when nothing matched.
bool CredentialStore::clear(const std::string& configFile)
{
    GAsyncResult* result = runLimited(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_clear(schema(), cancellable, done, data, "config", configFile.c_str(),
                                  nullptr);
        },
        operationTimeout);
    if (!result)
        return false;
    GError* error = nullptr;
    secret_password_clear_finish(result, &error);
    g_object_unref(result);
    const bool answered = error == nullptr;
    g_clear_error(&error);
    return answered;
}

}  // namespace quendrix
