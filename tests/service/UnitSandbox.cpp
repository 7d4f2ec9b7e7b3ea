// unit_sandbox: runs a program as the package's systemd unit would, where no systemd runs as
// the first process (the tests' machines). Run as root:
//
//   unit_sandbox UNIT-FILE UID WRITABLE-FOLDER [Key=Value...] -- PROGRAM ARGS...
//
// It reads the [Service] section of UNIT-FILE, then each Key=Value as a drop-in would add it,
// and applies what decides who the program is and what it may ask of the kernel:
// PrivateUsers= (a user namespace where only root and UID map to themselves), the user of its
// own (UID, as DynamicUser= picks one, no supplementary groups), CapabilityBoundingSet= (empty
// only), NoNewPrivileges=, LimitNOFILE=, UMask=, ProtectSystem=strict (every mount read-only
// but WRITABLE-FOLDER, the StateDirectory= stand-in), ProtectProc= and ProcSubset= (a /proc
// of its own), RestrictAddressFamilies= and SystemCallFilter= (seccomp, with the system call
// groups as this machine's systemd-analyze lists them, and systemd's default action: the
// process is killed). Every other line is left out: none of them changes how the program sees
// a peer's socket or what it may ask of the kernel's socket diagnostics.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/mount.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::cerr << "unit_sandbox: " << what << (errno ? std::string(": ") + std::strerror(errno) : "")
              << '\n';
    std::exit(127);
}

void check(bool ok, const std::string& what)
{
    if (!ok)
        fail(what);
    errno = 0;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

bool yes(const std::string& value)
{
    return value == "yes" || value == "true" || value == "on" || value == "1";
}

// A list setting as systemd merges its assignments: the first one's "~" makes it a deny list,
// later ones of the same kind add, of the other kind take away, an empty one starts afresh.
struct NameList {
    bool used = false;
    bool deny = false;
    std::set<std::string> names;

    void assign(const std::string& value, const std::function<std::set<std::string>(const std::string&)>& expand,
                const std::set<std::string>& impliedByAllowing = {})
    {
        if (words(value).empty()) {
            *this = NameList{};
            return;
        }
        bool inverted = value[0] == '~';
        auto items = words(inverted ? value.substr(1) : value);
        if (!used) {
            used = true;
            deny = inverted;
            if (!deny)
                names = impliedByAllowing;
        }
        for (const auto& item : items)
            for (const auto& name : expand(item)) {
                if (inverted == deny)
                    names.insert(name);
                else
                    names.erase(name);
            }
    }
};

// The system call groups (@system-service and the like) as this machine's systemd knows them.
class SyscallGroups {
public:
    SyscallGroups()
    {
        FILE* out = ::popen("systemd-analyze syscall-filter --no-pager 2>/dev/null", "r");
        check(out != nullptr, "cannot run systemd-analyze");
        std::string group;
        char line[512];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            if (text.empty()) {
                group.clear();
            } else if (text[0] == '@') {
                group = text;
            } else if (!group.empty() && text[0] == ' ') {
                auto item = words(text)[0];
                if (item[0] != '#')
                    m_groups[group].push_back(item);
            }
        }
        check(::pclose(out) == 0 && m_groups.count("@system-service"),
              "systemd-analyze listed no system call groups");
    }

    std::set<std::string> expand(const std::string& item) const
    {
        std::set<std::string> all;
        expandInto(item, all);
        return all;
    }

private:
    void expandInto(const std::string& item, std::set<std::string>& all) const
    {
        if (item[0] != '@') {
            all.insert(item);
            return;
        }
        auto found = m_groups.find(item);
        check(found != m_groups.end(), "unknown system call group " + item);
        for (const auto& member : found->second)
            expandInto(member, all);
    }

    std::map<std::string, std::vector<std::string>> m_groups;
};

struct Settings {
    bool privateUsers = false;
    bool noNewPrivileges = false;
    bool dropBoundingSet = false;
    bool readOnlySystem = false;
    std::string protectProc, procSubset;
    rlim_t openFiles = 0;
    mode_t umask = 022;
    NameList families, syscalls;
};

const std::map<std::string, int> kFamilies = {
    {"AF_UNIX", AF_UNIX}, {"AF_INET", AF_INET}, {"AF_INET6", AF_INET6},
    {"AF_NETLINK", AF_NETLINK}, {"AF_PACKET", AF_PACKET},
};

void apply(Settings& settings, const std::string& key, const std::string& value,
           const SyscallGroups& groups)
{
    if (key == "PrivateUsers") {
        settings.privateUsers = yes(value);
    } else if (key == "NoNewPrivileges") {
        settings.noNewPrivileges = yes(value);
    } else if (key == "CapabilityBoundingSet") {
        check(words(value).empty(), "only an empty CapabilityBoundingSet= is reproduced");
        settings.dropBoundingSet = true;
    } else if (key == "ProtectSystem") {
        check(value == "strict" || value == "no", "only ProtectSystem=strict is reproduced");
        settings.readOnlySystem = value == "strict";
    } else if (key == "ProtectProc") {
        settings.protectProc = value;
    } else if (key == "ProcSubset") {
        settings.procSubset = value;
    } else if (key == "LimitNOFILE") {
        settings.openFiles = std::stoul(value);  // the soft limit, as the service reads it
    } else if (key == "UMask") {
        settings.umask = static_cast<mode_t>(std::stoul(value, nullptr, 8));
    } else if (key == "RestrictAddressFamilies") {
        settings.families.assign(value, [](const std::string& name) {
            check(kFamilies.count(name) != 0, "unknown address family " + name);
            return std::set<std::string>{name};
        });
    } else if (key == "SystemCallFilter") {
        // systemd lets every allow list have @default (execve, exit, time and the like).
        auto expand = [&groups](const std::string& item) { return groups.expand(item); };
        settings.syscalls.assign(value, expand, groups.expand("@default"));
    }
}

Settings read(const std::string& unitFile, const std::vector<std::string>& dropIn)
{
    SyscallGroups groups;
    Settings settings;
    std::ifstream in(unitFile);
    check(in.good(), "cannot read " + unitFile);
    std::vector<std::string> lines;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (section == "[Service]" && !line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    lines.insert(lines.end(), dropIn.begin(), dropIn.end());
    for (const auto& line : lines) {
        auto at = line.find('=');
        if (at != std::string::npos)
            apply(settings, line.substr(0, at), line.substr(at + 1), groups);
    }
    return settings;
}

void mountAsTheUnit(const Settings& settings, const std::string& writable)
{
    if (!settings.readOnlySystem && settings.protectProc.empty() && settings.procSubset.empty())
        return;
    check(::unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)");
    check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
    if (settings.readOnlySystem) {
        check(::mount(writable.c_str(), writable.c_str(), nullptr, MS_BIND, nullptr) == 0,
              "bind " + writable);
        mount_attr readOnly{};
        readOnly.attr_set = MOUNT_ATTR_RDONLY;
        check(::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &readOnly, sizeof readOnly) == 0,
              "read-only mounts");
        mount_attr readWrite{};
        readWrite.attr_clr = MOUNT_ATTR_RDONLY;
        check(::syscall(SYS_mount_setattr, AT_FDCWD, writable.c_str(), 0, &readWrite, sizeof readWrite) == 0,
              "writable " + writable);
    }
    std::string options;
    if (!settings.protectProc.empty() && settings.protectProc != "default")
        options = "hidepid=" + settings.protectProc;
    if (settings.procSubset == "pid")
        options += std::string(options.empty() ? "" : ",") + "subset=pid";
    if (!options.empty())
        check(::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0,
              "mount /proc with " + options);
}

// systemd's PrivateUsers=: root and the unit's user map to themselves, every other user to
// the overflow user. The map is written from outside, by a child left in the first namespace.
void enterPrivateUsers(uid_t uid)
{
    int go[2];
    check(::pipe(go) == 0, "pipe");
    pid_t parent = ::getpid();
    pid_t mapper = ::fork();
    check(mapper >= 0, "fork");
    if (mapper == 0) {
        ::close(go[1]);
        char byte;
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(1);
        auto map = "0 0 1\n" + std::to_string(uid) + ' ' + std::to_string(uid) + " 1\n";
        for (const char* file : {"uid_map", "gid_map"}) {
            std::ofstream out("/proc/" + std::to_string(parent) + "/" + file);
            out << map << std::flush;
            if (!out)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(go[0]);
    check(::unshare(CLONE_NEWUSER) == 0, "unshare(CLONE_NEWUSER)");
    check(::write(go[1], "x", 1) == 1, "pipe");
    int status = 0;
    check(::waitpid(mapper, &status, 0) == mapper && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "writing the user namespace's map");
    ::close(go[1]);
}

void restrictSyscalls(const Settings& settings)
{
    if (settings.families.used) {
        // As systemd: a socket of a family not allowed fails with EAFNOSUPPORT.
        scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
        check(filter != nullptr, "seccomp_init");
        std::set<int> listed;
        for (const auto& name : settings.families.names)
            listed.insert(kFamilies.at(name));
        for (int family = 0; family < AF_MAX; ++family) {
            bool allowed = settings.families.deny ? !listed.count(family) : listed.count(family) != 0;
            if (!allowed)
                check(::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1,
                                         SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(family))) == 0,
                      "seccomp_rule_add (socket)");
        }
        check(::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1,
                                 SCMP_A0(SCMP_CMP_GE, static_cast<scmp_datum_t>(AF_MAX))) == 0,
              "seccomp_rule_add (socket)");
        check(::seccomp_load(filter) == 0, "seccomp_load (address families)");
        ::seccomp_release(filter);
    }
    // Last: loading another filter needs seccomp(), which the list need not allow.
    if (settings.syscalls.used) {
        scmp_filter_ctx filter =
            ::seccomp_init(settings.syscalls.deny ? SCMP_ACT_ALLOW : SCMP_ACT_KILL_PROCESS);
        check(filter != nullptr, "seccomp_init");
        for (const auto& name : settings.syscalls.names) {
            int number = ::seccomp_syscall_resolve_name(name.c_str());
            if (number == __NR_SCMP_ERROR)
                continue;  // a name this libseccomp does not know
            int added = ::seccomp_rule_add(
                filter, settings.syscalls.deny ? SCMP_ACT_KILL_PROCESS : SCMP_ACT_ALLOW, number, 0);
            // A negative number is a call that exists only on other architectures.
            check(added == 0 || number < 0, "seccomp_rule_add " + name);
        }
        check(::seccomp_load(filter) == 0, "seccomp_load (system calls)");
        ::seccomp_release(filter);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t dashes = 0;
    while (dashes < args.size() && args[dashes] != "--")
        ++dashes;
    if (dashes < 3 || dashes + 1 >= args.size()) {
        std::cerr << "usage: unit_sandbox UNIT-FILE UID WRITABLE-FOLDER [Key=Value...] -- PROGRAM ARGS...\n";
        return 2;
    }
    errno = 0;
    check(::geteuid() == 0, "must run as root");
    auto uid = static_cast<uid_t>(std::stoul(args[1]));
    const std::string& writable = args[2];
    auto settings = read(args[0], {args.begin() + 3, args.begin() + static_cast<long>(dashes)});

    check(::chown(writable.c_str(), uid, uid) == 0, "chown " + writable);
    if (settings.openFiles) {
        rlimit limit{settings.openFiles, settings.openFiles};
        check(::setrlimit(RLIMIT_NOFILE, &limit) == 0, "setrlimit");
    }
    mountAsTheUnit(settings, writable);
    // A new user namespace starts with a full bounding set, so it is dropped inside.
    if (settings.privateUsers)
        enterPrivateUsers(uid);
    if (settings.dropBoundingSet) {
        for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap) >= 0; ++cap)
            check(::prctl(PR_CAPBSET_DROP, cap) == 0, "dropping the bounding set");
        errno = 0;
    }
    check(::setgroups(0, nullptr) == 0, "setgroups");
    check(::setresgid(uid, uid, uid) == 0, "setresgid");
    check(::setresuid(uid, uid, uid) == 0, "setresuid");
    check(::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0, "clearing ambient capabilities");
    ::umask(settings.umask);
    // systemd sets it with any system call filter for a unit of an unprivileged user.
    if (settings.noNewPrivileges || settings.syscalls.used || settings.families.used)
        check(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0, "no new privileges");
    restrictSyscalls(settings);
    std::vector<char*> program;
    for (auto i = dashes + 1; i < args.size(); ++i)
        program.push_back(args[i].data());
    program.push_back(nullptr);
    ::execv(program[0], program.data());
    fail("cannot run " + args[dashes + 1]);
}
