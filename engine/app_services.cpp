// Opening web addresses, headless and on the desktop.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/services.hpp"

extern char** environ;

namespace eng {
namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Addresses come from scene data; keep log lines readable whatever they hold.
std::string printable(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size() && i < 300; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    if (s.size() > 300) out += "...";
    return out;
}

void refuse(std::string_view url) {
    if (Engine::maybe())
        log_error(fmt::format("Refused to open \"{}\": {}", printable(url), web_address_refusal(url)));
}

}  // namespace

std::string_view web_address_refusal(std::string_view url) {
    // Well-formed addresses are plain ASCII (anything else travels percent-encoded); this also
    // keeps out spaces, control characters and look-alike whitespace.
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ') return "it holds a space";
        if (c < 0x20 || c == 0x7f) return "it holds a control character";
        if (c > 0x7f) return "it holds a character outside plain ASCII (send it percent-encoded)";
    }
    std::string_view rest;
    if (starts_with_nocase(url, "https://"))
        rest = url.substr(8);
    else if (starts_with_nocase(url, "http://"))
        rest = url.substr(7);
    else
        return "only http and https addresses are opened";
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return "its host has no closing ]";
        host = host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return "it names no host";
    if (host.front() == '-') return "its host begins with a dash";
    return {};
}

bool is_web_address(std::string_view url) { return web_address_refusal(url).empty(); }

bool HeadlessApp::open_url(const std::string& url) {
    if (!is_web_address(url)) {
        refuse(url);
        return false;
    }
    opened.push_back(url);
    return true;
}

bool DesktopApp::open_url(const std::string& url) {
    if (!is_web_address(url)) {
        refuse(url);
        return false;
    }

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    // The browser must not read the game's terminal nor inherit its blocked or ignored signals.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group: Ctrl-C on the game leaves the browser alone.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::string arg = url;
    char prog[] = "xdg-open";
    char* argv[] = {prog, arg.data(), nullptr};
    pid_t pid = -1;
    int err = posix_spawnp(&pid, prog, &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        if (Engine::maybe())
            log_error(fmt::format("Could not open \"{}\": xdg-open did not start ({})", printable(url),
                                  std::strerror(err)));
        return false;
    }
    // Reaped in the background so the game never waits and no zombie lingers.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::exception&) {
        // No thread to spare: the child stays unreaped until the game ends, which is harmless.
    }
    opened.push_back(url);
    return true;
}

}  // namespace eng
