/*
 * Wraps one SQLite connection and its prepared statements so that failures come back as false or
 * empty values, with a description kept in the connection's lastError_. CSqliteDatabase opens the
 * connection, prepares statements that point back to it as their owner, and registers integer row
 * filters whose callables it keeps alive in filters_. A CSqliteStatement binds parameters and
 * steps through rows. A step error sets the statement's failed_ flag and, through NoteError, the
 * owner's last error. Reset clears the bindings and the flag, so one prepared statement can serve
 * many calls.
 */
#include "store/CSqliteDatabase.h"

#include <sqlite3.h>

#include <utility>

CSqliteStatement::~CSqliteStatement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

// The source is left with null handles, so its destructor finalises nothing; failed_ is copied as
// it stands.
CSqliteStatement::CSqliteStatement(CSqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      owner_(std::exchange(other.owner_, nullptr)),
      failed_(other.failed_) {}

// The self check stops the statement from finalising the handle it would then keep. Otherwise the
// old handle is finalised first so it is not lost.
CSqliteStatement& CSqliteStatement::operator=(CSqliteStatement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        owner_ = std::exchange(other.owner_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

bool CSqliteStatement::BindInt(int index, int64_t value) {
    return stmt_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool CSqliteStatement::BindDouble(int index, double value) {
    return stmt_ && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool CSqliteStatement::BindText(int index, std::string_view text) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL.
    const char* data = text.data() ? text.data() : "";
    return stmt_ && sqlite3_bind_text(stmt_, index, data, static_cast<int>(text.size()),
                                      SQLITE_STATIC) == SQLITE_OK;
}

// Only a real error sets failed_: SQLITE_DONE returns false with the flag unchanged. A null handle
// also counts as failed, so Run on an invalid statement returns false.
bool CSqliteStatement::Step() {
    if (!stmt_) {
        failed_ = true;
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        failed_ = true;
        if (owner_) owner_->NoteError("step");
    }
    return false;
}

// Any rows are discarded. failed_ stays set from an earlier step until Reset, so Run also reports
// failures from before the call.
bool CSqliteStatement::Run() {
    while (Step()) {
    }
    return !failed_;
}

CSqliteStatement::Type CSqliteStatement::ColumnType(int column) const {
    switch (stmt_ ? sqlite3_column_type(stmt_, column) : SQLITE_NULL) {
        case SQLITE_INTEGER:
            return Type::Int;
        case SQLITE_FLOAT:
            return Type::Real;
        case SQLITE_TEXT:
            return Type::Text;
        case SQLITE_BLOB:
            return Type::Blob;
        default:
            return Type::Null;
    }
}

int64_t CSqliteStatement::ColumnInt(int column) const {
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

double CSqliteStatement::ColumnDouble(int column) const {
    return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0;
}

// The view points into SQLite's own buffer and is valid only until the next step, reset or
// finalise. The length comes from sqlite3_column_bytes, read after the text conversion, so
// embedded NUL bytes are kept.
std::string_view CSqliteStatement::ColumnText(int column) const {
    if (!stmt_) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

// After clear_bindings, any parameter left unbound on the next run is NULL.
void CSqliteStatement::Reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
}

CSqliteDatabase::~CSqliteDatabase() { Close(); }

// Close first, so opening again drops the earlier connection. On failure SQLite may still hand
// back a handle that carries the message; that handle must be closed too.
bool CSqliteDatabase::Open(const std::string& path, bool create) {
    Close();
    // The caller serialises every use of the connection, so SQLite's own mutex is not needed.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        lastError_ = "open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (db) sqlite3_close(db);
        return false;
    }
    db_ = db;
    return true;
}

void CSqliteDatabase::Close() {
    if (!db_) return;
    // sqlite3_close_v2 defers the close until any forgotten statement is finalised.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool CSqliteDatabase::Execute(std::string_view sql) {
    if (!db_) {
        lastError_ = "execute: connection closed";
        return false;
    }
    // The copy supplies the terminating NUL that sqlite3_exec needs, since a string_view need not
    // have one.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        lastError_ =
            "execute: " + std::to_string(rc) + " " + (message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

CSqliteStatement CSqliteDatabase::Prepare(std::string_view sql) {
    if (!db_) {
        lastError_ = "prepare: connection closed";
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // SQL that is only whitespace or comments prepares as OK with a null handle; here that is
    // treated as a failure too.
    if (rc != SQLITE_OK || !stmt) {
        NoteError("prepare");
        if (stmt) sqlite3_finalize(stmt);
        return {};
    }
    return CSqliteStatement(stmt, this);
}

bool CSqliteDatabase::DefineRowFilter(const char* name, std::function<bool(int64_t)> filter) {
    if (!db_) return false;
    // The callable lives on the heap, so its address stays fixed while filters_ grows. SQLite
    // keeps only that raw address. If registration fails, it is freed at the end of this scope.
    auto owned = std::make_unique<std::function<bool(int64_t)>>(std::move(filter));
    auto call = [](sqlite3_context* ctx, int, sqlite3_value** args) {
        const auto* fn = static_cast<const std::function<bool(int64_t)>*>(sqlite3_user_data(ctx));
        sqlite3_result_int(ctx, (*fn)(sqlite3_value_int64(args[0])) ? 1 : 0);
    };
    // Its answer changes between statements, so it is not deterministic; only our own
    // statements may call it.
    const int rc = sqlite3_create_function_v2(db_, name, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                              owned.get(), call, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        NoteError("create function");
        return false;
    }
    filters_.push_back(std::move(owned));
    return true;
}

int64_t CSqliteDatabase::Changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

// The text joins the caller's tag, the extended code, the generic text for the primary code and
// the connection's own message.
void CSqliteDatabase::NoteError(std::string_view where) {
    lastError_.assign(where);
    if (db_) {
        lastError_ += ": " + std::to_string(sqlite3_extended_errcode(db_)) + " " +
                      sqlite3_errstr(sqlite3_errcode(db_)) + " (" + sqlite3_errmsg(db_) + ")";
    }
}
