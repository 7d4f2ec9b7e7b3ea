// The desktop keyring (a Secret Service, through libsecret), where the remembered password
// is kept when one runs. An item belongs to a config file and a user name, both plain
// attributes (the file's path escaped when it is not UTF-8); the password is only ever the
// secret.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

struct _GDBusConnection;

namespace quendrix {

class CredentialStore {
public:
    // How long the bus and each call to the keyring may take before they count as absent.
    static constexpr std::chrono::milliseconds kBusTimeout{1000};
    static constexpr std::chrono::milliseconds kOperationTimeout{5000};
    // How long the user may take to type the keyring's password when the desktop asks for it
    // to unlock the keyring; after that the keyring counts as refused.
    static constexpr std::chrono::milliseconds kUnlockTimeout{120000};

    // A store when a Secret Service runs on the session bus now, else nullptr. Starts neither
    // a bus nor a keyring daemon.
    static std::unique_ptr<CredentialStore> open();
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // Keeps the password for this config file and user, in place of whatever the file had
    // before. False when the keyring did not take it; when the user refused to unlock it, it
    // is left as it was.
    bool store(const std::string& configFile, const std::string& user, const std::string& password);
    // Nothing when nothing is kept for them, the keyring did not answer or the user refused
    // to unlock it.
    std::optional<std::string> lookup(const std::string& configFile, const std::string& user);
    // False when the keyring did not answer.
    bool clear(const std::string& configFile);

private:
    explicit CredentialStore(_GDBusConnection* bus) : m_bus(bus) {}

    // Held so that libsecret shares this connection and its settings.
    _GDBusConnection* m_bus;
};

}  // namespace quendrix
