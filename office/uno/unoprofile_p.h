#pragma once
// Inside the LibreOffice backend: what the program itself does in the
// office's profile folder and beside the documents the office opens.

#include "unooffice_p.h"

namespace Office {

namespace Uno {

// The profile folder as the URL the office is started with.
QString profileUrl(const QString &dir);

// The lock file an office keeps beside a document it has open,
// ".~lock.NAME#", is removed when it is our office's: a regular file of this
// user (never followed through a link) whose last entry names our office's
// profile ("...,<profile URL>;"). Another user's lock, or that of an office
// of the user's own on another profile, which may hold the document open
// right now, stays.
void removeOwnStaleLock(const QString &document, const QString &profileDir);

// Our office saves a spreadsheet as an Excel 97 workbook by default, so that
// the Save dialog of a new workbook proposes that format. The office reads
// this setting once, when it starts: it goes into the profile before. A
// setting of that name already there is replaced; the rest is kept.
void proposeExcelInProfile(const QString &profileDir);

// True, with the failure, when the disk of the profile folder (or of its
// nearest folder that exists) lacks the room a starting office needs: the
// office cannot start there and would only not answer.
bool profileDiskFull(const QString &profileDir, Failure *failure);

}  // namespace Uno

}  // namespace Office
