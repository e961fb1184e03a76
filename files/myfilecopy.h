#pragma once
// The program's one way of copying a file: in blocks of 64 KiB, one step of
// a progress bar per block.

#include "store/failure.h"

#include <QString>

#include <functional>

class FileReplacement;
class QProgressBar;

namespace FileCopy {
// Told how far a copy has come: the steps done and the steps in all (one
// step per block; an empty file is one empty step). It is told (0, total)
// once before the first block and (n, total) after each block, on the thread
// that copies. Returning false stops the copy: it then ends as cancelled
// (Failure::Cancelled), its temporary file removed, nothing under the chosen
// name changed.
using Progress = std::function<bool(qint64 done, qint64 total)>;
}  // namespace FileCopy

// Copies the file at path source to path destination, block by block. The
// destination is created when missing and ends holding exactly the source's
// bytes (a longer existing file is cut to length). The copy is put in place
// the one way the program replaces a chosen file (store/filereplacement.h):
// written under a temporary name beside the chosen name, synced, and renamed
// over it, so that the chosen name holds either the earlier file or the
// whole copy, never a part of one, even when the program is killed or the
// copy is cancelled in the middle. The name itself is replaced, never what a
// link there leads to. A new file gets the source's mode; a replaced file's
// mode and owner stay. Temporary files that killed copies left in that
// folder are removed first.
//
// Refused before anything is opened for writing: a missing source or one
// that is not a regular file, a destination that is the source itself under
// any spelling of its path or through a link, and a destination that
// UserFiles::writeRefusal refuses (a pipe, a device, the program itself, a
// link another user could have planted).
// Callers that know the program's files ask UserFiles::writeRefusal with
// them before. Returns false with a Chinese message on any failure, naming
// the file and the system's reason (code Failure::FileSystem, or
// Failure::Cancelled when progress stopped it); both files are closed on
// every path, and an unfinished copy is removed (an earlier file under the
// chosen name stays as it was).
//
// Touches no widget: it may run on any thread, progress (may be empty)
// being told on that thread.
bool MyFileCopy(const QString &source, const QString &destination, const FileCopy::Progress &progress,
                Failure *failure);

// The same copy on the thread of the bar progress (may be null): its value is
// first reset to its minimum, its maximum becomes the number of blocks, and
// each block adds one step; the bar is shown once the copy has run for half
// a second.
bool MyFileCopy(const QString &source, const QString &destination, QProgressBar *progress,
                Failure *failure = nullptr);

namespace FileCopy {

constexpr int kBlockSize = 64 * 1024;

// A file the copy reads from, already open: its path (for the messages and
// the check that the destination is not the same file), its length, and how
// to read it (exactly n bytes at offset into data; 0, an error number, or -1
// when it ended early). For a file whose owner must be the one that reads
// it, such as a database file another connection of this program holds
// locks on (closing another descriptor of that file would drop them).
struct Source {
    QString path;
    qint64 length = 0;
    int mode = -1;  // the permission bits a new copy gets; -1: those of the file at path
    std::function<int(char *data, qint64 n, qint64 offset)> read;
};

// The copy of MyFileCopy from an open source: the destination checks, the
// temporary file, the blocks, the sync and the rename.
bool copyFrom(const Source &source, const QString &destination, const Progress &progress, Failure *failure);

// Opens the file at path to be copied (checked as MyFileCopy checks its
// source) into *fd, which the caller closes, and describes it in *source.
bool openSource(const QString &path, int *fd, Source *source, Failure *failure);

// The blocks of a copy, written into the temporary file of into (begun) and
// synced, with the steps of progress; for a caller that puts the file in
// place itself (into.commit()) once more is done with it. On failure or
// cancel the temporary file is removed.
bool copyInto(const Source &source, FileReplacement &into, const Progress &progress, Failure *failure);

// Runs copy (MyFileCopy, or a copy like it) on the thread of the bar
// progress (may be null), driving the bar as MyFileCopy with a bar does.
bool onBar(QProgressBar *progress, Failure *failure,
           const std::function<bool(const Progress &, Failure *)> &copy);

// Why a copy of the file at source may not be written to destination (no
// name, the source itself, a name UserFiles::writeRefusal refuses), or an
// empty text.
QString destinationRefusal(const QString &source, const QString &destination);

// True when both paths name one existing file (same device and inode).
bool sameFile(const QString &a, const QString &b);

// The number of blocks for a length: the length divided by the block size,
// rounded up.
qint64 blockCount(qint64 length);

// The system's reason for an error number, in Chinese where it is a common
// one ("磁盘空间不足（No space left on device）").
QString systemReason(int error);

}  // namespace FileCopy
