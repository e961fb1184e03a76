#pragma once
// The program's one way of copying a file: in blocks of 64 KiB, one step of
// a progress bar per block.

#include "store/failure.h"

#include <QString>

class QProgressBar;

// Copies the file at path source to path destination, block by block,
// driving the bar progress (may be null): its value is first reset to its minimum, its
// maximum becomes the number of blocks, and each block adds one step. The
// destination is created when missing and ends holding exactly the source's
// bytes (a longer existing file is cut to length). The copy is written under
// a temporary name beside the file the chosen name leads to (see
// FileCopy::leftoverWriter), synced, and renamed into place: the chosen name
// holds either the earlier file or the whole copy, never a part of one, even
// when the program is killed in the middle. Temporary files that killed
// copies left in that folder are removed first.
//
// Refused before anything is opened for writing: a missing source or one
// that is not a regular file, a destination that is the source itself under
// any spelling of its path or through a link, and a destination that
// UserFiles::writeRefusal refuses (a pipe, a device, the program itself).
// Callers that know the program's files ask UserFiles::writeRefusal with
// them before. Returns false on any failure, with *failure of code
// Failure::FileSystem and a Chinese message naming the file and the
// system's reason; both files are closed on every path, and an unfinished
// copy is removed (an earlier file under the chosen name stays as it was).
bool MyFileCopy(const QString &source, const QString &destination, QProgressBar *progress,
                Failure *failure = nullptr);

namespace FileCopy {

constexpr int kBlockSize = 64 * 1024;

// True when both paths name one existing file (same device and inode).
bool sameFile(const QString &a, const QString &b);

// The number of blocks for a length: the length divided by the block size,
// rounded up.
qint64 blockCount(qint64 length);

// The process number in the name of a copy's temporary file,
// ".NAME.partial-<process>-<8 hex digits>", or 0 for any other name.
qint64 leftoverWriter(const QString &fileName);

// Removes from folder the temporary files of copies that no longer run: a
// regular file named as above (never a link, a folder or anything else),
// not locked by a copy writing it, whose process has ended or whose number
// now belongs to another program. Returns how many went.
int removeLeftovers(const QString &folder);

// The system's reason for an error number, in Chinese where it is a common
// one ("磁盘空间不足（No space left on device）").
QString systemReason(int error);

}  // namespace FileCopy
