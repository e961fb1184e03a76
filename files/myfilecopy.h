#pragma once
// The program's one way of copying a file: in blocks of 64 KiB, one step of
// a progress bar per block.

#include <QString>

class QProgressBar;

// Copies the file sFileName0 to sFilename, block by block, driving
// ProgressBarX (may be null): its value is first reset to its minimum, its
// maximum becomes the number of blocks, and each block adds one step. The
// destination is created when missing and ends holding exactly the source's
// bytes (a longer existing file is cut to length). A regular destination is
// written under a temporary name beside it, synced, and renamed into place:
// the chosen name holds either the earlier file or the whole copy, never a
// part of one, even when the program is killed in the middle.
//
// Refused before anything is opened for writing: a missing source, and a
// destination that is the source itself under any spelling of its path or
// through a link. Returns false with a Chinese message in *error on any
// failure; both files are closed on every path, and an unfinished
// copy is removed (an earlier file under the chosen name stays as it was).
bool MyFileCopy(const QString &sFileName0, const QString &sFilename, QProgressBar *ProgressBarX,
                QString *error = nullptr);

namespace FileCopy {

constexpr int kBlockSize = 64 * 1024;

// True when both paths name one existing file (same device and inode).
bool sameFile(const QString &a, const QString &b);

// The number of blocks for a length: the length divided by the block size,
// rounded up.
qint64 blockCount(qint64 length);

}  // namespace FileCopy
