// SQLite-backed preferences store and the save directory.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "engine/services.hpp"

#if __has_include(<pwd.h>)
#include <pwd.h>
#endif

namespace eng {
namespace {

namespace fs = std::filesystem;

// The column order has to stay key then value: read_store compares the table's columns with
// "key,value" and would call a store created here damaged at its next opening. The primary key is
// also what the ON CONFLICT(key) clause in FilePrefs needs.
constexpr const char* kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// Owns a connection; never checkpoints into a file we are about to disown.
struct Db {
    // Null means not opened, already closed, or handed over to a FilePrefs.
    sqlite3* h = nullptr;
    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() { close(); }
    void close() {
        // The _v2 form accepts a connection that still has unfinalized statements and lets it go
        // when the last of them is finalized. Clearing h afterwards makes a second close, such as
        // the destructor's, do nothing.
        if (h) sqlite3_close_v2(h);
        h = nullptr;
    }
    // Closing a damaged store must leave its bytes untouched for whoever looks at it later.
    void close_untouched() {
        // When the last connection to a WAL database closes, SQLite normally copies the log into
        // the main file and deletes the log. Switching that off keeps both files for move_aside.
        if (h) {
            int off = 1;
            sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &off);
        }
        close();
    }
};

// Finalizes its statement on scope exit. Copying is deleted because two owners would finalize the
// same statement twice.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() {
        if (s) sqlite3_finalize(s);
    }
};

// Call this right after the failing call, since the next call on the same connection may replace
// the message. The null branch covers an open that could not even allocate a connection.
std::string errmsg(sqlite3* db, int rc) {
    std::string m = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (m.empty()) m = sqlite3_errstr(rc);
    return m;
}

// Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff is 5, which is SQLITE_BUSY.
bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

using Values = std::map<std::string, int, std::less<>>;

// How reading an existing file went.
enum class Verdict { Ok, Damaged, Busy };
// A default-built Check means success, which is why read_store can end with an empty return. The
// reason is text for the log, and read_only is filled in by open_and_read after validation.
struct Check {
    Verdict verdict = Verdict::Ok;
    std::string reason;
    bool read_only = false;
};

Check damaged(std::string reason) { return {Verdict::Damaged, std::move(reason), false}; }

// Runs a statement that returns no rows of interest.
int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Validates the file behind `db` and loads its values.
Check read_store(sqlite3* db, Values& out) {
    // Touching the header first tells "not a database" apart from everything else.
    {
        Stmt st;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st.s, nullptr);
        // A failed prepare skips the step and leaves its code in rc, so the tests below handle
        // both kinds of failure. Busy has to be tested first, because a locked file would
        // otherwise count as damaged and be moved.
        if (rc == SQLITE_OK) rc = sqlite3_step(st.s);
        if (is_busy(rc)) return {Verdict::Busy, errmsg(db, rc), false};
        if (rc != SQLITE_ROW) return damaged(errmsg(db, rc));
        // A healthy file answers with the single row "ok". Otherwise each row describes a problem,
        // and the first one is enough for the reason.
        const char* first = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        if (!first || std::strcmp(first, "ok") != 0)
            return damaged(fmt::format("integrity check failed: {}", first ? first : "no answer"));
    }

    // Which tables are there: none is a fresh file, only ours is a store, anything else is not ours.
    bool has_prefs = false;
    std::string other;
    {
        Stmt st;
        // The name filter leaves out SQLite's internal tables, such as sqlite_sequence, which
        // would otherwise count as foreign.
        int rc = sqlite3_prepare_v2(
            db, "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1,
            &st.s, nullptr);
        if (rc != SQLITE_OK) return damaged(errmsg(db, rc));
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
            if (name == "prefs")
                has_prefs = true;
            else if (other.empty())
                other = name;
        }
        if (is_busy(rc)) return {Verdict::Busy, errmsg(db, rc), false};
        if (rc != SQLITE_DONE) return damaged(errmsg(db, rc));
    }
    // A foreign table rules the file out even when prefs is there too: tables prefs and notes give
    // "unexpected table "notes"".
    if (!other.empty()) return damaged(fmt::format("unexpected table \"{}\"", other));
    if (!has_prefs) return {};  // empty database: the schema gets created

    {
        Stmt st;
        // Ordering by cid gives the columns in declared order. A table with a third column ts
        // yields "key,value,ts" and is refused.
        int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid", -1,
                                    &st.s, nullptr);
        if (rc != SQLITE_OK) return damaged(errmsg(db, rc));
        std::string cols;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            if (!cols.empty()) cols += ",";
            cols += reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        }
        if (rc != SQLITE_DONE) return damaged(errmsg(db, rc));
        if (cols != "key,value") return damaged(fmt::format("wrong columns ({}) in table prefs", cols));
    }

    Stmt st;
    // SQLite column types are preferences, not guarantees: the text 'abc' can sit in an INTEGER
    // column. Asking for typeof shows what is really stored, where reading it as an integer would
    // quietly give 0.
    int rc = sqlite3_prepare_v2(db, "SELECT key, value, typeof(key), typeof(value) FROM prefs", -1, &st.s,
                                nullptr);
    if (rc != SQLITE_OK) return damaged(errmsg(db, rc));
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        // The byte count is asked for after the text, so it measures the UTF-8 form just fetched,
        // and a key with an embedded zero byte keeps its full length.
        std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 0)));
        // These views point into SQLite's own memory, which stays valid until the next step, so
        // they must not be kept beyond this round.
        std::string_view ktype = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 2));
        std::string_view vtype = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 3));
        if (ktype != "text") return damaged(fmt::format("a key is stored as {}", ktype));
        if (vtype != "integer") return damaged(fmt::format("value of \"{}\" is stored as {}", key, vtype));
        sqlite3_int64 v = sqlite3_column_int64(st.s, 1);
        // Checked in 64 bits before narrowing: 2147483648, one above INT_MAX, is reported instead
        // of wrapping to a negative number in the cast.
        if (v < INT_MIN || v > INT_MAX)
            return damaged(fmt::format("value of \"{}\" ({}) is not a 32-bit integer", key, v));
        out[std::move(key)] = static_cast<int>(v);
    }
    // The loop also ends on errors, so a lock met halfway is told apart from damage here. In both
    // cases out may already hold some rows, and the caller drops them.
    if (is_busy(rc)) return {Verdict::Busy, errmsg(db, rc), false};
    if (rc != SQLITE_DONE) return damaged(errmsg(db, rc));
    return {};
}

// Asks for write-through: a committed set survives a crash of the program or of the machine.
void tune(sqlite3* db) {
    // WAL keeps each commit to one synced append; if the file system cannot do it, the
    // rollback journal with full sync is just as durable.
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
}

// Gives UTC time as sixteen characters, eight for the day, T, six for the time and Z. It has no
// colons or spaces, and names built from it sort by time.
std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// rename() that refuses to replace an existing file.
int rename_noreplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    // The kernel does the check and the rename as one step. EINVAL or ENOSYS means the flag or the
    // call is not supported, so the plain way below is tried; other errors, EEXIST included, go
    // back to the caller as errno values.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    struct stat st;
    // lstat looks at the name itself, so even a symbolic link that leads nowhere counts as taken.
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Makes a rename in the folder survive a power cut.
void sync_parent(const std::string& path) {
    // A bare file name has an empty parent path, which stands for the working directory. This is
    // best effort: a folder that cannot be opened is passed over without a message.
    std::string dir = fs::path(path).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Moves a damaged store (and its journal files) aside; returns the new name, or the failure.
std::optional<std::string> move_aside(const std::string& path, std::string& failure) {
    const std::string base = path + ".corrupt-" + utc_stamp();
    std::string target;
    // The first try is the plain stamped name, then "-1", "-2" and so on up to "-999", for stores
    // moved within the same second.
    for (int n = 0; n < 1000 && target.empty(); ++n) {
        std::string candidate = n == 0 ? base : fmt::format("{}-{}", base, n);
        // Companion names must be free too, so nothing of an earlier damaged store is replaced.
        struct stat st;
        if (lstat((candidate + "-wal").c_str(), &st) == 0 || lstat((candidate + "-journal").c_str(), &st) == 0)
            continue;
        int err = rename_noreplace(path, candidate);
        if (err == 0) {
            // EEXIST just leads to the next number. Another error, such as a missing permission,
            // would meet each candidate alike, so the search stops at once with nothing moved.
            target = candidate;
        } else if (err != EEXIST) {
            failure = std::strerror(err);
            return std::nullopt;
        }
    }
    if (target.empty()) {
        failure = "no free name to move it to";
        return std::nullopt;
    }
    // A stale journal left beside the new store would be replayed into it.
    for (const char* suffix : {"-wal", "-journal"}) {
        // The journals follow after the main file and take its new name plus the same suffix,
        // which is how SQLite finds them when the moved store is opened.
        std::string from = path + suffix;
        struct stat st;
        if (lstat(from.c_str(), &st) != 0) continue;
        if (rename_noreplace(from, target + suffix) != 0) ::unlink(from.c_str());
    }
    ::unlink((path + "-shm").c_str());  // only an index of the journal
    // Comes last so that one sync covers the renames and the removals together.
    sync_parent(path);
    return target;
}

// Reads are answered from values_, and each change goes to memory first and then to the database.
// When read_only_ is set, the object works from memory alone. Otherwise the prefs table must
// already exist, because the constructor prepares statements against it.
class FilePrefs : public Prefs {
public:
    FilePrefs(std::string path, Log& log, Db&& db, Values values, bool read_only)
        : path_(std::move(path)), log_(log), values_(std::move(values)), read_only_(read_only) {
        // Db can be neither copied nor moved, so the handle is taken over by hand. Nulling the
        // source keeps its destructor from closing the connection now in use here.
        db_.h = db.h;
        db.h = nullptr;
        if (!read_only_) {
            // Both statements are prepared once and reused for each write. If either fails to
            // prepare, the whole object falls back to memory, so set and clear can rely on having
            // both.
            if (sqlite3_prepare_v3(db_.h,
                                   "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                   -1, SQLITE_PREPARE_PERSISTENT, &upsert_.s, nullptr) != SQLITE_OK ||
                sqlite3_prepare_v3(db_.h, "DELETE FROM prefs", -1, SQLITE_PREPARE_PERSISTENT, &wipe_.s,
                                   nullptr) != SQLITE_OK) {
                log_.error(fmt::format("Preferences store \"{}\" cannot be written ({}); changes last only "
                                       "this run",
                                       path_, sqlite3_errmsg(db_.h)));
                read_only_ = true;
            }
        }
    }
    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }
    // A missing key reads as 0, just like a stored 0; has tells the two apart.
    int get(std::string_view key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }

    void set(std::string_view key, int value) override {
        auto it = values_.find(key);
        // A failed write leaves its key in unsaved_, so the same value is tried again: if set("a",
        // 5) fails, a second set("a", 5) passes this test and writes.
        if (it != values_.end() && it->second == value && !unsaved_.contains(key)) return;  // already on disk
        if (it == values_.end())
            values_.emplace(std::string(key), value);
        else
            it->second = value;
        if (read_only_) return;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(upsert_.s);
        // The length is passed because a string_view need not end in a zero byte, and
        // SQLITE_TRANSIENT makes SQLite take its own copy of the key.
        sqlite3_bind_text(upsert_.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert_.s, 2, value);
        int rc = sqlite3_step(upsert_.s);
        // Resetting ends the statement so that it holds no lock between calls. The result is
        // already kept in rc.
        sqlite3_reset(upsert_.s);
        sqlite3_clear_bindings(upsert_.s);
        if (rc == SQLITE_DONE) {
            // Other keys that failed earlier stay in unsaved_ until they are set again or
            // everything is cleared.
            if (auto u = unsaved_.find(key); u != unsaved_.end()) unsaved_.erase(u);
            failing_ = false;
            return;
        }
        unsaved_.emplace(key);
        // One line per run of failures, not one per write.
        if (!failing_)
            log_.error(fmt::format("Preferences store \"{}\": could not save \"{}\" ({}); it lasts only this "
                                   "run",
                                   path_, key, sqlite3_errmsg(db_.h)));
        // Three failures in a row give one log line; a success between them resets the flag, so
        // the next failure is logged again.
        failing_ = true;
    }

    void clear() override {
        values_.clear();
        unsaved_.clear();
        if (read_only_) return;
        // The DELETE empties the table but keeps it, so upsert_ remains usable afterwards.
        sqlite3_reset(wipe_.s);
        int rc = sqlite3_step(wipe_.s);
        sqlite3_reset(wipe_.s);
        if (rc != SQLITE_DONE)
            log_.error(fmt::format("Preferences store \"{}\": could not clear ({})", path_,
                                   sqlite3_errmsg(db_.h)));
    }

private:
    std::string path_;
    Log& log_;  // the engine's log, which outlives its store
    Db db_;     // declared before the statements so they are finalized first
    Stmt upsert_;
    Stmt wipe_;
    Values values_;
    std::set<std::string, std::less<>> unsaved_;  // in memory only after a failed write
    bool read_only_ = false;
    bool failing_ = false;
};

// Opens (creating if asked) and validates; on success the schema exists and values are loaded.
struct Opened {
    // Filled in place through a reference, since Db cannot be moved out of a function. If the
    // caller does not take the handle, it closes with this object.
    Db db;
    Values values;
    Check check;
};

// Opens `name` with `flags`, validates it and loads its values.
void open_db(const std::string& name, int flags, Opened& o) {
    int rc = sqlite3_open_v2(name.c_str(), &o.db.h, flags, nullptr);
    if (rc != SQLITE_OK) {
        o.check = damaged(errmsg(o.db.h, rc));
        return;
    }
    sqlite3_extended_result_codes(o.db.h, 1);
    sqlite3_busy_timeout(o.db.h, 1000);
    o.check = read_store(o.db.h, o.values);
}

void open_and_read(const std::string& path, bool create, Opened& o) {
    open_db(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), o);
    if (o.check.verdict != Verdict::Ok) return;
    o.check.read_only = sqlite3_db_readonly(o.db.h, "main") == 1;
    if (o.check.read_only) return;
    tune(o.db.h);
    Stmt st;
    bool has_table = false;
    if (sqlite3_prepare_v2(o.db.h, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name='prefs'", -1,
                           &st.s, nullptr) == SQLITE_OK)
        has_table = sqlite3_step(st.s) == SQLITE_ROW;
    if (!has_table) {
        int rc = exec(o.db.h, kSchema);
        if (rc != SQLITE_OK) {
            o.check = is_busy(rc) ? Check{Verdict::Busy, errmsg(o.db.h, rc), false}
                                  : damaged(errmsg(o.db.h, rc));
            return;
        }
    }
}

// "file:" URI of a path, for the open flags only a URI can carry.
std::string file_uri(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(path).string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) uri += fmt::format("%{:02X}", c);
        else uri += static_cast<char>(c);
    }
    return uri;
}

// A store in a folder we cannot write to: SQLite can create neither a journal nor the WAL index
// beside it, so reading it the usual way fails although nothing is wrong with it. Opened read-only
// instead; its values are loaded once, and nothing is ever written back.
void open_read_only(const std::string& path, Opened& o) {
    struct stat st;
    // Without a WAL file beside it, the file itself holds every commit, and "immutable" lets
    // SQLite read it without the WAL index it could not create. A WAL file left by a crash holds
    // commits of its own: then the plain read-only open, which replays it.
    bool has_wal = lstat((path + "-wal").c_str(), &st) == 0;
    std::string name = has_wal ? path : file_uri(path) + "?immutable=1";
    open_db(name, SQLITE_OPEN_READONLY | (has_wal ? 0 : SQLITE_OPEN_URI), o);
    o.check.read_only = true;
}

bool folder_writable(const std::string& path) {
    std::string dir = fs::path(path).parent_path().string();
    return ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0;
}

}  // namespace

std::unique_ptr<Prefs> open_prefs_file(const std::string& path, Log& log) {
    auto memory = [&](const std::string& why) -> std::unique_ptr<Prefs> {
        log.error(fmt::format("Preferences store \"{}\" {}; values last only this run", path, why));
        return std::make_unique<MemoryPrefs>();
    };
    try {
        if (path.empty()) return memory("has no file name");
        std::error_code ec;
        fs::path parent = fs::path(path).parent_path();
        if (!parent.empty()) {
            fs::create_directories(parent, ec);
            if (ec) return memory(fmt::format("cannot be created: folder \"{}\": {}", parent.string(), ec.message()));
        }

        struct stat st;
        bool exists = stat(path.c_str(), &st) == 0;
        std::string moved_note;
        if (exists && S_ISREG(st.st_mode) && !folder_writable(path)) {
            Opened o;
            open_read_only(path, o);
            if (o.check.verdict == Verdict::Ok) {
                log.error(fmt::format("Preferences store \"{}\" is in a read-only folder: its values are kept, "
                                      "changes last only this run",
                                      path));
                return std::make_unique<FilePrefs>(path, log, std::move(o.db), std::move(o.values), true);
            }
            // Damaged or busy, it cannot be moved aside from a read-only folder: left as it is.
            return memory(fmt::format("cannot be read in its read-only folder ({})", o.check.reason));
        }
        if (exists) {
            Opened o;
            if (S_ISREG(st.st_mode)) open_and_read(path, false, o);
            else o.check = damaged("not a regular file");
            if (o.check.verdict == Verdict::Ok) {
                if (o.check.read_only) {
                    log.error(fmt::format("Preferences store \"{}\" is read-only; changes last only this run",
                                          path));
                }
                return std::make_unique<FilePrefs>(path, log, std::move(o.db), std::move(o.values),
                                                   o.check.read_only);
            }
            if (o.check.verdict == Verdict::Busy) {
                // Another program holds it; it is not ours to move.
                return memory(fmt::format("is in use by another program ({})", o.check.reason));
            }
            o.db.close_untouched();
            std::string failure;
            auto moved = move_aside(path, failure);
            if (!moved)
                return memory(fmt::format("is damaged ({}) and could not be moved aside ({})", o.check.reason,
                                          failure));
            moved_note = fmt::format("is damaged ({}); moved it to \"{}\"", o.check.reason, *moved);
        }

        Opened fresh;
        open_and_read(path, true, fresh);
        if (fresh.check.verdict != Verdict::Ok || fresh.check.read_only) {
            std::string why = fresh.check.read_only ? "read-only" : fresh.check.reason;
            if (!moved_note.empty())
                return memory(fmt::format("{}, but a new store cannot be created ({})", moved_note, why));
            return memory(fmt::format("cannot be created ({})", why));
        }
        if (!moved_note.empty())
            log.error(fmt::format("Preferences store \"{}\" {} and started an empty store", path, moved_note));
        return std::make_unique<FilePrefs>(path, log, std::move(fresh.db), std::move(fresh.values), false);
    } catch (const std::exception& e) {
        return memory(fmt::format("failed to open ({})", e.what()));
    }
}

// Works out the folder name without creating it. Relative paths in either variable are ignored.
// With XDG_DATA_HOME set to /data the result is /data/medibot; with just HOME set to /home/u it is
// /home/u/.local/share/medibot.
std::string default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "medibot").string();
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
#if __has_include(<pwd.h>)
    if (h.empty()) {
        // getpwuid returns null for a user without an entry, and its result lives in shared
        // storage, so the folder is copied into h at once.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') h = pw->pw_dir;
    }
#endif
    // Without any home, saves stay beside the working directory rather than nowhere.
    if (h.empty()) return "medibot-data";
    return (fs::path(h) / ".local" / "share" / "medibot").string();
}

}  // namespace eng
