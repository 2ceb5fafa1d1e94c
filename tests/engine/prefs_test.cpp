// The preferences file: values, durability, damaged files and where saves live.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/services.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Binary mode keeps the bytes unchanged, since stores are compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The folder must already exist, and the bytes are on file once the
// stream closes at the end of the function.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs the statements on a connection of its own, creating the database if there is none. A failed
// ASSERT returns from this function alone, so a caller that must stop has to look at
// HasFatalFailure itself.
void run_sql(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied first because the next call frees it. Freeing and closing come before
    // the ASSERT, so a failing statement does not leave the connection open.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Each comparison adds 0 or 1, which makes the sum the number of Error lines.
int error_lines(const eng::Log& log) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.level == eng::LogLevel::Error;
    return n;
}

// Gives each test a temporary folder of its own. The "saves" folder inside it does not exist at
// first, so a test that just calls open() also relies on the store creating its folder. The log is
// shared by every open() in a test, so error counts add up until it is cleared.
class PrefsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a string that
        // can be modified.
        std::string tmpl = (fs::path(::testing::TempDir()) / "prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = (dir / "saves" / "prefs.db").string();
        log.echo = false;
    }
    void TearDown() override {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The store lives as long as the returned pointer. Tests end its scope before they open the
    // same path again or look at the files.
    std::unique_ptr<eng::Prefs> open() { return eng::open_prefs_file(path, log); }

    // Finds the damaged stores that were renamed beside the new one. SQLite's companion files
    // ending in -wal and -journal are skipped so that each damaged store counts once. The order is
    // whatever the directory gives, and the folder must exist, or the iterator throws.
    std::vector<fs::path> moved_aside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
            std::string name = e.path().filename().string();
            if (name.starts_with("prefs.db.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-journal"))
                out.push_back(e.path());
        }
        return out;
    }

    fs::path dir;
    std::string path;
    eng::Log log;
};

// An absent key still has an expected value: get must answer 0 for it, and only has tells it from
// a stored 0.
struct Read {
    std::string key;
    bool present;
    int value;
};
struct ValuesCase {
    const char* name;
    std::vector<std::pair<std::string, int>> writes;
    std::vector<Read> reads;
};

TEST_F(PrefsFile, ValuesReadBackInTheRunAndAfterReopening) {
    const std::vector<ValuesCase> cases = {
        {"absent key", {}, {{"coins", false, 0}, {"", false, 0}}},
        {"plain", {{"coins", 250}}, {{"coins", true, 250}}},
        {"zero is present", {{"vehicle0", 0}}, {{"vehicle0", true, 0}}},
        {"negative", {{"total_coins", -75}}, {{"total_coins", true, -75}}},
        {"limits", {{"lo", INT_MIN}, {"hi", INT_MAX}}, {{"lo", true, INT_MIN}, {"hi", true, INT_MAX}}},
        {"case-sensitive keys",
         {{"Vehicle2", 1}},
         {{"Vehicle2", true, 1}, {"vehicle2", false, 0}, {"VEHICLE2", false, 0}}},
        {"both cases kept apart", {{"Vehicle3", 2}, {"vehicle3", 7}}, {{"Vehicle3", true, 2}, {"vehicle3", true, 7}}},
        {"last write wins", {{"level_unlocked", 3}, {"level_unlocked", 4}, {"level_unlocked", 4}},
         {{"level_unlocked", true, 4}}},
        {"odd keys", {{"a b", 1}, {"k\xC3\xA9y", 2}, {"quote'\"", 3}}, {{"a b", true, 1}, {"k\xC3\xA9y", true, 2}, {"quote'\"", true, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts without a store, so keys from the case before cannot satisfy its reads.
        fs::remove_all(fs::path(path).parent_path(), ec);
        // The same reads are run twice, once on the store that did the writing and once on a new
        // one that has nothing but the file to go by.
        auto check = [&](const eng::Prefs& p, const char* when) {
            for (const auto& r : c.reads) {
                EXPECT_EQ(p.has(r.key), r.present) << when << " key \"" << r.key << "\"";
                EXPECT_EQ(p.get(r.key), r.value) << when << " key \"" << r.key << "\"";
            }
        };
        {
            // This scope closes the store before the reopening below.
            auto p = open();
            for (const auto& [k, v] : c.writes) p->set(k, v);
            check(*p, "same run");
        }
        check(*open(), "after reopening");
    }
    EXPECT_EQ(error_lines(log), 0);
}

TEST_F(PrefsFile, ClearRemovesEveryKeyForGood) {
    {
        auto p = open();
        p->set("coins", 5);
        p->set("privacy", 1);
        p->clear();
        EXPECT_FALSE(p->has("coins"));
        p->set("privacy", 1);  // the store stays usable after clearing
    }
    auto p = open();
    // This store was opened after the first one closed, so a key that clear had dropped from
    // memory alone would be back here.
    EXPECT_FALSE(p->has("coins"));
    EXPECT_EQ(p->get("privacy"), 1);
}

// Killing the program right after set returns must not lose the value.
TEST_F(PrefsFile, ValueSurvivesKillRightAfterSet) {
    // The child gets a copy of the stdio buffers, and output still waiting in them could be
    // printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        eng::Log child_log;
        child_log.echo = false;
        auto p = eng::open_prefs_file(path, child_log);
        p->set("coins", 100);
        p->set("coins", 1234);
        p->set("Vehicle4", INT_MIN);
        // SIGKILL cannot be caught and runs no destructors, so nothing that set left for closing
        // time would reach the file.
        raise(SIGKILL);
        // Reached only if the signal did not end the child. The normal exit then fails the
        // WIFSIGNALED check in the parent.
        _exit(3);
    }
    int status = 0;
    // Waiting also makes sure the child is gone before the parent opens the same file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto p = open();
    EXPECT_EQ(p->get("coins"), 1234);
    EXPECT_EQ(p->get("Vehicle4"), INT_MIN);
    EXPECT_EQ(error_lines(log), 0);
}

TEST_F(PrefsFile, ValidStoreInAReadOnlyFolderIsReadAndKeptForTheRun) {
    // Before, the write-ahead log could not be created beside it, and the store was reported
    // as damaged and its values dropped. The store is opened by a child that cannot write the
    // folder (as root, the child first gives up root, which ignores permissions).
    {
        auto p = open();
        p->set("coins", 250);
        p->set("level_unlocked", 3);
    }
    const fs::path folder = fs::path(path).parent_path();
    for (mode_t file_mode : {mode_t{0644}, mode_t{0666}}) {  // the file itself read-only, or writable
        SCOPED_TRACE(file_mode);
        // mkdtemp makes the folder accessible to its owner alone. Without this the child, once it
        // is another user, could not even reach the store inside.
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(path.c_str(), file_mode), 0);
        // Without write permission on the folder no file can be created beside the store, whatever
        // the mode of the store itself.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const std::string before = read_file(path);
        // A failed EXPECT in the child would be lost to the parent's test result, so the child
        // sends what it saw as text and the parent compares it.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            // The group has to change first: after setuid the process no longer has the right to
            // change it. Exit code 2 shows up in the parent's check of the exit status.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            eng::Log child_log;
            child_log.echo = false;
            auto p = eng::open_prefs_file(path, child_log);
            std::string report = std::to_string(p->get("coins")) + " " + std::to_string(p->get("level_unlocked"));
            p->set("coins", 999);  // kept for the run only
            report += " " + std::to_string(p->get("coins"));
            // Every log line goes into the report, so an extra message would break the comparison
            // just as a missing one would.
            for (const auto& l : child_log.lines()) report += "\n" + l.text;
            (void)!write(out[1], report.data(), report.size());
            _exit(0);
        }
        // While the parent held a write end of its own, read would never see the end of the data
        // and the loop below would hang.
        close(out[1]);
        std::string report;
        char buf[512];
        // Reads until the child's end closes, and does so before waitpid, so a child with a lot to
        // write cannot block on a full pipe while the parent waits for it.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child could not run as another user";
        EXPECT_EQ(report, "250 3 999\nPreferences store \"" + path +
                              "\" is in a read-only folder: its values are kept, changes last only this run");
        // Gives back write permission, which the removal of the folder in TearDown needs when not
        // running as root.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(read_file(path), before) << "the store is left as it was";
        EXPECT_TRUE(moved_aside().empty());
        EXPECT_FALSE(fs::exists(path + "-wal"));
    }
    EXPECT_EQ(open()->get("coins"), 250) << "the change lasted only that run";
}

// make writes one kind of damaged store at the given path, whose folder already exists.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST_F(PrefsFile, DamagedFileIsKeptAsideAndAnEmptyStoreStarts) {
    const std::vector<DamageCase> cases = {
        {"not a database",
         [](const fs::path& p) {
             std::string junk;
             // Gives a repeatable mix: 37 is odd, so every byte value turns up within 256 steps.
             // The first byte is 11, which already differs from the "S" that opens an SQLite
             // header.
             for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
             write_file(p, junk);
         }},
        {"text header only", [](const fs::path& p) { write_file(p, "SQLite format 3\0garbage after the header"s); }},
        {"someone else's database",
         [](const fs::path& p) { run_sql(p, "CREATE TABLE saves(slot INTEGER, blob BLOB); INSERT INTO saves VALUES(1, x'00');"); }},
        {"wrong columns", [](const fs::path& p) { run_sql(p, "CREATE TABLE prefs(name TEXT, amount REAL);"); }},
        {"value that is not an integer",
         [](const fs::path& p) {
             // SQLite column types are loose: text that is no number is stored as text even in an
             // INTEGER column, so this insert succeeds and the fault lies in the row alone.
             run_sql(p,
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
                     "INSERT INTO prefs VALUES('coins', 'lots');");
         }},
        {"value beyond 32 bits",
         [](const fs::path& p) {
             // 4294967296 is 2 to the 32nd. Cut to 32 bits it would read as 0, a believable but
             // wrong value.
             run_sql(p,
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
                     "INSERT INTO prefs VALUES('coins', 4294967296);");
         }},
        {"smashed page",
         [](const fs::path& p) {
             // A store of ours with several pages, written in one go.
             std::string sql =
                 "PRAGMA synchronous=OFF; BEGIN;"
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";
             // 600 rows make the file at least three blocks of 4096 bytes long, which the size
             // check further down confirms.
             for (int i = 0; i < 600; ++i)
                 sql += "INSERT INTO prefs VALUES('vehicle" + std::to_string(i) + "', " + std::to_string(i) + ");";
             sql += "COMMIT;";
             run_sql(p, sql.c_str());
             std::string bytes = read_file(p);
             ASSERT_GE(bytes.size(), 3u * 4096u);
             // Overwrites bytes 4096 to 8191. The first block, with the file header and the
             // schema, stays intact, so the damage does not show at the start of the file.
             for (size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             write_file(p, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(fs::path(path).parent_path(), ec);
        fs::create_directories(fs::path(path).parent_path());
        c.make(path);
        // An ASSERT that fails inside make leaves only make, so the test has to stop here by
        // itself.
        if (HasFatalFailure()) return;
        // Taken before the store is opened, as the reference for the copy that is moved aside.
        const std::string damaged = read_file(path);
        // The error counts below are per case, and the log still holds the lines of the case
        // before.
        log.clear();

        {
            auto p = open();
            EXPECT_FALSE(p->has("coins"));
            EXPECT_FALSE(p->has("vehicle1"));
            // One damaged file gives one error line, however many keys were asked for.
            ASSERT_EQ(error_lines(log), 1);
            EXPECT_NE(log.lines().back().text.find(path), std::string::npos) << log.lines().back().text;
            p->set("coins", 42);
        }
        auto aside = moved_aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), damaged) << "damaged file must be kept byte for byte";
        EXPECT_NE(log.lines().back().text.find(aside[0].string()), std::string::npos);

        // The second open finds the replacement store on disk. The count staying at 1 means it was
        // not judged damaged in its turn.
        auto p = open();
        EXPECT_EQ(p->get("coins"), 42);
        EXPECT_EQ(error_lines(log), 1) << "the new store opens cleanly";
    }
}

TEST_F(PrefsFile, SecondDamageDoesNotReplaceTheFirst) {
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, std::string(2048, 'A'));
    // The returned store is dropped at once and so closed again. Opening is enough to move the
    // file aside, and the next write then replaces the fresh store left at the path.
    open();
    write_file(path, std::string(2048, 'B'));
    open();
    auto aside = moved_aside();
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents = {read_file(aside[0]), read_file(aside[1])};
    // Directory order is unspecified, so the contents are sorted before they are compared. Finding
    // both shows that the second move took a name of its own.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents[0], std::string(2048, 'A'));
    EXPECT_EQ(contents[1], std::string(2048, 'B'));
    EXPECT_EQ(error_lines(log), 2);
}

TEST_F(PrefsFile, EmptyFileIsAFreshStore) {
    fs::create_directories(fs::path(path).parent_path());
    // SQLite takes a file of zero length as a new, empty database, so this must not count as
    // damage.
    write_file(path, "");
    {
        auto p = open();
        p->set("privacy", 1);
    }
    EXPECT_EQ(open()->get("privacy"), 1);
    EXPECT_TRUE(moved_aside().empty());
    EXPECT_EQ(error_lines(log), 0);
}

TEST_F(PrefsFile, UncreatableStoreFallsBackToMemory) {
    // The folder for the store is taken by a plain file.
    write_file(dir / "saves", "a file, not a folder");
    auto p = open();
    ASSERT_EQ(error_lines(log), 1);
    EXPECT_NE(log.lines().back().text.find(path), std::string::npos);
    EXPECT_NE(log.lines().back().text.find("only this run"), std::string::npos);
    p->set("coins", 9);
    EXPECT_EQ(p->get("coins"), 9);
    // Whatever stands in the way of the folder must be left alone, not removed to make room.
    EXPECT_EQ(read_file(dir / "saves"), "a file, not a folder");
}

// Puts the two environment variables back after each test, because a change to them would last for
// the rest of the process.
class PrefsDataDir : public ::testing::Test {
protected:
    void SetUp() override {
        save("XDG_DATA_HOME", xdg_);
        save("HOME", home_);
    }
    void TearDown() override {
        restore("XDG_DATA_HOME", xdg_);
        restore("HOME", home_);
    }
    // Copies the value, since the pointer from getenv may stop being valid once the variable is
    // set again. An unset variable leaves the slot empty, which differs from one set to "".
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> xdg_, home_;
};

TEST_F(PrefsDataDir, FollowsXdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expected;
    };
    // An empty or relative value must count the same as an unset one and fall back to the folder
    // under HOME.
    const Case cases[] = {
        {"/data/me", "/data/me/medibot"},
        {nullptr, "/home/pat/.local/share/medibot"},
        {"", "/home/pat/.local/share/medibot"},
        {"relative/dir", "/home/pat/.local/share/medibot"},
    };
    setenv("HOME", "/home/pat", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(eng::default_data_dir(), c.expected);
    }
}

}  // namespace
