#pragma once

// Which file a handle reaches. File systems differ in what they know: NTFS
// and ReFS number every file, but some network and virtual drives give every
// file the number zero, so a number of zero is no identity.

#include "console/file_error.hpp"

#include <windows.h>
#include <string>

namespace zelbanik::console::windows {

// The calls an identity is read from: the system's, or a test's stand-ins.
// Each is false when the call fails.
struct identity_source {
    bool (*file_id)(HANDLE handle, FILE_ID_INFO& id);
    bool (*file_information)(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information);
    bool (*final_path)(HANDLE handle, std::wstring& path);
};

const identity_source& system_identity_source();

// The identity of a file on a disk, from the first of these the file has:
// a 128-bit file ID that is not zero, a file index that is not zero (with
// its volume serial, which is zero on some drives that number files), for
// a file with hard links what its links share, or the final path of the
// handle without regard to case. False when the system tells none of them.
bool identity_of(HANDLE handle, const identity_source& source, file_identity& identity);

// The source that opening a file takes its identity from; the system's
// unless a test has put another in place.
const identity_source& current_identity_source();
void use_identity_source(const identity_source& source);

}  // namespace zelbanik::console::windows
