// For the Windows half of the platform alone: what its files offer the interruption handler.
#pragma once

#include <string>

#include "platform/files.hpp"

namespace platform {

// Marks the file at `path` for deletion when it is the file `own` (whatever its bytes) or a file
// of the bytes of `copy_of`; an identity left empty matches nothing.
void delete_if_still(const std::wstring& path, const FileIdentity& own,
                     const FileIdentity& copy_of);

}  // namespace platform
