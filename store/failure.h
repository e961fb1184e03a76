#pragma once
// How an operation says why it failed, in store/, office/ and files/ alike.
//
// A call that fails returns false (or null) and leaves a Failure: the code
// the caller decides on and the Chinese message the user reads. An object
// that holds a state (a connection, a record set, an office document) keeps
// its last failure, lastFailure(), with lastError() as a short way to its
// message; a free function or a one-shot call fills a Failure * parameter
// (which may be null). Callers decide on the code, never by reading the text
// or by asking the engine again.
//
// A row that is already gone when a guarded write reaches it is a failure
// (RowGone) for every write, an edit, a replacement and a delete alike: the
// caller decides what it means (the grid takes a deleted row out and says
// that it was gone already; an edit is not stored).

#include <QString>

#include <utility>

struct Failure
{
    enum Code : int {
        None = 0,
        // 1 .. 0xffff: the engine's primary result code (SQLITE_BUSY,
        // SQLITE_READONLY, SQLITE_FULL, ...) of a failed statement.
        Other = 0x10000,   // a failure of our own without a code of its own
        FileReplaced,      // the database's path no longer names the opened file
        RowChanged,        // a guarded write found its row changed by someone else
        RowGone,           // a guarded write found its row deleted
        Cancelled,         // the user stopped the work; nothing was changed
        FileSystem,        // reading or writing a file failed (the message names it)
        OfficeMissing,     // no office installed or runnable
        OfficeNotAnswering,// the office did not answer within its time limit
        OfficeCrashed,     // the office ended during the work
        Office,            // the office refused the work
    };

    int code = None;
    QString message;

    Failure() = default;
    Failure(int code, QString message) : code(code), message(std::move(message)) {}

    bool isSet() const { return code != None || !message.isEmpty(); }
    bool is(Code c) const { return code == c; }
    void clear()
    {
        code = None;
        message.clear();
    }

    // Fills *out (when out is not null) and returns false, for
    // `return Failure::set(failure, Failure::Cancelled, text);`.
    static bool set(Failure *out, int code, const QString &message)
    {
        if (out)
            *out = Failure(code, message);
        return false;
    }
};
