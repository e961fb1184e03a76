#pragma once
// Checks of the identifiers a record carries, and the title two records of
// the same work share. Each check returns an empty text when the identifier
// is sound, else the Chinese reason the user reads.

#include <QString>

namespace Citations {

// A DOI: "10." and a registrant's number, "/", a suffix without spaces.
// A resolver's address or "doi:" in front is allowed (see bareDoi).
QString doiProblem(const QString &doi);
// The DOI without "https://doi.org/", "doi:" and the like in front.
QString bareDoi(const QString &doi);
// An ISSN: seven digits and a check digit (0-9 or X), hyphen optional.
QString issnProblem(const QString &issn);
// An ISBN-10 or ISBN-13 with its check digit; hyphens and spaces allowed.
QString isbnProblem(const QString &isbn);

// The title folded for finding duplicates: full-width and half-width forms,
// case, spaces and punctuation no longer count ("Ｄｅｅｐ  Learning：" and
// "deep learning" fold alike).
QString normalisedTitle(const QString &title);

}  // namespace Citations
