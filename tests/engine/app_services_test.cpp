// Which addresses the game may open, and how the desktop hands them over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/engine_fixture.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The address is a std::string because one case holds a zero byte in the middle, where a plain C
// string would end.
struct AddressCase {
    std::string url;
    const char* refusal;  // null: accepted
};

constexpr const char* kScheme = "only http and https addresses are opened";
constexpr const char* kSpace = "it holds a space";
constexpr const char* kControl = "it holds a control character";
constexpr const char* kNoHost = "it names no host";

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAndEachRefusalSaysWhy) {
    // Characters are judged before the scheme: a leading space is reported as a space, not as a
    // wrong scheme. A user name or a port alone does not count as a host. The literal with \x01 is
    // split in two because the a that follows would otherwise be read as another hex digit, and
    // the s suffix keeps the text after the zero byte.
    const AddressCase cases[] = {
        {"http://example.com", nullptr},
        {"https://example.com/privacy-policy?lang=en#top", nullptr},
        {"HTTPS://Example.COM/", nullptr},
        {"HtTp://a", nullptr},
        {"https://play.google.com/store/apps/details?id=com.studio.medibot", nullptr},
        {"https://user@host:8080/x", nullptr},
        {"http://[::1]:8080/", nullptr},
        {"https://example.com/?q=$(id);`id`|x&y'\"", nullptr},  // harmless without a shell
        {"", kScheme},
        {"file:///etc/passwd", kScheme},
        {"javascript:alert(1)", kScheme},
        {"mailto:someone@example.com", kScheme},
        {"ftp://example.com", kScheme},
        {"-x", kScheme},
        {"--help", kScheme},
        {"http://", kNoHost},
        {"https://", kNoHost},
        {"http:///path", kNoHost},
        {"http://:80/", kNoHost},
        {"http://user@/", kNoHost},
        {"https://[::1/", "its host has no closing ]"},
        {"https://-x", "its host begins with a dash"},
        {"http:/example.com", kScheme},
        {"https//example.com", kScheme},
        {"httpx://example.com", kScheme},
        {" https://example.com", kSpace},
        {"https://exa mple.com", kSpace},
        {"https://example.com/a b", kSpace},
        {"https://example.com\n", kControl},
        {"https://example.com/\t", kControl},
        {"https://ex\x01" "ample.com", kControl},
        {"https://example.com/\x7f", kControl},
        {"https://example.com/\0x"s, kControl},
        {"https://example.com/\xC2\xA0", "it holds a character outside plain ASCII (send it percent-encoded)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eng::is_web_address(c.url), c.refusal == nullptr) << "\"" << c.url << "\"";
        // An accepted address must give an empty reason, so the yes-or-no answer and the reason
        // can never disagree.
        EXPECT_EQ(eng::web_address_refusal(c.url), c.refusal ? c.refusal : "") << "\"" << c.url << "\"";
    }
}

class AppHeadless : public test::EngineTest {};

TEST_F(AppHeadless, RecordsAcceptedAddressesAndRefusesOthersWithAnError) {
    eng::HeadlessApp app;
    EXPECT_TRUE(app.open_url("https://example.com/terms"));
    EXPECT_FALSE(app.open_url("javascript:alert(1)"));
    // The newline would let an address start a log line of its own, so it has to appear in the
    // message as \x0a.
    EXPECT_FALSE(app.open_url("https://a.example\n[fake] line"));
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_EQ(app.opened[0], "https://example.com/terms");
    EXPECT_EQ(errors(), 2);
    EXPECT_TRUE(logged("Refused to open \"javascript:alert(1)\": only http and https addresses are opened"));
    EXPECT_TRUE(logged("Refused to open \"https://a.example\\x0a[fake] line\": it holds a control character"));
    for (const auto& l : e.log.lines()) EXPECT_EQ(l.text.find('\n'), std::string::npos) << l.text;
}

TEST(AppHeadlessNoEngine, RefusesWithoutARunningEngine) {
    // This test uses no engine fixture, so there is no log to report to. The refusal must still
    // work and return false.
    ASSERT_EQ(eng::Engine::maybe(), nullptr);
    eng::HeadlessApp app;
    EXPECT_FALSE(app.open_url("file:///etc/passwd"));
    EXPECT_TRUE(app.opened.empty());
}

// A stand-in xdg-open on PATH reports its arguments through a pipe; reading to the end of
// the pipe waits exactly until it has run, and ends at once when nothing was started.
class AppDesktop : public test::EngineTest {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into the buffer it is given, so the template has to be a
        // modifiable string.
        std::string tmpl = (fs::path(::testing::TempDir()) / "desktop-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // Stays empty when PATH was not set at all, so that TearDown can tell an unset variable
        // from an empty one.
        if (const char* p = std::getenv("PATH")) old_path = p;
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // The stand-in writes to the pipe, so only its end crosses exec.
        ASSERT_EQ(fcntl(fds[1], F_SETFD, 0), 0);
        // The number of the write end stays the same across exec, so the script can find the pipe
        // through this variable.
        setenv("MEDIBOT_TEST_FD", std::to_string(fds[1]).c_str(), 1);
    }
    void TearDown() override {
        if (old_path)
            setenv("PATH", old_path->c_str(), 1);
        else
            unsetenv("PATH");
        unsetenv("MEDIBOT_TEST_FD");
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void install_stand_in() {
        fs::path bin = dir / "bin";
        fs::create_directories(bin);
        {
            std::ofstream s(bin / "xdg-open");
            // Prints the number of arguments and then the first one, each on its own line, so an
            // address split into several words would show in the count.
            s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >&\"$MEDIBOT_TEST_FD\"\n";
        }
        chmod((bin / "xdg-open").c_str(), 0755);
        // PATH holds only this directory, so a real xdg-open on the machine cannot be started by
        // the test.
        setenv("PATH", bin.c_str(), 1);
    }
    // Everything the stand-in wrote, once every copy of the write end is gone.
    std::string reported() {
        // Our own write end has to be closed first. A pipe reports its end only when no writer is
        // left, so the loop below would otherwise wait forever.
        close(fds[1]);
        // Marks the end as closed, so TearDown does not close a number that may by then belong to
        // another file.
        fds[1] = -1;
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

    fs::path dir;
    std::optional<std::string> old_path;
    int fds[2] = {-1, -1};
};

TEST_F(AppDesktop, HandsTheAddressOverAsOneArgument) {
    install_stand_in();
    eng::DesktopApp app;
    const std::string pwned = (dir / "pwned").string();
    // A shell would run the touch command, with ${IFS} standing in for the space an address may
    // not contain, and create the file. Its absence afterwards shows that the text was never
    // interpreted.
    const std::string url = "https://example.com/?q=$(touch${IFS}" + pwned + ");`id`|x&y'z'\"*";
    ASSERT_TRUE(eng::is_web_address(url));
    ASSERT_TRUE(app.open_url(url));
    EXPECT_EQ(reported(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(pwned));
    EXPECT_EQ(errors(), 0);
}

TEST_F(AppDesktop, RefusedAddressStartsNothing) {
    install_stand_in();
    eng::DesktopApp app;
    EXPECT_FALSE(app.open_url("file:///etc/passwd"));
    EXPECT_FALSE(app.open_url("-x"));
    // Nothing was started, so closing our end leaves no writer and the read ends at once with no
    // text.
    EXPECT_EQ(reported(), "");
    EXPECT_TRUE(app.opened.empty());
    EXPECT_EQ(errors(), 2);
}

TEST_F(AppDesktop, MissingOpenerIsReported) {
    fs::create_directories(dir / "empty");
    // An existing but empty directory makes the search for the opener fail, while the address
    // itself is acceptable.
    setenv("PATH", (dir / "empty").c_str(), 1);
    eng::DesktopApp app;
    EXPECT_FALSE(app.open_url("https://example.com"));
    // An address counts as opened only when the opener could be started.
    EXPECT_TRUE(app.opened.empty());
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(logged_part("xdg-open"));
}

}  // namespace
